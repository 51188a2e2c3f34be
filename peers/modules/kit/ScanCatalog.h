#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QWidget;
class TBarcodeIndex;
class TRowsModel;

struct TScannedGoods {
    QString spdm, name, colour, size;
};

// What a scanned code stands for: goods, by their 条码 and then their code, a location, by
// its code or by a rule of CD_BarCode for location codes (a prefix and a length), or a box, by
// its code in CD_BOX or by a rule for box codes (箱码), the latter then an unknown box. The
// goods, the locations, the boxes and the rules are read once, at the first scan, and kept in
// hashes, so that a scan among 200,000 goods is one look-up.
class TScanCatalog final : public QObject {
    Q_OBJECT
public:
    enum class Kind { Goods, Location, Box, UnknownBox, Unknown, Unread };

    explicit TScanCatalog(QObject *parent);

    // Unread when the lists could not be read (the form was told why).
    Kind Look(QWidget *form, const QString &code, TScannedGoods *goods);

private:
    bool Load(QWidget *form);

    struct Rule {
        QString prefix;
        int length = 0;
    };
    TRowsModel *m_goods;
    TBarcodeIndex *m_index;
    static bool Matches(const QList<Rule> &rules, const QString &code);

    QSet<QString> m_locations;
    QList<Rule> m_locationRules;
    QSet<QString> m_boxes;
    QList<Rule> m_boxRules;
    bool m_loaded = false;
};
