#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

// Values bound to a statement by name: each :name in the text (outside literals, quoted names
// and comments; not a :: cast) becomes the back end's positional placeholder, marker followed
// by its number ("?1" for SQLite, "$1" for PostgreSQL), and values receives the values in that
// order. The values never become part of the text. Names are compared without regard to case;
// a name without a value raises SqlFailure.
QString PositionalParams(const QString &sql, const QHash<QString, QVariant> &named, QChar marker,
                         QVariantList *values);
