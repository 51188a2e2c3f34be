/*
 * Checks a table name against the cache list, decodes that table's packet file and hands over its
 * field names and rows, turning a failure into -1 and a message.
 */
#include "wmsclient/cache/CachedRows.h"

#include "data/DataPacket.h"
#include "platform/Errors.h"
#include "wmsclient/cache/CacheTables.h"

#include <algorithm>

using namespace Qt::StringLiterals;

int ReadCachedRows(const QString &folder, const QString &table, WmsRows &rows, QString &error)
{
    const TLoceBaseFrm cached;
    // The match ignores case, but the path is built from the listed spelling, so cd_ck opens
    // CD_CK.dat.
    const auto name = std::find_if(cached.TableNames().cbegin(), cached.TableNames().cend(),
                                   [&](const QString &listed) {
                                       return listed.compare(table, Qt::CaseInsensitive) == 0;
                                   });
    if (name == cached.TableNames().cend()) {
        error = u"“%1”不是基础资料缓存表。"_s.arg(table);
        return -1;
    }
    try {
        DecodedPacket packet = DataPacket::decode(PacketFile::read(folder + *name + u".dat"_s));
        // Filled aside and moved out last, so a failed decode leaves the caller's rows as they
        // were.
        WmsRows read;
        for (const FieldDef &field : std::as_const(packet.fields))
            read.fields.append(field.name);
        read.rows.reserve(packet.rows.size());
        for (Row &row : packet.rows)
            read.rows.append(std::move(row));
        rows = std::move(read);
        return 0;
    } catch (const Exception &e) {
        error = u"基础资料缓存“%1”无法读取：%2"_s.arg(*name, e.message());
        return -1;
    }
}
