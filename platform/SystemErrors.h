#pragma once

#include <QString>

// The C library's text for a system error number in Chinese ("拒绝连接"), whatever the
// machine's locale; in the user's language where zh_CN.UTF-8 is not installed. Safe from any
// thread.
QString SystemErrorText(int error);
