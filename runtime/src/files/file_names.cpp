// The file name check that the driver makes before it opens, creates or
// removes a file.
//
// What it completes: trailing blanks are dropped (names often come from
// fixed-length, blank-padded program fields, and no careful user means a file
// whose name ends in blanks); the extension argument is a default extension
// that is appended when the name's last component has none, where "." (what
// the driver passes), "" and null mean "no default extension". Nothing else
// is changed: Linux names may hold any other byte, Windows names keep their
// drive letters and either slash, and relative names stay relative to the
// working directory.
//
// Refused with 36 (a name that cannot name a file): a null name, a name that
// is empty or only blanks, and a completed name longer than 259 characters
// (the buffer holds 260 bytes with the terminating zero). flags is unused.
#include <cstring>

#include "core/detail.h"
#include "host/host_api.h"
#include "host/host_errors.h"

namespace {

constexpr size_t kBufferSize = 260;

// Where a name's last component starts after: on Windows both slashes and
// the colon of a drive letter ("C:name" is name in drive C's directory).
bool EndsComponent(char c) {
#if defined(_WIN32)
    return c == '/' || c == '\\' || c == ':';
#else
    return c == '/';
#endif
}

}  // namespace

extern "C" int32_t _drv_ChkName(const char* name, char* buffer, const char* extension, int32_t /*flags*/) {
    qk7::detail::Record("_drv_ChkName");
    buffer[0] = 0;
    if (name == nullptr) return kErrBadName;
    size_t length = std::strlen(name);
    while (length > 0 && name[length - 1] == ' ') --length;
    if (length == 0) return kErrBadName;

    const char* lastComponent = name;
    for (size_t i = 0; i < length; ++i) {
        if (EndsComponent(name[i])) lastComponent = name + i + 1;
    }
    const bool hasExtension = std::memchr(lastComponent, '.', static_cast<size_t>(name + length - lastComponent)) != nullptr;
    const bool defaultExtension = extension != nullptr && extension[0] != 0 && std::strcmp(extension, ".") != 0;
    // A default extension is written with its dot: "txt" and ".txt" both give ".txt".
    const char* suffix = "";
    bool addDot = false;
    if (defaultExtension && !hasExtension && lastComponent != name + length) {
        suffix = extension[0] == '.' ? extension + 1 : extension;
        addDot = true;
    }
    const size_t total = length + (addDot ? 1 + std::strlen(suffix) : 0);
    if (total >= kBufferSize) return kErrBadName;

    std::memcpy(buffer, name, length);
    size_t at = length;
    if (addDot) {
        buffer[at++] = '.';
        std::memcpy(buffer + at, suffix, std::strlen(suffix));
        at += std::strlen(suffix);
    }
    buffer[at] = 0;
    return kOk;
}
