#include "asc/unnamed_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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


int KeepOutOfTheWay(int fd, const std::string& /*path*/) { return fd; }
void CloseKept(int fd) { (void)close(fd); }
