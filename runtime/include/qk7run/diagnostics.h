// What a host program can learn about a failure beyond its host code: the
// system's own reason for the last failing system call, and the bytes that the
// OEM/ANSI tables could not convert. Both are kept per thread.
#pragma once

#include <cstdint>
#include <string>

namespace qk7 {

// The system's text (strerror) for the errno of the calling thread's last
// failing system call since ForgetSystemReason: "Is a directory" after an OPEN
// of a directory answered 5, "No space left on device" after a write on a full
// disk answered 5. "" when no system call failed since. A failure that no
// system call made (a name that cannot name a file, a share refused by another
// holder) has no system reason. A host forgets the reason before each
// operation, so that the reason it shows is the operation's own.
std::string SystemReason();
void ForgetSystemReason();
// The errno behind SystemReason (on Windows the errno its error maps to); 0
// when no system call failed since ForgetSystemReason.
int SystemErrorNumber();

// Bytes that the calling thread's OEM/ANSI conversions could not carry over
// (each became '?') since the thread began.
uint64_t UnconvertedBytes();
// Whether the code pages in use have no character for byte: from the OEM code
// page to the ANSI one when fromOem, else the other way.
bool CannotConvert(bool fromOem, uint8_t byte);

}  // namespace qk7
