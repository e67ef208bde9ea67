// The prologue of the file primitives, written once: each primitive
// records itself in the call log, counts its call and learns whether an
// injected fault answers it (core/watch.h), clears what it answers through
// a pointer, and (on a handle) finds the handle's file, checks the handle's
// access and holds its use lock around its own work, the body.
//
// All of it is inline, so a primitive costs what its hand-written prologue
// did: a relaxed load for the call log, one for the watch, the handle
// look-up and the lock.
#pragma once

#include <memory>
#include <mutex>

#include "core/detail.h"
#include "files/handle_table.h"
#include "host/host_errors.h"

namespace qk7::os {

// What a primitive's body needs of its handle besides being open.
enum class HandleUse {
    kAny,     // nothing more
    kRead,    // opened for reading (else 5)
    kWrite,   // opened for writing (else 5)
    kRemove,  // the handle is taken out of the table first (a close)
};

// Records hostFunction in the call log and counts one call of primitive.
// Only reads and writes transfer bytes, so only they know kShort and
// kDiskFull; every other primitive answers any fault that fires with its
// code and does nothing, except the close, which still releases the handle
// (__OsCloseFile).
[[nodiscard]] inline detail::FaultDecision BeginPrimitive(const char* hostFunction, Primitive primitive) {
    detail::Record(hostFunction);
    return detail::NextCall(primitive);
}

// The same for a primitive with an out value (a handle, a count, a
// position): *answer is 0 before anything can fail, so that a failure never
// leaves an old value there.
[[nodiscard]] inline detail::FaultDecision BeginPrimitive(const char* hostFunction, Primitive primitive,
                                                          uint32_t* answer) {
    const detail::FaultDecision fault = BeginPrimitive(hostFunction, primitive);
    *answer = 0;
    return fault;
}

// body(file) on handle's file, under the file's use lock: 6 when the handle
// is not open, 5 when it lacks the access use asks for.
template <HandleUse use = HandleUse::kAny, typename Body>
[[nodiscard]] inline int32_t WithHandle(uint32_t handle, Body&& body) {
    const std::shared_ptr<OpenFile> file = use == HandleUse::kRemove ? RemoveHandle(handle) : FindHandle(handle);
    if (file == nullptr) return kErrInvalidHandle;
    if constexpr (use == HandleUse::kRead) {
        if (!file->mayRead) return kErrAccessDenied;
    } else if constexpr (use == HandleUse::kWrite) {
        if (!file->mayWrite) return kErrAccessDenied;
    }
    std::lock_guard<std::mutex> inUse(file->use);
    return body(*file);
}

// A primitive on a handle: the prologue (an injected fault answers its
// code), then body(file) as WithHandle runs it.
template <HandleUse use = HandleUse::kAny, typename Body>
[[nodiscard]] inline int32_t OnHandle(const char* hostFunction, Primitive primitive, uint32_t handle,
                                      Body&& body) {
    if (const detail::FaultDecision fault = BeginPrimitive(hostFunction, primitive); fault.fires) [[unlikely]]
        return fault.code;
    return WithHandle<use>(handle, static_cast<Body&&>(body));
}

// The same for a primitive that answers a value through answer.
template <HandleUse use = HandleUse::kAny, typename Body>
[[nodiscard]] inline int32_t OnHandle(const char* hostFunction, Primitive primitive, uint32_t handle,
                                      uint32_t* answer, Body&& body) {
    if (const detail::FaultDecision fault = BeginPrimitive(hostFunction, primitive, answer); fault.fires)
        [[unlikely]] return fault.code;
    return WithHandle<use>(handle, static_cast<Body&&>(body));
}

// A read or a write of *count bytes on a handle: as OnHandle, but a short
// fault halves *count (rounded down) and lets the body run; every other
// fault (kError, kDiskFull) answers its code with nothing moved.
template <HandleUse use, typename Body>
[[nodiscard]] inline int32_t OnTransfer(const char* hostFunction, Primitive primitive, uint32_t handle,
                                        uint32_t* count, uint32_t* done, Body&& body) {
    if (const detail::FaultDecision fault = BeginPrimitive(hostFunction, primitive, done); fault.fires)
        [[unlikely]] {
        if (fault.kind != FaultKind::kShort) return fault.code;
        *count /= 2;
    }
    return WithHandle<use>(handle, static_cast<Body&&>(body));
}

}  // namespace qk7::os
