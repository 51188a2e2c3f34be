#pragma once

#include <QHash>
#include <QObject>
#include <QStringList>

class QAbstractItemModel;
class QWidget;

// The rows of a grid by code, for scanning: a hash over the given fields (the goods' 条码,
// then their code), read again only after the rows changed, so a scan finds its row at
// once however many there are.
class TBarcodeIndex final : public QObject {
    Q_OBJECT
public:
    TBarcodeIndex(const QAbstractItemModel *rows, QStringList fields, QObject *parent);

    // The source row of a code, or -1. Codes are compared as typed, without surrounding blanks.
    int Find(const QString &code);
    bool Covers() const; // whether the rows have one of the fields at all

private:
    void Build();

    const QAbstractItemModel *m_rows;
    QStringList m_fields;
    QHash<QString, int> m_byCode;
    bool m_stale = true;
};

// An unknown code: a beep and "条码…不存在！" over the form. The form counts its beeps in
// its property "beeps", for whoever watches it (a clerk's supervisor tool, the tests).
void SayUnknownCode(QWidget *form, const QString &code);
// A scanned code that adds nothing: a beep and why.
void SayRefusedCode(QWidget *form, const QString &message);
