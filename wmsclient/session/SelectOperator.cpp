#include "wmsclient/session/Session.h"

#include "platform/StringRules.h"
#include "wmsclient/serverlink/RemoteCalls.h"

using namespace Qt::StringLiterals;

int SelectOperator(TDataSet &dataSet, const QString &operatorNo)
{
    // The operator number only ever enters as a quoted literal.
    const QString sql = u"select OpID, OpName, PASSWORD, isnull(STATE, 0) as State from Users "
                        u"where OPID = "_s +
                        QuotedStr(operatorNo);
    return RemoteSelectData(dataSet, sql);
}
