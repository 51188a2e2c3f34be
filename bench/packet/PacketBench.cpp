// Data packets of a large table (200,000 rows of ten columns, as CD_SpList): the writer, the
// checking pass a data set runs when it takes a packet, the full decode on first access of the
// rows, and taking a packet plus saving it as a client does. Also what a tiny packet costs to
// write, as every remote call answers with one. The decode is also timed with Qt's
// QCborStreamReader doing the same work, so the hand-written reader's lead stays measured.
#include "bench/Bench.h"

#include "data/DataPacket.h"
#include "data/DataSet.h"

#include <QCborStreamReader>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

constexpr int tableRows = 200000;
constexpr int rounds = 5; // the best counts

const FieldDefs goodsFields{
    {u"SPDM"_s, FieldType::String, 20},   {u"SPMC"_s, FieldType::String, 100},
    {u"GG"_s, FieldType::String, 50},     {u"DW"_s, FieldType::String, 10},
    {u"SL"_s, FieldType::Integer, 0},     {u"DJ"_s, FieldType::Float, 0},
    {u"JE"_s, FieldType::Float, 0},       {u"TY"_s, FieldType::Boolean, 0},
    {u"RQ"_s, FieldType::DateTime, 0},    {u"BZ"_s, FieldType::String, 200},
};

Row goodsRow(int i)
{
    return {u"SP%1"_s.arg(i, 8, 10, QChar(u'0')),
            u"测试商品 %1 号 Test goods"_s.arg(i),
            u"%1x%2 mm"_s.arg(i % 97).arg(i % 13),
            i % 3 ? u"箱"_s : u"PCS"_s,
            qint64(i * 7 % 100000),
            double(i % 1000) / 4.0,
            double(i) * 1.5,
            i % 2 == 0,
            QDateTime::fromSecsSinceEpoch(1700000000 + i, Qt::UTC),
            i % 5 ? QVariant(u"备注 remark %1"_s.arg(i)) : QVariant()};
}

// Best wall time of a few rounds, in milliseconds.
double best(const std::function<void()> &work)
{
    double ms = 1e12;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms = std::min(ms, double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

QString rate(qsizetype bytes, double ms)
{
    return u"%1 ms, %2 MB/s"_s.arg(ms, 0, 'f', 1).arg(double(bytes) / 1e6 / (ms / 1000.0), 0, 'f', 0);
}

// A text or byte string whole, its chunks joined (read is readString or readByteArray).
template<typename Read>
auto qtString(QCborStreamReader &reader, Read read)
{
    auto piece = (reader.*read)();
    decltype(piece.data) all;
    while (piece.status == QCborStreamReader::Ok) {
        all += piece.data;
        piece = (reader.*read)();
    }
    if (piece.status == QCborStreamReader::Error)
        throw Bench::Failure(u"QCborStreamReader: %1"_s.arg(reader.lastError().toString()));
    return all;
}

QString qtText(QCborStreamReader &reader)
{
    return qtString(reader, &QCborStreamReader::readString);
}

// One value of a row, read by QCborStreamReader as our reader reads it.
QVariant qtValue(QCborStreamReader &reader)
{
    switch (reader.type()) {
    case QCborStreamReader::UnsignedInteger:
    case QCborStreamReader::NegativeInteger: {
        const qint64 n = reader.toInteger();
        reader.next();
        return n;
    }
    case QCborStreamReader::String:
        return qtText(reader);
    case QCborStreamReader::ByteArray:
        return qtString(reader, &QCborStreamReader::readByteArray);
    case QCborStreamReader::Float16: {
        const double d = double(reader.toFloat16());
        reader.next();
        return d;
    }
    case QCborStreamReader::Float: {
        const double d = reader.toFloat();
        reader.next();
        return d;
    }
    case QCborStreamReader::Double: {
        const double d = reader.toDouble();
        reader.next();
        return d;
    }
    case QCborStreamReader::SimpleType: {
        const QCborSimpleType simple = reader.toSimpleType();
        reader.next();
        if (simple == QCborSimpleType::False || simple == QCborSimpleType::True)
            return simple == QCborSimpleType::True;
        return QVariant();
    }
    case QCborStreamReader::Tag: {
        reader.next(); // tag 1: seconds since 1970
        const qint64 seconds = reader.toInteger();
        reader.next();
        return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
    }
    default:
        throw Bench::Failure(u"QCborStreamReader: an unexpected item"_s);
    }
}

// The rows of a packet read with QCborStreamReader into rows of values; the field table is
// skipped (our decode reads it, but it is tiny).
qsizetype qtDecode(const QByteArray &packet)
{
    QCborStreamReader reader(packet);
    QList<Row> rows;
    reader.enterContainer();
    while (reader.hasNext()) {
        if (qtText(reader) != u"rows") {
            reader.next();
            continue;
        }
        reader.enterContainer();
        while (reader.hasNext()) {
            Row row;
            row.reserve(qsizetype(reader.length()));
            reader.enterContainer();
            while (reader.hasNext())
                row.append(qtValue(reader));
            reader.leaveContainer();
            rows.append(std::move(row));
        }
        reader.leaveContainer();
    }
    if (reader.lastError() != QCborError::NoError)
        throw Bench::Failure(u"QCborStreamReader: %1"_s.arg(reader.lastError().toString()));
    return rows.size();
}

} // namespace

BENCH(packet)
{
    QList<Row> rows;
    rows.reserve(tableRows);
    for (int i = 0; i < tableRows; ++i)
        rows.append(goodsRow(i));

    QByteArray packet;
    const double writeMs = best([&] {
        DataPacket::Writer writer(goodsFields);
        for (const Row &row : std::as_const(rows))
            writer.addRow(row);
        packet = writer.finish();
    });
    const qsizetype size = packet.size();
    Bench::print(u"  %1 rows of %2 fields: %3 MB"_s.arg(tableRows).arg(goodsFields.size())
                     .arg(double(size) / 1e6, 0, 'f', 1));
    Bench::print(u"  write:  "_s + rate(size, writeMs));

    qsizetype counted = 0;
    const double checkMs = best([&] { DataPacket::decodeFields(packet, &counted); });
    if (counted != tableRows)
        throw Bench::Failure(u"the check counted %1 rows"_s.arg(counted));
    Bench::print(u"  check:  "_s + rate(size, checkMs));

    const double decodeMs = best([&] {
        if (DataPacket::decode(packet).rows.size() != tableRows)
            throw Bench::Failure(u"the decode lost rows"_s);
    });
    Bench::print(u"  decode: "_s + rate(size, decodeMs));
    const double qtMs = best([&] {
        if (qtDecode(packet) != tableRows)
            throw Bench::Failure(u"QCborStreamReader lost rows"_s);
    });
    Bench::print(u"  decode with QCborStreamReader, for comparison: %1 = %2x ours"_s
                     .arg(rate(size, qtMs))
                     .arg(qtMs / decodeMs, 0, 'f', 2));

    QTemporaryDir dir;
    const QString file = dir.filePath(u"CD_SpList.dat"_s);
    const double takeMs = best([&] {
        TDataSet set;
        set.SetData(packet);
        set.SaveToFile(file);
    });
    Bench::print(u"  SetData + SaveToFile: %1 ms"_s.arg(takeMs, 0, 'f', 1));

    constexpr int tinyPackets = 20000;
    const FieldDefs one{{u"Result"_s, FieldType::Integer, 0}};
    const double tinyMs = best([&] {
        for (int i = 0; i < tinyPackets; ++i) {
            DataPacket::Writer writer(one);
            writer.addRow({qint64(i)});
            if (writer.finish().isEmpty())
                throw Bench::Failure(u"an empty packet"_s);
        }
    });
    const double tinyUs = tinyMs * 1000.0 / tinyPackets;
    Bench::print(u"  one-row packet: %1 us to write"_s.arg(tinyUs, 0, 'f', 2));

    // No target of its own: these figures explain the selectall and loader ratios. The check
    // runs whenever a data set takes a packet; at 500 MB/s a 22 MB table costs 45 ms.
    Bench::print(u"  check per 100 MB: %1 ms"_s.arg(checkMs * 100e6 / double(size), 0, 'f', 1));
}
