#pragma once

class QWidget;

// Start-up step 4: creates the loader (no owner) unless it exists, enables its timer and
// shows it modally. Returns whether it closed with OK; otherwise first shows an error naming
// the table or list that failed and why.
bool RunLoaderStep();
// Frees the loader at the end of the start-up sequence (nothing when there is none).
void DestroyLoaderForm();

// "基础资料更新": shows the refresh window modally, centred on mainWindow, and frees it
// when it closes. A failure the window names itself, before it closes.
void RunCacheRefresh(QWidget *mainWindow);
