#pragma once

#include <QString>

// The four-part file version of an executable ("2.7.0.0"), read from its version note
// (section .note.wms.version, note "WMS", type 1). The empty text when the file is missing,
// is not ELF or carries no such note.
QString FileVersionText(const QString &fileName);
