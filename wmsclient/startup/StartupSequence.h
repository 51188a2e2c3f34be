#pragma once

// The program entry of WmsClient: login, base-data loader, main window, in this order.
int RunWmsClient(int argc, char **argv);
