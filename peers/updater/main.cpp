/*
 * Entry point that hands over to RunQvUpdate() and returns its exit code.
 */
#include "peers/updater/QvUpdateApp.h"

int main(int argc, char **argv)
{
    return RunQvUpdate(argc, argv);
}
