#pragma once

#include <QProcess>
#include <QTemporaryDir>

namespace Bench {

// A program a benchmark starts and ends (SIGTERM, then kill).
class Child final {
public:
    ~Child();
    QProcess process;
};

// A session bus of the bench's own in dir, so that nothing of the user's session is
// disturbed; this process and the children it starts from now on use it, on the offscreen
// platform unless a child's environment says otherwise. Raises Failure.
void startPrivateBus(const QTemporaryDir &dir, Child &daemon);

} // namespace Bench
