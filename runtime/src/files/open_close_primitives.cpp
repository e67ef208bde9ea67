// The host's open, create, close and delete primitives, the same on every
// platform: they check their arguments and the fault switch, and leave the
// platform's part to file_open.h.
//
// __OsOpenFile never creates; __OsCreateFile creates or empties a file and
// opens it for reading and writing in compatibility mode.
#include <cerrno>
#include <memory>

#include "files/file_open.h"
#include "files/handle_table.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/os_errors.h"
#include "files/primitive_call.h"
#include "files/syscalls.h"
#include "files/write_behind.h"

using namespace qk7;

namespace {

// A handle on the pipe, FIFO or terminal that the host entered as name, or 0
// when name is none (streams.h). Share codes ask nothing of a pipe: no other
// handle of this runtime reads or writes it but through the same stream.
uint32_t OpenStream(const char* name, bool read, bool write) {
    std::shared_ptr<os::Stream> stream = os::FindStream(name);
    if (stream == nullptr) return 0;
    auto file = std::make_shared<os::OpenFile>();
    file->special = true;
    file->mayRead = read;
    file->mayWrite = write && !os::IsSource(*stream);
    file->stream = std::move(stream);
    return os::AddHandle(std::move(file));
}

}  // namespace

extern "C" {

int32_t __OsOpenFile(const char* name, uint32_t* handle, int32_t mode) {
    if (const detail::FaultDecision fault = os::BeginPrimitive("__OsOpenFile", Primitive::kOpen, handle); fault.fires)
        return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    os::OpenMode decoded;
    // Not an open mode at all: no system error says this, so the catch-all code.
    if (!os::DecodeOpenMode(mode, &decoded)) return kErrSystem;
    if (const uint32_t streamed = OpenStream(name, decoded.read, decoded.write); streamed != 0) {
        *handle = streamed;
        return kOk;
    }
    return os::OpenExisting(name, decoded, handle);
}

// attributes: the DOS file attributes of the new file. Neither platform's
// files are made with hidden, system or archive bits here, and the only
// caller passes 0 (a normal file), so they are ignored.
int32_t __OsCreateFile(const char* name, uint32_t* handle, int32_t /*attributes*/) {
    if (const detail::FaultDecision fault = os::BeginPrimitive("__OsCreateFile", Primitive::kCreate, handle);
        fault.fires)
        return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    const os::OpenMode readWrite{true, true, false, false};
    // A pipe is as empty as a new file: what went to it is gone.
    if (const uint32_t streamed = OpenStream(name, true, true); streamed != 0) {
        *handle = streamed;
        return kOk;
    }
    return os::CreateEmpty(name, readWrite, handle);
}

// The use lock lets a call in progress on another thread finish first.
int32_t __OsCloseFile(uint32_t handle) {
    // An injected failure releases the handle too, as every real one does:
    // a handle left open would go on holding the file's share mode, which on
    // Windows keeps every later opener out. So the fault answers its code
    // only after the close.
    const detail::FaultDecision fault = os::BeginPrimitive("__OsCloseFile", Primitive::kClose);
    const int32_t closed = os::WithHandle<os::HandleUse::kRemove>(handle, [](os::OpenFile& file) {
        if (file.stream) {
            // The stream keeps its descriptor until the host forgets it.
            const int failed = os::PassOn(*file.stream);
            file.stream.reset();
            return failed == 0 ? kOk : os::HostError(failed);
        }
        // The descriptor is released whatever close answers; an error still
        // tells the caller that written data may not have reached the file.
        // What waits in the write-behind block goes out first; its failure
        // (or an earlier one of the handle's) is the close's answer.
        const int32_t wrote = os::FinishWriteBehind(file);
        const int fd = file.fd;
        file.fd = -1;  // a call that still holds the file finds it closed (6)
        file.ahead = os::ReadAhead{};  // and no block to answer it from
        const int32_t released = sys::Close(fd) == 0 ? kOk : os::HostError(errno);
        return wrote != kOk ? wrote : released;
    });
    return fault.fires ? fault.code : closed;
}

int32_t __OsDeleteFile(const char* name) {
    if (const detail::FaultDecision fault = os::BeginPrimitive("__OsDeleteFile", Primitive::kDelete); fault.fires)
        return fault.code;
    if (name == nullptr || name[0] == 0) return kErrBadName;
    return os::RemoveName(name);
}

}  // extern "C"
