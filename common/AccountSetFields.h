#pragma once

#include "data/FieldDef.h"

#include <QString>

// The twelve fields of the account-set table Config_Mem (Data.dat), shared by the shell and
// the account-set tool. String sizes are bytes of GBK text.
inline FieldDefs accountSetFields()
{
    using namespace Qt::StringLiterals;
    return {
        {u"State"_s, FieldType::String, 20},
        {u"ztmc"_s, FieldType::String, 200},
        {u"WMSDataBaseName"_s, FieldType::String, 20},
        {u"WMSUserName"_s, FieldType::String, 200},
        {u"DcomServerIP"_s, FieldType::String, 20},
        {u"DcomDataBaseName"_s, FieldType::String, 200},
        {u"DcomPassWord"_s, FieldType::String, 200},
        {u"DcomUserName"_s, FieldType::String, 200},
        {u"SocketServerIP"_s, FieldType::String, 20},
        {u"SocketGuid"_s, FieldType::String, 50},
        {u"SocketPort"_s, FieldType::Integer, 0},
        {u"LinkSource"_s, FieldType::String, 20},
    };
}

// The check mark that marks the active account set (GBK A1 CC).
inline QString activeAccountMark() { return QStringLiteral(u"\u221A"); }
