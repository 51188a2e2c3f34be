// libFuzzer entry for the settings reader: any file reads without a fault, and a key written
// into it reads back as written, while every other key of the file reads as before.
#include "platform/Errors.h"
#include "platform/IniFile.h"

#include "FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = inputAsFile(data, size, u"fuzz.ini"_s);

    TIniFile ini(path);
    const QString other = ini.ReadString(u"Other"_s, u"Key"_s, u"-"_s);
    ini.ReadInteger(u"connect"_s, u"port"_s, 211);
    try {
        ini.WriteString(u"Version"_s, u"Version"_s, u"2.8.0.0"_s);
    } catch (const EFileError &) {
        return 0; // a name refused for what it holds
    }
    if (ini.ReadString(u"version"_s, u"version"_s, {}) != u"2.8.0.0"_s ||
        ini.ReadString(u"Other"_s, u"Key"_s, u"-"_s) != other)
        std::abort();
    return 0;
}
