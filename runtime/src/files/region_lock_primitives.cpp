// The host's region-lock primitives, the same on every platform: each finds
// its handle and holds the handle's use lock around the platform's
// LockRegion or UnlockRegion (file_locks.cpp, win32/file_locks.cpp).
#include <memory>
#include <mutex>

#include "files/file_locks.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "files/primitive_call.h"

using namespace qk7;

extern "C" {

int32_t __OsLockFile(uint32_t handle, uint32_t offset, uint32_t length) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsLockFile", Primitive::kLock);
    if (fault.fires) return fault.code;
    const std::shared_ptr<os::OpenFile> file = os::FindHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    std::lock_guard<std::mutex> inUse(file->use);
    return os::LockRegion(*file, offset, length);
}

int32_t __OsUnlockFile(uint32_t handle, uint32_t offset, uint32_t length) {
    const detail::FaultDecision fault = os::BeginPrimitive("__OsUnlockFile", Primitive::kUnlock);
    if (fault.fires) return fault.code;
    const std::shared_ptr<os::OpenFile> file = os::FindHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    std::lock_guard<std::mutex> inUse(file->use);
    return os::UnlockRegion(*file, offset, length);
}

}  // extern "C"
