#pragma once

#include "data/DataSet.h"

// The state behind TDataSet, shared with TField.
struct TDataSet::Impl {
    FieldDefs fields;
    QList<Row> rows;
    // The packet as taken, kept while nothing changes so that saving writes it unchanged;
    // its rows are decoded on first use.
    QByteArray raw;
    qsizetype rawRowCount = 0;
    bool rowsDecoded = true;

    bool active = false;
    State state = State::Inactive;
    qsizetype current = -1;
    bool eof = true;
    Row buffer; // the row under edit or insert

    qsizetype count() const { return rowsDecoded ? rows.size() : rawRowCount; }
};
