/*
 * Turns a declaration string into a row of labelled editors and reads them back as named values.
 * Declare empties the layout and the field list and fills both anew, one label and one editor per
 * entry. Values walks that list in declared order, picks the conversion by the editor's widget
 * class and lets the kind settle the details, so it reflects whatever the last Declare built.
 */
#include "peers/modules/WmsReports/ReportParams.h"

#include "peers/modules/kit/ServerCalls.h"
#include "sdk/ModuleForm.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {

// The server keeps times as UTC text.
QString ServerTime(QDate day) { return day.startOfDay().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s); }

} // namespace

TReportParams::TReportParams(QWidget *form)
    : QWidget(form)
    , m_layout(new QHBoxLayout(this))
{
    setObjectName(u"paramPanel"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void TReportParams::Declare(const QString &declaration)
{
    // takeAt only hands the item over, so the item and its widget are both deleted here. The
    // stretch has no widget, and deleting null does nothing.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_fields.clear();
    // "d1:from:开始;ck:warehouse" gives two fields: d1 captioned 开始, and ck, whose missing caption
    // falls back to its name. An entry without a name is skipped.
    for (const QString &entry : declaration.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.split(u':');
        const QString name = parts.value(0).trimmed();
        if (name.isEmpty())
            continue;
        const QString kind = parts.value(1).trimmed().toLower();
        const QString caption = parts.value(2).trimmed().isEmpty() ? name : parts.value(2).trimmed();
        QWidget *editor = nullptr;
        if (kind == u"from"_s || kind == u"to"_s) {
            auto *date = new QDateEdit(QDate::currentDate().addDays(kind == u"from"_s ? -30 : 0), this);
            date->setDisplayFormat(u"yyyy-MM-dd"_s);
            date->setCalendarPopup(true);
            editor = date;
        } else if (kind == u"warehouse"_s) {
            auto *choice = new QComboBox(this);
            choice->addItem(u"全部仓库"_s, QString());
            WmsRows rows;
            if (ServerCalls::Select(parentWidget(), u"select CKDM, CKMC from CD_CK order by CKDM"_s, rows)) {
                for (const QVariantList &row : std::as_const(rows.rows))
                    choice->addItem(row.value(1).toString(), row.value(0).toString());
            }
            // findData gives -1 when the current warehouse is not in the list or the list could
            // not be read; max turns that into 0, the entry for all warehouses.
            choice->setCurrentIndex(std::max(0, choice->findData(WmsSysInfo().DefCKDM)));
            editor = choice;
        } else {
            auto *text = new QLineEdit(this);
            if (kind == u"goods"_s) {
                text->setPlaceholderText(u"编码或其开头，空为全部"_s);
                text->setMinimumWidth(text->fontMetrics().horizontalAdvance(text->placeholderText()) + 16);
            }
            editor = text;
        }
        editor->setObjectName(u"prm"_s + name);
        auto *label = new QLabel(caption + u"："_s, this);
        label->setBuddy(editor);
        m_layout->addWidget(label);
        m_layout->addWidget(editor);
        m_fields.append({name, kind, editor});
    }
    m_layout->addStretch();
    setVisible(!m_fields.isEmpty());
}

// A to day of 2024-03-05 gives the local start of 2024-03-06 as UTC, an exclusive upper bound that
// covers the whole day. Goods typed as "A12" become "A12%", and an empty field becomes "%".
QList<WmsParam> TReportParams::Values() const
{
    QList<WmsParam> values;
    for (const Field &field : m_fields) {
        QVariant value;
        if (auto *date = qobject_cast<QDateEdit *>(field.editor))
            value = ServerTime(field.kind == u"to"_s ? date->date().addDays(1) : date->date());
        else if (auto *choice = qobject_cast<QComboBox *>(field.editor))
            value = choice->currentData().toString();
        else if (auto *text = qobject_cast<QLineEdit *>(field.editor))
            value = field.kind == u"goods"_s ? text->text().trimmed() + u'%' : text->text();
        values.append({field.name, value});
    }
    return values;
}
