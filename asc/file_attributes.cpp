/*
 * Carries metadata from an old file to the one replacing it: attributes are read by path and
 * written through a descriptor, while times come from a stat result that the caller passes in.
 */
#include "asc/file_attributes.h"

#include <fcntl.h>
#include <sys/stat.h>
#if defined(_WIN32)
#include <sys/utime.h>
#else
#include <sys/xattr.h>
#endif

#include <string>
#include <vector>

void CopyExtendedAttributes(const std::string& path, int fd) {
#if defined(_WIN32)
    (void)path;  // NTFS streams and attributes are not asc's to carry
    (void)fd;
#else
    // A null buffer asks only for the size needed; 0 (no attributes) and -1 both end the copy.
    const ssize_t listed = listxattr(path.c_str(), nullptr, 0);
    if (listed <= 0) return;
    std::vector<char> names(static_cast<size_t>(listed));
    const ssize_t length = listxattr(path.c_str(), names.data(), names.size());
    if (length <= 0) return;
    std::vector<char> value;
    for (size_t at = 0; at < size_t(length);) {
        const char* name = names.data() + at;
        // Names lie back to back, each ended by a NUL: with "user.a" at 0, the next starts at 7.
        // Advancing before the reads lets continue skip a name without looping on it.
        at += std::char_traits<char>::length(name) + 1;
        const ssize_t size = getxattr(path.c_str(), name, nullptr, 0);
        if (size < 0) continue;
        value.resize(size_t(size));
        const ssize_t got = getxattr(path.c_str(), name, value.data(), value.size());
        if (got < 0) continue;
        (void)fsetxattr(fd, name, value.data(), size_t(got), 0);  // best effort, as the header says
    }
#endif
}

bool GiveTimesOf(const struct stat& old, const std::string& path, int fd) {
#if defined(_WIN32)
    (void)fd;
    struct _utimbuf times {};
    times.actime = old.st_atime;
    times.modtime = old.st_mtime;
    return _utime(path.c_str(), &times) == 0;
#else
    // Access first, then modification: both calls expect this order.
    const struct timespec times[2] = {old.st_atim, old.st_mtim};
    return path.empty() ? futimens(fd, times) == 0 : utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
#endif
}
