// The system's reason of the last failing system call, kept per thread, so
// that a host can say more than the host code (5 covers a directory, a refused
// permission and a full disk alike).
#include "strings/system_reason.h"

#include <cstring>

#include "qk7run/diagnostics.h"

namespace {

thread_local int lastError = 0;

}  // namespace

namespace qk7::os {

void RememberSystemError(int err) {
    if (err != 0) lastError = err;
}

int* SystemErrorPlace() { return &lastError; }

}  // namespace qk7::os

namespace qk7 {

std::string SystemReason() { return lastError == 0 ? std::string() : std::strerror(lastError); }

void ForgetSystemReason() { lastError = 0; }

int SystemErrorNumber() { return lastError; }

}  // namespace qk7
