#pragma once

#include "app/TfrmMain.h"

namespace tamrik {

// What the program starts from: its own file (for the caption) and the
// application folder (for the configuration).
TfrmMainSetup programSetup();

// Creates the main window; when start-up succeeds shows it and runs the
// message loop until it closes. Returns the program's exit code: 1, without
// a window or a loop, when the central connection could not be opened (its
// message has been shown).
int runMainWindow(const TfrmMainSetup& setup);

}  // namespace tamrik
