// Registering a FILE as remote through property 29510, and ending it.
#include <cstring>

#include "file/buffered_file.h"
#include "host/driver_registration.h"
#include "remote/registry.h"

namespace {

void ForgetRemoteName(AsciiFile& file) {
    _free(file.remoteName);
    file.remoteName = nullptr;
}

const char* DriverNameOf(const AsciiFile& file) {
    const auto* record = static_cast<const DriverRegistration*>(file.driverRecord);
    return record != nullptr ? record->driverName : "";
}

}  // namespace

ErrorCode RegisterRemote(AsciiFile& file, FileBlock* fileBlock, const TempString& value) {
    if (value.text == nullptr || value.length == 0) return kOk;
    // From here on the FILE's operations go to the remote side, and its
    // CLOSE_DETACH releases the local buffer without writing it: records
    // still pending are written first, and when they cannot be, the FILE
    // stays local with the write's error.
    if (file.bufferedFile != nullptr && file.bufferedFile->IsOpen()) {
        const ErrorCode flushed = file.bufferedFile->Flush();
        if (flushed != kOk) return flushed;
    }
    const RemoteKey key = MakeRemoteKey(fileBlock);
    {
        std::lock_guard<std::mutex> guard(RegistryLock());
        RemoteRegistry* registry = Registry();
        auto* entry = registry != nullptr ? static_cast<RemoteEntry*>(registry->HAdd(&key)) : nullptr;
        if (entry == nullptr) return kErrNoMemory;
        _free(entry->remoteSpec);
        _free(entry->driverName);
        entry->remoteSpec = _drv_MakeCSTRING(value.text, value.length);
        entry->driverName = _strdup(DriverNameOf(file));
        if (entry->remoteSpec == nullptr || entry->driverName == nullptr) {
            registry->HDelete(entry);
            return kErrNoMemory;
        }
    }
    int32_t remoteHandle = 0;
    const ErrorCode answer = LookupRemote(fileBlock, &remoteHandle);
    if (answer != kOk) {
        ForgetRemoteName(file);
        std::lock_guard<std::mutex> guard(RegistryLock());
        if (RemoteRegistry* registry = Registry(); registry != nullptr)
            if (HashElement* entry = registry->HFind(&key); entry != nullptr) registry->HDelete(entry);
        return answer;  // the FILE stays local
    }
    fileBlock->driverFlags |= kFileRemote;
    SetRegistrationActive(true);
    return kOk;
}

ErrorCode EndRemoteRegistration(AsciiFile& file, FileBlock* fileBlock, const TempString& value) {
    char* copy = _drv_MakeCSTRING(value.text, value.length);
    const bool hasText = copy != nullptr && copy[0] != 0;
    _free(copy);
    if (hasText) return kErrNoRemoteFile;  // already remote: the registration stands
    UnregisterRemote(fileBlock);
    ForgetRemoteName(file);
    fileBlock->driverFlags &= uint8_t(~kFileRemote);
    SetRegistrationActive(false);
    return kOk;
}

void UnregisterRemote(FileBlock* fileBlock) {
    const RemoteKey key = MakeRemoteKey(fileBlock);
    std::unique_lock<std::mutex> guard(RegistryLock());
    RemoteRegistry* registry = Registry();
    auto* entry = registry != nullptr ? static_cast<RemoteEntry*>(registry->HFind(&key)) : nullptr;
    if (entry == nullptr) return;
    if (_FindRemoteDriver != nullptr) {
        PushEntryTexts(*entry);
        guard.unlock();  // the hooks run without the registry lock
        const int32_t driver = _FindRemoteDriver();
        _DestroyRemoteFile(driver, fileBlock, key.thread);
        guard.lock();
        registry = Registry();
        entry = registry != nullptr ? static_cast<RemoteEntry*>(registry->HFind(&key)) : nullptr;
        if (entry == nullptr) return;
    }
    registry->HDelete(entry);
}
