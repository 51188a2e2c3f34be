/*
 * Hands the command line to AccountSetTool::run and returns its result as the exit code.
 */
#include "peers/accountset/AccountSetTool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("wms-accountset"));
    return AccountSetTool::run(QCoreApplication::arguments());
}
