/*
 * Tells what a scanned code stands for: goods, a location, a box or nothing known. Load reads the
 * goods, the location and box codes and the barcode rules from the server into memory, and Look
 * answers from there, loading on first use. Known codes are looked up in full, while the rules
 * recognise a code by its prefix and length.
 */
#include "peers/modules/kit/ScanCatalog.h"

#include "peers/modules/kit/BarcodeIndex.h"
#include "peers/modules/kit/RowsModel.h"
#include "peers/modules/kit/ServerCalls.h"

using namespace Qt::StringLiterals;

TScanCatalog::TScanCatalog(QObject *parent)
    : QObject(parent)
    , m_goods(new TRowsModel(this))
    , m_index(new TBarcodeIndex(m_goods, {u"BarCode"_s, u"SPDM"_s}, this))
{
}

bool TScanCatalog::Load(QWidget *form)
{
    // All four reads must succeed before anything is replaced, so a failed reload leaves the
    // earlier catalog in use.
    WmsRows goods, locations, boxes, rules;
    if (!ServerCalls::Select(form, u"select SPDM, SPMC, Guige1MC, Guige2MC, BarCode from CD_SpList"_s,
                             goods) ||
        !ServerCalls::Select(form, u"select KWDM from CD_KW"_s, locations) ||
        !ServerCalls::Select(form, u"select BoxDM from CD_BOX"_s, boxes) ||
        !ServerCalls::Select(form, u"select RuleMC, Prefix, CodeLength from CD_BarCode"_s, rules))
        return false;
    m_goods->Load(goods);
    m_locations.clear();
    for (const QVariantList &row : std::as_const(locations.rows))
        m_locations.insert(row.value(0).toString().trimmed());
    m_boxes.clear();
    for (const QVariantList &row : std::as_const(boxes.rows))
        m_boxes.insert(row.value(0).toString().trimmed());
    m_locationRules.clear();
    m_boxRules.clear();
    for (const QVariantList &row : std::as_const(rules.rows)) {
        const QString name = row.value(0).toString();
        const Rule rule{row.value(1).toString(), row.value(2).toInt()};
        // Every code starts with an empty prefix, so such a rule would match whatever is scanned.
        if (rule.prefix.isEmpty())
            continue;
        if (name.contains(u"库位"_s))
            m_locationRules.append(rule);
        else if (name.contains(u"箱码"_s))
            m_boxRules.append(rule);
    }
    m_loaded = true;
    return true;
}

// The order decides when a code fits several kinds: goods win over locations, and locations over
// boxes. The goods argument is filled in only for Kind::Goods.
TScanCatalog::Kind TScanCatalog::Look(QWidget *form, const QString &code, TScannedGoods *goods)
{
    if (!m_loaded && !Load(form))
        return Kind::Unread;
    const QString scanned = code.trimmed();
    if (const int row = m_index->Find(scanned); row >= 0) {
        *goods = {m_goods->Value(row, u"SPDM"_s).toString(), m_goods->Value(row, u"SPMC"_s).toString(),
                  m_goods->Value(row, u"Guige1MC"_s).toString(),
                  m_goods->Value(row, u"Guige2MC"_s).toString()};
        return Kind::Goods;
    }
    if (m_locations.contains(scanned) || Matches(m_locationRules, scanned))
        return Kind::Location;
    if (m_boxes.contains(scanned))
        return Kind::Box;
    // A code that fits a box rule but is not among the boxes read is reported as UnknownBox.
    return Matches(m_boxRules, scanned) ? Kind::UnknownBox : Kind::Unknown;
}

bool TScanCatalog::Matches(const QList<Rule> &rules, const QString &code)
{
    for (const Rule &rule : rules) {
        // A length of 0, which toInt() also gives for an empty field, means any length. With
        // prefix KW and length 6, KW0123 matches and KW012 does not.
        if (code.startsWith(rule.prefix) && (rule.length <= 0 || code.size() == rule.length))
            return true;
    }
    return false;
}
