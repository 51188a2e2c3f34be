/*
 * Turns database field names into Chinese column headings. The name is lowered once; a goods
 * property is looked for first in the company's session record, and when that gives nothing a
 * fixed table built on first use answers. A name found in neither comes back exactly as it was
 * passed in. ColumnCaption joins the two sources and fixes which of them wins.
 */
#include "peers/modules/kit/ColumnCaptions.h"

#include "sdk/ModuleForm.h"

#include <QHash>

namespace {

// The fixed headings, keyed by lower-case name. The hash is a function-local static, built on the
// first call with the thread-safe initialisation the language gives, and handed out by const
// reference.
const QHash<QString, QString> &captions()
{
    static const QHash<QString, QString> table = [] {
        // Keys must be written in lower case, because ColumnCaption lowers the name before the
        // lookup; a key such as BillNo would not be found. Two keys may share a heading, as
        // billtype and billtypemc do.
        const std::pair<const char16_t *, const char16_t *> rows[] = {
            {u"address", u"地址"},
            {u"allckif", u"全部仓库"},
            {u"areadm", u"区域代码"},
            {u"areamc", u"区域名称"},
            {u"barcode", u"条码"},
            {u"billcount", u"单据份数"},
            {u"billdate", u"单据日期"},
            {u"approveopname", u"审核人"},
            {u"approvetime", u"审核时间"},
            {u"billno", u"单据编号"},
            {u"sourcebillno", u"源单号"},
            {u"tockdm", u"目标仓库代码"},
            {u"tockmc", u"目标仓库"},
            {u"tokwdm", u"目标库位"},
            {u"lastchange", u"最近变动"},
            {u"stockqty", u"账面数量"},
            {u"expectedqty", u"单据结存"},
            {u"diffqty", u"差异"},
            {u"goodscount", u"商品种数"},
            {u"billtype", u"单据类型"},
            {u"billtypemc", u"单据类型"},
            {u"boxdm", u"箱号"},
            {u"boxggdm", u"箱规格代码"},
            {u"boxggmc", u"箱规格名称"},
            {u"builddm", u"楼栋代码"},
            {u"buildmc", u"楼栋名称"},
            {u"canin", u"可入库"},
            {u"canout", u"可出库"},
            {u"ckaddress", u"仓库地址"},
            {u"ckdm", u"仓库代码"},
            {u"ckmanager", u"仓库负责人"},
            {u"ckmc", u"仓库名称"},
            {u"codelength", u"条码长度"},
            {u"columnfrom", u"起始列"},
            {u"columns", u"列数"},
            {u"columnto", u"结束列"},
            {u"comment", u"备注"},
            {u"company", u"公司名称"},
            {u"companyadress", u"公司地址"},
            {u"companyemail", u"电子邮箱"},
            {u"companyfax", u"传真"},
            {u"companyhttp", u"网址"},
            {u"companyphone", u"电话"},
            {u"companyremark", u"公司备注"},
            {u"companyzip", u"邮编"},
            {u"countrydm", u"国家代码"},
            {u"countrymc", u"国家名称"},
            {u"countydm", u"区县代码"},
            {u"countymc", u"区县名称"},
            {u"createdate", u"建档日期"},
            {u"defckdm", u"默认仓库代码"},
            {u"defckmc", u"默认仓库名称"},
            {u"detailid", u"明细编号"},
            {u"devicedm", u"设备编号"},
            {u"devicemc", u"设备名称"},
            {u"dw", u"单位"},
            {u"dwdm", u"单位代码"},
            {u"dwmc", u"单位名称"},
            {u"floordm", u"楼层代码"},
            {u"floormc", u"楼层名称"},
            {u"functionname", u"功能名称"},
            {u"functionsid", u"功能编号"},
            {u"gropid", u"角色"},
            {u"groupid", u"角色代码"},
            {u"groupname", u"角色名称"},
            {u"guige1dm", u"颜色代码"},
            {u"guige1mc", u"颜色"},
            {u"guige2dm", u"尺码代码"},
            {u"guige2mc", u"尺码"},
            {u"height", u"高（米）"},
            {u"ipaddress", u"IP地址"},
            {u"isdefault", u"默认"},
            {u"isuse", u"启用"},
            {u"jxsdm", u"经销商代码"},
            {u"jxsmc", u"经销商名称"},
            {u"kddm", u"快递代码"},
            {u"kdmc", u"快递名称"},
            {u"kh", u"款号"},
            {u"ktdm", u"库态代码"},
            {u"ktmc", u"库态名称"},
            {u"kwdm", u"库位代码"},
            {u"kwggdm", u"库位规格代码"},
            {u"kwggmc", u"库位规格名称"},
            {u"kwmc", u"库位名称"},
            {u"kwxzdm", u"库位性质代码"},
            {u"kwxzmc", u"库位性质名称"},
            {u"ladingggdm", u"运单规格代码"},
            {u"ladingggmc", u"运单规格名称"},
            {u"lastlogin", u"最后登录"},
            {u"layerfrom", u"起始层"},
            {u"layers", u"层数"},
            {u"layerto", u"结束层"},
            {u"length", u"长（米）"},
            {u"linkman", u"联系人"},
            {u"locktime", u"锁定时间"},
            {u"sessionid", u"编辑会话"},
            {u"macaddress", u"MAC地址"},
            {u"maxqty", u"最大数量"},
            {u"maxweight", u"最大重量（千克）"},
            {u"mklb", u"模块类别"},
            {u"mxid", u"明细编号"},
            {u"opid", u"操作员编号"},
            {u"opname", u"操作员"},
            {u"paramdm", u"参数代码"},
            {u"parammc", u"参数名称"},
            {u"paramvalue", u"参数值"},
            {u"phone", u"电话"},
            {u"prefix", u"前缀"},
            {u"price", u"单价"},
            {u"propertydm", u"属性代码"},
            {u"propertymc", u"属性名称"},
            {u"provincedm", u"省份代码"},
            {u"provincemc", u"省份名称"},
            {u"qty", u"数量"},
            {u"remark", u"备注"},
            {u"reportdm", u"报表代码"},
            {u"reportmc", u"报表名称"},
            {u"rightname", u"权限"},
            {u"rowno", u"行号"},
            {u"ruledm", u"规则代码"},
            {u"rulemc", u"规则名称"},
            {u"setdm", u"设置编号"},
            {u"shelfdm", u"货架代码"},
            {u"shelfmc", u"货架名称"},
            {u"sortno", u"排序号"},
            {u"spdm", u"商品编码"},
            {u"spmc", u"商品名称"},
            {u"spproperty1", u"属性1"},
            {u"spproperty2", u"属性2"},
            {u"spproperty3", u"属性3"},
            {u"spproperty4", u"属性4"},
            {u"spproperty5", u"属性5"},
            {u"spproperty6", u"属性6"},
            {u"spproperty7", u"属性7"},
            {u"spproperty8", u"属性8"},
            {u"sptypedm", u"大类代码"},
            {u"sptypemc", u"大类名称"},
            {u"state", u"状态"},
            {u"width", u"宽（米）"},
        };
        QHash<QString, QString> map;
        // insert replaces an earlier value, so if a key were listed twice the later row would win
        // without notice. fromUtf16 copies each zero-terminated literal into a QString of its own.
        for (const auto &[name, caption] : rows)
            map.insert(QString::fromUtf16(name), QString::fromUtf16(caption));
        return map;
    }();
    return table;
}

// The goods' eight properties are named by the company (季节, 面料, ...): the names the
// session record carries, as the shell's navigator and menu show them.
QString PropertyCaption(const QString &lowerName)
{
    static const QString prefix = QStringLiteral("spproperty");
    // Length and start are both tested, so exactly one character follows the prefix: spproperty3
    // passes with 11 characters, while spproperty and spproperty10 give an empty result and are
    // left to the table.
    if (lowerName.size() != prefix.size() + 1 || !lowerName.startsWith(prefix))
        return {};
    // A local copy of the session record, taken on each call that gets this far, so nothing is
    // cached here. The pointers below refer into this copy; the result is a string of its own and
    // outlives it.
    const TSYSINFO info = WmsSysInfo();
    const QString *names[] = {&info.SpProperty1, &info.SpProperty2, &info.SpProperty3,
                              &info.SpProperty4, &info.SpProperty5, &info.SpProperty6,
                              &info.SpProperty7, &info.SpProperty8};
    // digitValue gives -1 for a character that is no digit, so the range test refuses letters as
    // well as 0 and 9. For spproperty3, n is 3 and names[2] is SpProperty3. A name of blanks trims
    // to empty and counts as not set.
    const int n = lowerName.back().digitValue();
    return n >= 1 && n <= 8 ? names[n - 1]->trimmed() : QString();
}

} // namespace

QString ColumnCaption(const QString &fieldName)
{
    const QString lower = fieldName.toLower();
    const QString property = PropertyCaption(lower);
    // Empty means another field or a property the company left unnamed, so SPPROPERTY3 without a
    // company name still gets 属性3 from the table. The default is fieldName, not lower, which keeps
    // the caller's spelling of an unknown field.
    return property.isEmpty() ? captions().value(lower, fieldName) : property;
}
