#pragma once

class TField;

// A Boolean column as the server may send it: a boolean, a number (non-zero is true) or a
// text ("true", "1"). A null is false.
bool FieldFlag(const TField &field);
