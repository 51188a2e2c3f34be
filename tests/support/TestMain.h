#pragma once

#include "platform/Application.h"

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
