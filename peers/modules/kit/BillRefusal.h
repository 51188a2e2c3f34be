#pragma once

#include "peers/modules/kit/BillStatements.h"

#include <optional>

// Why a batch on a document was refused, read from the database after it failed (the batch
// wrote nothing): the first rule the document breaks now, as the clerk reads it; empty when
// none does (the server's own message is then shown).
namespace BillRefusal {

enum class Action { Save, Delete, Approve, Void };

// shownVersion: the version the clerk's save, deletion, approval or voiding was of
// (BillHead::version).
QString Explain(IWmsServerLink &link, const BillKind &kind, const QString &billNo,
                const BillActor &actor, Action action,
                const std::optional<QString> &shownVersion = std::nullopt);

// The message of a lock another operator (or the same one in another session) holds.
QString LockedBy(const QString &billNo, const QString &holder);
// The messages of a document changed since it was shown: at a save (or a deletion, approval,
// voiding), and at the first change.
QString ChangedSinceShown(const QString &billNo, Action action = Action::Save);
QString ChangedBeforeEditing(const QString &billNo);

} // namespace BillRefusal
