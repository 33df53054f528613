#pragma once

namespace tamrik::console {

// Whether standard error goes to a terminal (a person watches it), not to a
// file or a pipe.
bool standardErrorIsTerminal();

// Ctrl+C asks the running command to stop as a cancel does: the first one
// sets the flag that interruptRequested() reads and nothing else; a second
// one ends the program at once, as Ctrl+C does by default.
void watchInterrupt();
bool interruptRequested();

}  // namespace tamrik::console
