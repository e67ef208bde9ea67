// _drv_NextDrvStr: the walk over the "/" options of a block's driver string.
//
// The counter carries the walk between calls: 50 + the offset in driverString
// at which the next search for "/" begins (so the caller's start value 50 means
// offset 0). Each call copies the text after the next "/", up to the following
// "/" or the end of the string, into the caller's 50-byte buffer (cut to 49
// characters and zero-terminated), and leaves the counter at 50 + the offset of
// that following "/" (or of the end). When no "/" is left the buffer becomes
// empty and the counter 0. Options are handed over as written: no blanks are
// removed and no case is changed. A counter below 50 (never given out by this
// walk), a missing block or string, or an offset past the end ends the walk.
#include <cstring>

#include "core/detail.h"

namespace {

constexpr int32_t kCounterBase = 50;
constexpr size_t kOptionCapacity = 49;  // the caller's buffer holds 50 bytes

}  // namespace

extern "C" void _drv_NextDrvStr(Drv_FCB* file, char* buffer, int32_t* counter) {
    qk7::detail::Record("_drv_NextDrvStr");
    if (buffer == nullptr || counter == nullptr) return;
    buffer[0] = 0;
    const char* text = file != nullptr ? file->driverString : nullptr;
    if (text == nullptr || *counter < kCounterBase) {
        *counter = 0;
        return;
    }
    const size_t length = std::strlen(text);
    const size_t from = size_t(*counter - kCounterBase);
    const char* slash = from < length ? std::strchr(text + from, '/') : nullptr;
    if (slash == nullptr) {
        *counter = 0;
        return;
    }
    const char* option = slash + 1;
    const char* end = std::strchr(option, '/');
    if (end == nullptr) end = text + length;
    size_t count = size_t(end - option);
    if (count > kOptionCapacity) count = kOptionCapacity;
    std::memcpy(buffer, option, count);
    buffer[count] = 0;
    const size_t next = size_t(end - text);
    // A driver string of more than 2 GiB cannot be walked further.
    *counter = next <= size_t(INT32_MAX - kCounterBase) ? kCounterBase + int32_t(next) : 0;
}
