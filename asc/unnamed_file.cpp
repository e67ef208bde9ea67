#include "asc/unnamed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

int OpenUnnamedFile(const std::string& directory, unsigned mode) {
    return open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

int OpenScratchFile() {
    const char* tmp = std::getenv("TMPDIR");
    int fd = OpenUnnamedFile(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp", 0600);
    if (fd < 0) fd = memfd_create("asc-scratch", MFD_CLOEXEC);
    return fd;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool WriteAll(int fd, const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = write(fd, bytes, count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

bool CopyStream(int in, int out) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(out, buffer.data(), size_t(n))) return false;
    }
}
