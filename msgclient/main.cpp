#include "msgclient/MessageClientProgram.h"
#include "platform/Application.h"

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    return runMessageClient(app, app.arguments());
}
