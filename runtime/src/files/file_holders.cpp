/*
 * Passes the held-name question on to the share locks' check.
 */
#include "qk7run/file_holders.h"

#include "files/file_locks.h"

namespace qk7 {

int32_t HeldOpen(const char* name) { return os::RefuseIfHeld(name); }

}  // namespace qk7
