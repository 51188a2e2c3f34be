#include "wmsclient/startup/StartupSequence.h"

#include "platform/Application.h"

int RunWmsClient(int argc, char **argv)
{
    TApplication app(argc, argv);
    return 0;
}
