#include "wmsclient/resources/ApplicationTitle.h"

using namespace Qt::StringLiterals;

QString ApplicationTitle()
{
    return u"OrvaltWMS仓库管理系统"_s;
}
