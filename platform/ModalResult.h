#pragma once

// Modal results, with the numbers of the original platform: what a dialog closed with, and
// what work run for a window reports to it.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };
