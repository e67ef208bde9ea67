// What asc undoes when it is stopped by a signal (Ctrl-C, SIGTERM, SIGHUP):
// the progress line is cleared and a named temporary is removed. Both are
// registered here and only read by the handler, which then lets the signal
// end the process as it would have.
#pragma once

// Installs the handlers (once; later calls do nothing).
void HandleInterrupts();

// The named temporary to remove on a signal; null: none.
void SetTemporaryToRemove(const char* path);

// Whether a progress line is on the terminal, to be cleared on a signal.
void SetProgressShown(bool shown);
