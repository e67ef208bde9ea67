// Open modes in the DOS convention: access in bits 0-1, share in bits 4-6.
// Shared by the POSIX and the Win32 halves of the file primitives.
#include "files/file_locks.h"

namespace qk7::os {

bool DecodeOpenMode(int32_t mode, OpenMode* decoded) {
    const int32_t access = mode & 0x03;
    const int32_t share = mode & 0xF0;
    if ((mode & ~0xF3) != 0 || access == 3 || share > 0x40) return false;
    decoded->read = access == 0 || access == 2;
    decoded->write = access == 1 || access == 2;
    decoded->denyRead = share == 0x10 || share == 0x30;
    decoded->denyWrite = share == 0x10 || share == 0x20;
    return true;
}

}  // namespace qk7::os
