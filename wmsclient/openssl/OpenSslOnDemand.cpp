// The resolver behind the stubs of OpenSslOnDemand.S: the shell needs OpenSSL only for a link
// over TLS, and loading it at start cost about 0.7 ms (its symbols are bound at load).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct Entry {
    void *slot;
    const char *name;
};

[[noreturn]] void cannotLoad(const char *what)
{
    std::fprintf(stderr, "WmsClient: cannot load OpenSSL: %s\n", what ? what : "unknown error");
    std::abort();
}

void *library()
{
    static void *const handle = [] {
        void *opened = dlopen(WMS_LIBSSL_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            cannotLoad(dlerror());
        return opened;
    }();
    return handle;
}

} // namespace

// Called by the stubs' resolver, from any thread; two threads resolving one function store
// the same address.
extern "C" void *wms_openssl_function(Entry *entry)
{
    void *function = dlsym(library(), entry->name);
    if (!function)
        cannotLoad(dlerror());
    __atomic_store_n(&entry->slot, function, __ATOMIC_RELEASE);
    return function;
}
