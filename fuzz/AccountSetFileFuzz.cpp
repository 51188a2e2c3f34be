// libFuzzer entry for Data.dat, the account sets, read as the shell reads it: the file loads
// or raises the project's own error, and every field of every record reads as text.
#include "common/AccountSetFields.h"
#include "data/DataSet.h"
#include "platform/Errors.h"

#include "FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = inputAsFile(data, size, u"Data.dat"_s);

    TDataSet table;
    try {
        table.SetFieldDefs(accountSetFields());
        table.Open();
        table.LoadFromFile(path);
        table.First();
        if (!table.Locate(u"State"_s, activeAccountMark(), true))
            table.First();
        for (table.First(); !table.Eof(); table.Next())
            for (const FieldDef &field : table.Fields())
                table.FieldByName(field.name).AsString();
    } catch (const Exception &) {
    }
    return 0;
}
