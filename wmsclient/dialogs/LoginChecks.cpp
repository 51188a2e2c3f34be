#include "wmsclient/dialogs/LoginChecks.h"

#include "data/DataSet.h"
#include "platform/AppDir.h"
#include "platform/StringRules.h"
#include "platform/widgets/Dialogs.h"
#include "wmsclient/serverlink/RemoteCalls.h"
#include "wmsclient/session/FieldFlag.h"
#include "wmsclient/session/Session.h"

#include <QLineEdit>

using namespace Qt::StringLiterals;

bool RunLoginChecks(QLineEdit &operatorEdit, QLineEdit &passwordEdit, TDataSet &delta)
{
    const QString operatorNo = Trim(operatorEdit.text());
    const int code = SelectOperator(delta, operatorNo);
    if (code != 0) {
        Dialogs::MessageYes(ResultMessage(code), DlgType::Error);
        return false;
    }
    if (delta.IsEmpty()) {
        Dialogs::MessageYes(u"无效的用户，请核查！"_s, DlgType::Error);
        operatorEdit.setFocus();
        return false;
    }
    delta.First();
    if (FieldFlag(delta.FieldByName(u"State"_s))) {
        Dialogs::MessageYes(u"此用户已经被停用，请核实！"_s, DlgType::Error);
        operatorEdit.setFocus();
        return false;
    }
    const QString stored = Trim(delta.FieldByName(u"PASSWORD"_s).AsString());
    if (stored != PasswordDigest(Trim(passwordEdit.text()))) {
        Dialogs::MessageYes(u"密码错误！请重新输入！！"_s, DlgType::Error);
        return false;
    }
    SysInfo.OpID = operatorNo;
    SysInfo.OpName = Trim(delta.FieldByName(u"OpName"_s).AsString());
    SysInfo.IsRFID = Trim(
        ReadIniString(AppDir::filePath(u"config/config.ini"_s), u"RFID"_s, u"IsRFID"_s, u"1"_s));
    return true;
}
