#pragma once

#include "peers/modules/kit/BillStatements.h"

// Why a batch on a document was refused, read from the database after it failed (the batch
// wrote nothing): the first rule the document breaks now, as the clerk reads it; empty when
// none does (the server's own message is then shown).
namespace BillRefusal {

enum class Action { Save, Delete, Approve, Void };

QString Explain(IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                const BillActor &actor, Action action);

// The message of a lock another operator holds.
QString LockedBy(const QString &billNo, const QString &holder);

} // namespace BillRefusal
