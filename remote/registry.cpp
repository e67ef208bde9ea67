/*
 * Keeps the process-wide table of remote FILEs and finds the remote file behind one of them.
 * RemoteRegistryRoutine creates and deletes the table under the mutex that LookupRemote holds
 * while it searches. A lookup leaves the entry's two texts on the string stack, then asks the
 * host's hooks for a driver and a file.
 */
#include "remote/registry.h"

#include <atomic>
#include <new>

namespace {
// Process-wide, read and written by calls on any thread.
std::atomic<uint8_t> registrationActive{0};
RemoteRegistry* registry = nullptr;
}  // namespace

// The acquire load pairs with the release store below: a thread that sees true also sees what the
// setter wrote before it.
bool RegistrationActive() { return registrationActive.load(std::memory_order_acquire) != 0; }
void SetRegistrationActive(bool on) { registrationActive.store(on ? 1 : 0, std::memory_order_release); }

RemoteKey MakeRemoteKey(const FileBlock* fileBlock) {
    RemoteKey key{uint32_t(reinterpret_cast<uintptr_t>(fileBlock)), 0};
    if ((fileBlock->attributes & kDeclPerThread) != 0) key.thread = Vex$THREAD();
    return key;
}

RemoteEntry::~RemoteEntry() {
    _free(remoteSpec);
    _free(driverName);
}

HashElement* RemoteRegistry::NewElement() { return new (std::nothrow) RemoteEntry(); }

RemoteRegistry* Registry() { return registry; }

void PushEntryTexts(const RemoteEntry& entry) {
    Vex$PushCString(entry.driverName != nullptr ? entry.driverName : "");
    Vex$PushCString(entry.remoteSpec != nullptr ? entry.remoteSpec : "");
}

std::mutex& RegistryLock() {
    static std::mutex lock;
    return lock;
}

void RemoteRegistryRoutine(int shutdown) {
    std::lock_guard<std::mutex> guard(RegistryLock());
    if (shutdown == 0) {
        // A repeated start-up keeps the existing table; if memory runs out, registry stays null
        // and lookups find no entry.
        if (registry == nullptr) registry = new (std::nothrow) RemoteRegistry();
    } else {
        delete registry;
        registry = nullptr;
    }
}

ErrorCode LookupRemote(FileBlock* fileBlock, int32_t* remoteHandle) {
    if (_FindRemoteDriver == nullptr) return kErrNotSupported;
    const RemoteKey key = MakeRemoteKey(fileBlock);
    int32_t driver = 0;
    {
        // Held until the texts are pushed, because shutdown deletes the entries under this lock.
        // The hooks run after its release.
        std::lock_guard<std::mutex> guard(RegistryLock());
        auto* entry = registry != nullptr ? static_cast<RemoteEntry*>(registry->HFind(&key)) : nullptr;
        // A FILE marked remote whose key finds no entry (another thread's
        // per-thread registration, say) has no remote file for this call.
        if (entry == nullptr) return kErrNoRemoteFile;
        PushEntryTexts(*entry);
    }
    driver = _FindRemoteDriver();
    if (driver == 0) return kErrNoRemoteDriver;
    *remoteHandle = _FindRemoteFile(driver, fileBlock, key.thread);
    return *remoteHandle == 0 ? kErrNoRemoteFile : kOk;
}
