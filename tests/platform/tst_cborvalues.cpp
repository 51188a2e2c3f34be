// The CBOR value codec against Qt's own CBOR decoder as the reference: every half float,
// floats and integers at their edges, the simple values and the tags.
#include "platform/CborValues.h"

#include <QCborStreamReader>
#include <QCborValue>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Decodes just the first head of item, so rows may hold more bytes than are looked at. A head that
// cannot be read aborts the program, as a helper with a return value cannot use the QVERIFY
// macros.
Cbor::Head headOf(const QByteArray &item)
{
    Cbor::Head h;
    qsizetype at = 0;
    const auto *data = reinterpret_cast<const uchar *>(item.constData());
    if (Cbor::readHead(data, item.size(), at, h) != Cbor::Error::None)
        qFatal("no head");
    return h;
}

// Plain == is not enough: NaN never equals itself, and 0.0 == -0.0 although the signs differ. Two
// NaNs count as the same when their signs agree; their payload bits are not compared.
bool sameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Takes ints because values such as 0xF9 in a braced list of char would be a narrowing error where
// char is signed; the cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray out;
    for (int b : list)
        out.append(char(b));
    return out;
}

} // namespace

class TestCborValues final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyHalfFloat()
    {
        // An int counter is needed: a 16-bit one would wrap from 0xFFFF to 0 and never end the
        // loop.
        for (int bits = 0; bits <= 0xFFFF; ++bits) {
            // CBOR puts the high byte first: bits 0x3C00 become F9 3C 00, which is 1.0.
            const QByteArray item = bytes({0xF9, bits >> 8, bits & 0xFF});
            const double ours = Cbor::toReal(headOf(item));
            const double qt = QCborValue::fromCbor(item).toDouble();
            if (!sameDouble(ours, qt))
                QFAIL(qPrintable(u"half 0x%1: %2, Qt reads %3"_s.arg(bits, 4, 16, QChar(u'0'))
                                     .arg(ours).arg(qt)));
        }
    }

    void reals_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::newRow("single 1.5") << bytes({0xFA, 0x3F, 0xC0, 0, 0});
        // The lowest fraction bit alone, 2^-149. It has no implicit leading 1, unlike normal
        // numbers.
        QTest::newRow("single smallest subnormal") << bytes({0xFA, 0, 0, 0, 1});
        QTest::newRow("single -infinity") << bytes({0xFA, 0xFF, 0x80, 0, 0});
        QTest::newRow("single NaN") << bytes({0xFA, 0x7F, 0xC0, 0, 0});
        QTest::newRow("double 0.1") << bytes({0xFB, 0x3F, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A});
        // Negative zero: the row depends on sameDouble looking at the sign.
        QTest::newRow("double -0") << bytes({0xFB, 0x80, 0, 0, 0, 0, 0, 0, 0});
        QTest::newRow("double largest") << bytes({0xFB, 0x7F, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    }
    void reals()
    {
        QFETCH(QByteArray, item);
        const Cbor::Head h = headOf(item);
        QVERIFY(h.isFloat());
        QCOMPARE(Cbor::simpleKind(h), Cbor::SimpleKind::Real);
        QVERIFY(sameDouble(Cbor::toReal(h), QCborValue::fromCbor(item).toDouble()));
    }

    void integers_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("fits");
        QTest::newRow("0") << bytes({0x00}) << true;
        QTest::newRow("23") << bytes({0x17}) << true;
        QTest::newRow("-1") << bytes({0x20}) << true;
        QTest::newRow("-24") << bytes({0x37}) << true;
        QTest::newRow("65536") << bytes({0x1A, 0, 1, 0, 0}) << true;
        QTest::newRow("2^63 - 1") << bytes({0x1B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) << true;
        // A negative integer is stored as n and means -1 - n. Here n is 2^63 - 1, which gives
        // -2^63, the smallest qint64. One more, as in the row for -2^63 - 1, no longer fits
        // although n itself fits in 64 unsigned bits.
        QTest::newRow("-2^63") << bytes({0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) << true;
        QTest::newRow("2^63") << bytes({0x1B, 0x80, 0, 0, 0, 0, 0, 0, 0}) << false;
        QTest::newRow("-2^63 - 1") << bytes({0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0}) << false;
        QTest::newRow("2^64 - 1") << bytes({0x1B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}) << false;
    }
    void integers()
    {
        QFETCH(QByteArray, item);
        QFETCH(bool, fits);
        qint64 ours = 0;
        QCOMPARE(Cbor::toInteger(headOf(item), ours), fits);
        // Qt turns integers beyond the qint64 range into doubles, so it is no reference for the
        // rows that do not fit; for those the refusal alone is checked.
        if (fits)
            QCOMPARE(ours, QCborValue::fromCbor(item).toInteger());
    }

    void simpleValues_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<Cbor::SimpleKind>("kind");
        QTest::newRow("false") << bytes({0xF4}) << Cbor::SimpleKind::False;
        QTest::newRow("true") << bytes({0xF5}) << Cbor::SimpleKind::True;
        QTest::newRow("null") << bytes({0xF6}) << Cbor::SimpleKind::Null;
        QTest::newRow("undefined") << bytes({0xF7}) << Cbor::SimpleKind::Undefined;
        QTest::newRow("simple 16") << bytes({0xF0}) << Cbor::SimpleKind::Other;
        // Simple values from 32 up take a second byte, so the kind must come from that byte, not
        // from the low bits of the first.
        QTest::newRow("simple 255") << bytes({0xF8, 0xFF}) << Cbor::SimpleKind::Other;
        // Break ends an item of indefinite length and is no value, yet readHead must accept it as
        // a head, or headOf would abort.
        QTest::newRow("break") << bytes({0xFF}) << Cbor::SimpleKind::Break;
    }
    void simpleValues()
    {
        QFETCH(QByteArray, item);
        QFETCH(Cbor::SimpleKind, kind);
        QCOMPARE(Cbor::simpleKind(headOf(item)), kind);
    }

    void tags_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("seconds");
        QTest::addColumn<bool>("text");
        // The byte after the tag is the tagged item, here a text of length zero. headOf does not
        // read it.
        QTest::newRow("tag 0, a date-time text") << bytes({0xC0, 0x60}) << false << true;
        QTest::newRow("tag 1, seconds") << bytes({0xC1, 0x00}) << true << false;
        QTest::newRow("tag 2, a bignum") << bytes({0xC2, 0x40}) << false << false;
        // Carries the number 1 like the seconds tag but is an unsigned integer, so isTag must look
        // at the major type as well as the number.
        QTest::newRow("1, not a tag") << bytes({0x01}) << false << false;
    }
    void tags()
    {
        QFETCH(QByteArray, item);
        QFETCH(bool, seconds);
        QFETCH(bool, text);
        const Cbor::Head h = headOf(item);
        QCOMPARE(Cbor::isTag(h, Cbor::EpochSecondsTag), seconds);
        QCOMPARE(Cbor::isTag(h, Cbor::DateTimeTextTag), text);
    }

    void texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ASCII") << u"CK01"_s;
        QTest::newRow("Chinese") << u"成品一号仓"_s;
        // One character, but four bytes in UTF-8 and a surrogate pair in QString, so the decoder
        // has to produce two units for it.
        QTest::newRow("outside the BMP") << u"\U0001F600 ok"_s;
    }
    void texts()
    {
        QFETCH(QString, text);
        const QByteArray utf8 = text.toUtf8();
        // Latin-1 makes one character of each byte, so the two texts agree only when every byte is
        // ASCII. The first character of the Chinese row is three bytes and would come back as
        // three characters.
        QCOMPARE(Cbor::isAscii(utf8.constData(), utf8.size()), text == QString::fromLatin1(utf8));
        QCOMPARE(Cbor::toText(utf8), text);
    }
};

QTEST_GUILESS_MAIN(TestCborValues)
#include "tst_cborvalues.moc"
