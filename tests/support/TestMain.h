#pragma once

#include "platform/widgets/Application.h"
#include "support/XvfbDisplay.h"

#include <QTest>

// QTEST_MAIN with the project's application object, so that data modules can be owned by
// it and top-level errors reach its handler as in the programs.
#define WMS_TEST_MAIN(TestObject)                                                            \
    int main(int argc, char **argv)                                                          \
    {                                                                                        \
        TApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                             \
        TestObject tc;                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                           \
        return QTest::qExec(&tc, argc, argv);                                                \
    }

// The same on a private X server of its own, for behaviour that lives in X11 (window
// properties, desktop-wide input). The server ends after the application object.
#define WMS_TEST_MAIN_X11(TestObject)                                                        \
    int main(int argc, char **argv)                                                          \
    {                                                                                        \
        XvfbDisplay xserver;                                                                 \
        useOwnXServer(xserver);                                                              \
        TApplication app(argc, argv);                                                        \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                             \
        TestObject tc;                                                                       \
        QTEST_SET_MAIN_SOURCE_PATH                                                           \
        return QTest::qExec(&tc, argc, argv);                                                \
    }
