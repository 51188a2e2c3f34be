#include "wmsclient/serverlink/RemoteCalls.h"

#include <array>

QString ResultMessage(int code)
{
    static const std::array<const char16_t *, 9> texts = {
        u"成功",
        u"连接WMS数据库失败！",
        u"查询语句发生错误！",
        u"执行SQL语句时发生错误！",
        u"执行批量数据时发生错误！",
        u"此单据被其他用户锁定！",
        u"无法解锁其他用户独占方式！",
        u"客户端和服务器端数据不同步",
        u"执行存储过程发生错误！请立即与管理员联系！",
    };
    // An unsigned range test, so negative codes take the last row too.
    if (unsigned(code) < texts.size())
        return QString::fromUtf16(texts[unsigned(code)]);
    return QStringLiteral(u"其他未定义的错误！");
}
