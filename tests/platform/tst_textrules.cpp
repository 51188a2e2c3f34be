/*
 * Tables for the text rules that the rest of the program builds on: GBK conversion with its report
 * of loss, trimming, turning text into integers, and quoting for SQL. Each rule is a plain
 * function without state, so the rows are independent of each other and no application object is
 * needed. The rows at the edges, such as the integer limits or a cut-off character, are the ones
 * that tell these rules from similar library functions.
 */
#include "platform/AnsiCodec.h"
#include "platform/Errors.h"
#include "platform/StringRules.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTextRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gbkRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("check mark") << u"√"_s << QByteArray("\xA1\xCC");
        // Two bytes for each Chinese character, one for each ASCII character.
        QTest::newRow("chinese") << u"仓库"_s << QByteArray("\xB2\xD6\xBF\xE2");
        QTest::newRow("ascii") << u"CK01"_s << QByteArray("CK01");
        QTest::newRow("empty") << QString() << QByteArray();
    }
    void gbkRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        // Starts as false, so encode() has to set it; leaving it alone on success isn't enough.
        bool lossless = false;
        QCOMPARE(Ansi::encode(text, &lossless), bytes);
        QVERIFY(lossless);
        QCOMPARE(Ansi::decode(bytes, &lossless), text);
        QVERIFY(lossless);
    }

    // The flag is set to true before each call, so every step shows that the call itself clears
    // it.
    void gbkLossIsReported()
    {
        bool lossless = true;
        // A character outside GBK.
        const QByteArray bytes = Ansi::encode(u"a\U0001F600b"_s, &lossless);
        QVERIFY(!lossless);
        // What stands in for the lost character is left open; just its neighbours are checked.
        QVERIFY(bytes.startsWith('a') && bytes.endsWith('b'));

        // A trailing lone lead byte must not vanish silently.
        lossless = true;
        const QString text = Ansi::decode(QByteArray("AB\xB2"), &lossless);
        QVERIFY(!lossless);
        QVERIFY(text.startsWith(u"AB"_s));
        // A, B and one replacement character for the lone lead byte.
        QCOMPARE(text.size(), 3);

        lossless = true;
        Ansi::decode(QByteArray("\xFF\xFF\x80"), &lossless);
        QVERIFY(!lossless);
    }

    // Everything up to the blank (U+0020), control characters included, goes from both ends. The
    // no-break space and the wide Chinese blank U+3000 stay, which a trim by Unicode white space
    // would remove.
    void trim_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("blanks") << u"  admin  "_s << u"admin"_s;
        QTest::newRow("controls") << u"\t\r\n\x01x\x1f"_s << u"x"_s;
        QTest::newRow("inner kept") << u" a b "_s << u"a b"_s;
        QTest::newRow("nbsp kept") << u"\u00A0x\u3000"_s << u"\u00A0x\u3000"_s;
        QTest::newRow("all blank") << u"   "_s << QString();
    }
    void trim()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(Trim(in), out);
    }

    void strToInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << u"7025"_s << true << 7025;
        QTest::newRow("negative") << u"-5"_s << true << -5;
        QTest::newRow("plus") << u"+12"_s << true << 12;
        QTest::newRow("leading blanks") << u"  12"_s << true << 12;
        // Blanks are skipped in front but not behind.
        QTest::newRow("trailing blank") << u"12 "_s << false << 0;
        QTest::newRow("dollar hex") << u"$1F"_s << true << 31;
        QTest::newRow("0x hex") << u"0x10"_s << true << 16;
        QTest::newRow("x hex") << u"X10"_s << true << 16;
        // Hex digits fill the 32 bits as a pattern, so $FFFFFFFF is -1, whereas the decimal
        // 2147483648 further down is refused for being one above the maximum.
        QTest::newRow("hex full pattern") << u"$FFFFFFFF"_s << true << -1;
        QTest::newRow("max") << u"2147483647"_s << true << 2147483647;
        // Written as a subtraction because 2147483648 doesn't fit an int, so the minimum has no
        // literal of its own.
        QTest::newRow("min") << u"-2147483648"_s << true << int(-2147483647 - 1);
        QTest::newRow("above max") << u"2147483648"_s << false << 0;
        QTest::newRow("below min") << u"-2147483649"_s << false << 0;
        QTest::newRow("empty") << QString() << false << 0;
        QTest::newRow("sign only") << u"-"_s << false << 0;
        QTest::newRow("prefix only") << u"$"_s << false << 0;
        QTest::newRow("keep-alive") << u"#$%^#"_s << false << 0;
        QTest::newRow("float") << u"1.5"_s << false << 0;
        QTest::newRow("hex digit in decimal") << u"1F"_s << false << 0;
    }
    void strToInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, value);
        int got = 0;
        QCOMPARE(TryStrToInt(text, got), ok);
        // For refused texts the value column is a filler and isn't compared. StrToInt() must agree
        // with TryStrToInt() in both cases, by value or by raising.
        if (ok) {
            QCOMPARE(got, value);
            QCOMPARE(StrToInt(text), value);
        } else {
            try {
                StrToInt(text);
                QFAIL("no error raised");
            } catch (const EConvertError &e) {
                // The message quotes the text as it was passed in, blanks included.
                QCOMPARE(e.message(), u"'%1' is not a valid integer value"_s.arg(text));
            }
        }
    }

    // Each quote inside is doubled and one is put at either end. The "injection" row has 4 quotes,
    // which become 8, and with the outer two 10, so the whole text stays one literal. An empty
    // value still gives a literal, ''.
    void quotedStr_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain") << u"admin"_s << u"'admin'"_s;
        QTest::newRow("quote") << u"O'Neil"_s << u"'O''Neil'"_s;
        QTest::newRow("injection") << u"' or '1'='1"_s << u"''' or ''1''=''1'"_s;
        QTest::newRow("empty") << QString() << u"''"_s;
    }
    void quotedStr()
    {
        QFETCH(QString, value);
        QFETCH(QString, literal);
        QCOMPARE(QuotedStr(value), literal);
    }
};

QTEST_APPLESS_MAIN(TestTextRules)
#include "tst_textrules.moc"
