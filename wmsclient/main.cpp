/*
 * Hands the command line to RunWmsClient and returns its result as the exit code.
 */
#include "wmsclient/startup/StartupSequence.h"

int main(int argc, char **argv) { return RunWmsClient(argc, argv); }
