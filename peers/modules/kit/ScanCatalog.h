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

// What a scanned code stands for: goods, by their 条码 and then their code, or a location, by
// its code or by a rule of CD_BarCode for location codes (a prefix and a length). The goods,
// the locations and the rules are read once, at the first scan, and kept in hashes, so that a
// scan among 200,000 goods is one look-up.
class TScanCatalog final : public QObject {
    Q_OBJECT
public:
    enum class Kind { Goods, Location, Unknown, Unread };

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
    QSet<QString> m_locations;
    QList<Rule> m_locationRules;
    bool m_loaded = false;
};
