/*
 * Answers a help request before any TApplication is constructed; otherwise the exit code is
 * whatever runMessageClient returns.
 */
#include "msgclient/MessageClientProgram.h"
#include "platform/CommandLine.h"
#include "platform/widgets/Application.h"

int main(int argc, char **argv)
{
    if (askedForHelp(argc, argv)) {
        printMessageClientUsage(stdout);
        return 0;
    }
    TApplication app(argc, argv);
    return runMessageClient(app, app.arguments());
}
