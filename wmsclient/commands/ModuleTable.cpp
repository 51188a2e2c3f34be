#include "wmsclient/commands/ModuleTable.h"

#include "wmsclient/commands/CommandTable.h"

#include <QString>

#include <vector>

const char *const ModuleLibraries[ModuleLibraryCount] = {
    "WmsBaseData.dll", "WmsInOut.dll", "WmsStock.dll", "WmsCharts.dll", "WmsReports.dll"};

std::span<const ModuleForm> ModuleForms()
{
    static const std::vector<ModuleForm> forms = [] {
        std::vector<ModuleForm> list;
        for (const Command &command : Commands()) {
            if (command.formClass)
                list.push_back({command.formClass, command.library});
        }
        return list;
    }();
    return forms;
}

const ModuleForm *FindModuleForm(const QString &formClassName)
{
    for (const ModuleForm &form : ModuleForms()) {
        if (formClassName == QLatin1StringView(form.formClass))
            return &form;
    }
    return nullptr;
}
