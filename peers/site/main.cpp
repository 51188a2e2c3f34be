/*
 * Hands the arguments to SiteCommand, prints its two texts to stdout and stderr, and exits with
 * the code it returned.
 */
#include "peers/site/SiteCommand.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString out;
    QString err;
    const int code = SiteCommand::run(app.arguments(), &out, &err);
    if (!out.isEmpty())
        std::fputs(qPrintable(out.endsWith(u'\n') ? out : out + u'\n'), stdout);
    if (!err.isEmpty())
        std::fprintf(stderr, "wms-site: %s\n", qPrintable(err));
    return code;
}
