// A tmpfs of a few KiB mounted for a test's life, for the tests of what a
// full disk leaves behind. Linux only, and only as root: a test asks
// mounted() and says error() when the mount was refused.
#pragma once

#if !defined(_WIN32)
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace testing_support {

class SmallDisk {
public:
    // size: as tmpfs takes it ("8k", "256k").
    explicit SmallDisk(const std::string& path, const std::string& size = "8k") : path_(path) {
        ::mkdir(path.c_str(), 0700);
        mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) ::umount(path_.c_str());
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace testing_support
#endif
