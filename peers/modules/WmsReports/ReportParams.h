#pragma once

#include "sdk/ServerLink.h"

#include <QWidget>

class QHBoxLayout;

// The parameters a report declares ("name:kind:caption", separated by ";"; kinds from and to
// for a day range, warehouse, goods) as a row of fields, and their values for the server to
// bind to the report's :name. A kind it does not know is asked for as text.
class TReportParams final : public QWidget {
    Q_OBJECT
public:
    explicit TReportParams(QWidget *form);

    // The fields of a declaration, none for an empty one; the warehouses are read for the
    // choice of warehouse (the current one first chosen).
    void Declare(const QString &declaration);
    bool IsEmpty() const { return m_fields.isEmpty(); }
    // from: the day's start, to: the next day's start (the server's UTC times); warehouse:
    // its code, empty for all; goods: the code typed, as a prefix (a LIKE pattern).
    QList<WmsParam> Values() const;

private:
    struct Field {
        QString name;
        QString kind;
        QWidget *editor;
    };
    QList<Field> m_fields;
    QHBoxLayout *m_layout;
};
