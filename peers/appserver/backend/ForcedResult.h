#pragma once

// A result code that a statement chose through wms_result(n), a test aid of this stand-in:
// the function fails the statement, and the call then answers n with no data.
struct ForcedResult {
    bool set = false;
    int code = 0;
};
