#pragma once

// The updater program: its window, the update on a thread of its own, then the shell started
// again. Returns the exit code: 0 after an update (or when there was none), 1 after a failure,
// which leaves the old release installed and is shown to the operator.
int RunQvUpdate(int argc, char **argv);
