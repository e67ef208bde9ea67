// Handles that only append (see append_handle.h).
//
// The descriptor is opened with O_APPEND, and the write is a pwrite whose
// offset does not matter: Linux appends every write of an O_APPEND descriptor,
// pwrite's too, and on Windows an O_APPEND open asks for append-only access,
// under which every write goes to the end. Either way the system finds the
// end and writes there in one step, which a seek followed by a write cannot
// promise when others append as well. Whole lines are gathered and written
// together, so that a traced loop of records pays one system call for many
// lines instead of one for each.
#include "files/append_handle.h"

#include <cerrno>
#include <fcntl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "host/host_errors.h"
#include "files/os_errors.h"
#include "files/syscalls.h"

namespace qk7::os {

namespace {

int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Every append handle, so that what they gathered is written when the
// process ends normally. (A killed process loses what it gathered: at most
// kGatherLimit bytes, at most kGatherWait old, of a log only.)
class Appenders {
public:
    void Add(const std::shared_ptr<OpenFile>& file) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(files_, [](const std::weak_ptr<OpenFile>& f) { return f.expired(); });
        files_.push_back(file);
    }
    ~Appenders() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::weak_ptr<OpenFile>& weak : files_) {
            if (const std::shared_ptr<OpenFile> file = weak.lock()) {
                std::lock_guard<std::mutex> inUse(file->use);
                if (file->fd >= 0) (void)FlushGathered(*file);
            }
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<OpenFile>> files_;
};

Appenders& AllAppenders() {
    static Appenders appenders;
    return appenders;
}

}  // namespace

int32_t OpenForAppending(const char* name, uint32_t* handle) {
    *handle = 0;
    auto file = std::make_shared<OpenFile>();
    file->fd = sys::Open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (file->fd < 0) return HostError(errno, name);
    file->mayWrite = true;
    file->fdWritable = true;
    file->appends = true;
    AllAppenders().Add(file);
    *handle = AddHandle(std::move(file));
    return kOk;
}

int32_t FlushGathered(OpenFile& file) {
    if (file.gathered.empty()) return kOk;
    const ssize_t n = sys::Pwrite(file.fd, file.gathered.data(), file.gathered.size(), 0);
    const int err = errno;
    const bool whole = n >= 0 && static_cast<size_t>(n) == file.gathered.size();
    file.gathered.clear();
    if (n < 0) return HostError(err);
    return whole ? kOk : HostError(ENOSPC);
}

int32_t AppendThrough(OpenFile& file, const void* memory, uint32_t count, uint32_t* done) {
    *done = 0;
    if (count == 0) return kOk;
    const auto* bytes = static_cast<const char*>(memory);
    const int64_t now = Now();
    if (file.gathered.empty()) file.gatheredSince = now;
    file.gathered.append(bytes, count);
    *done = count;
    const bool wholeLines = bytes[count - 1] == '\n';
    if (wholeLines && file.gathered.size() < kGatherLimit && now - file.gatheredSince < kGatherWait) return kOk;
    return FlushGathered(file);
}

void CloseQuietly(uint32_t handle) {
    const std::shared_ptr<OpenFile> file = RemoveHandle(handle);
    if (file == nullptr) return;  // closed already (the driver closes a log whose name it changes)
    std::lock_guard<std::mutex> inUse(file->use);
    (void)FlushGathered(*file);
    const int fd = file->fd;
    file->fd = -1;
    (void)sys::Close(fd);  // a log: nothing of the program's is lost at its close
}

}  // namespace qk7::os
