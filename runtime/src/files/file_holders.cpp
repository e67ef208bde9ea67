#include "qk7run/file_holders.h"

#include "files/file_locks.h"

namespace qk7 {

int32_t HeldAgainstWriting(const char* name) { return os::RefuseIfHeldAgainstWriting(name); }

}  // namespace qk7
