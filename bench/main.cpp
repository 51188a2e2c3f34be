// wms-bench [--list] [NAME...]: runs the registered benchmarks (all, or those named) and
// prints their figures and targets. Exit code 1 when a benchmark could not run, 2 for a name
// that is no benchmark.
#include "bench/Bench.h"

#include <QCoreApplication>

#include <cstdio>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr char kUsage[] = "usage: wms-bench [--list] [NAME...]\n"
                          "Runs the benchmarks (all, or those named) and prints their figures.\n";
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--child"_s) {
        const Bench::ChildFunction child = Bench::child(args.value(1));
        return child ? child(args.mid(2)) : 2;
    }
    const QList<Bench::Entry> all = Bench::benchmarks();
    if (args.value(0) == u"--help"_s || args.value(0) == u"-h"_s) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.value(0) == u"--list"_s) {
        for (const Bench::Entry &entry : all)
            Bench::print(entry.name);
        return 0;
    }
    // A name that is no benchmark must not end in "all targets met" with nothing run.
    for (const QString &name : args) {
        const bool known = std::any_of(all.begin(), all.end(),
                                       [&](const Bench::Entry &e) { return e.name == name; });
        if (!known) {
            std::fprintf(stderr, "wms-bench: no benchmark '%s' (--list shows them)\n%s",
                         qPrintable(name), kUsage);
            return 2;
        }
    }
#ifdef NDEBUG
    Bench::print(u"wms-bench, release build"_s);
#else
    Bench::print(u"wms-bench, DEBUG build: the figures do not stand for the product"_s);
#endif
    int failures = 0;
    for (const Bench::Entry &entry : all) {
        if (!args.isEmpty() && !args.contains(entry.name))
            continue;
        Bench::print(u"== "_s + entry.name);
        try {
            entry.function();
        } catch (const std::exception &e) {
            Bench::print(u"  ERROR %1"_s.arg(QString::fromUtf8(e.what())));
            ++failures;
        }
    }
    Bench::print(Bench::allTargetsMet() ? u"all targets met"_s : u"some targets missed"_s);
    return failures ? 1 : 0;
}
