/*
 * Cleans up when a signal stops the program, then lets that signal end it. Ordinary code publishes
 * the state through two atomics, which OnSignal reads at whatever moment it interrupts.
 */
#include "asc/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<const char*> temporary{nullptr};
std::atomic<bool> progressShown{false};

void OnSignal(int signalNumber) {
    // Only async-signal-safe calls here.
    if (progressShown.load()) {
        static const char kClear[] = "\r\033[K";
        (void)!write(STDERR_FILENO, kClear, sizeof kClear - 1);
    }
    if (const char* path = temporary.load()) unlink(path);
    // The default action must be back before raise, or the signal would enter this handler again
    // instead of ending the process.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

}  // namespace

void HandleInterrupts() {
    static bool installed = false;
    if (installed) return;
    installed = true;
#if defined(_WIN32)
    // The C runtime turns Ctrl-C and Ctrl-Break into these; Windows has no hang-up.
    for (int signalNumber : {SIGINT, SIGTERM, SIGBREAK}) signal(signalNumber, OnSignal);
#else
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        sigaction(signalNumber, &action, nullptr);
    }
#endif
}

// Only the pointer is stored, so the string must stay alive and unchanged until another pointer or
// null replaces it.
void SetTemporaryToRemove(const char* path) { temporary.store(path); }

void SetProgressShown(bool shown) { progressShown.store(shown); }
