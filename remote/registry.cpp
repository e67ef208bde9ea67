#include "remote/registry.h"

#include <atomic>

namespace {
// Process-wide, read and written by calls on any thread.
std::atomic<uint8_t> registrationActive{0};
}  // namespace

bool RegistrationActive() { return registrationActive.load(std::memory_order_acquire) != 0; }
void SetRegistrationActive(bool on) { registrationActive.store(on ? 1 : 0, std::memory_order_release); }
