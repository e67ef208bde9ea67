// The registry of FILEs whose operations go to the host's remote-file hooks.
#pragma once

#include <cstdint>
#include <mutex>

#include "file/ascii_file.h"
#include "host/host_api.h"
#include "host/host_errors.h"

// True while a remote registration made through this module is in force:
// local OPEN and SHARE are then refused with 90. One flag for the process.
bool RegistrationActive();
void SetRegistrationActive(bool on);

// The key of a registered FILE: its FileBlock and, for a per-thread FILE, the
// host's number of the calling thread (0 otherwise). Computed afresh on every
// use, so the same per-thread FILE in two threads has two entries.
struct RemoteKey {
    uint32_t fileBlock;
    uint32_t thread;
};
static_assert(sizeof(RemoteKey) == 8);
RemoteKey MakeRemoteKey(const FileBlock* fileBlock);

// One registered FILE.
class RemoteEntry : public HashElement {
public:
    ~RemoteEntry() override;
    char* remoteSpec = nullptr;  // the location text, as written to the property
    char* driverName = nullptr;  // copy of the registration record's driver name
};

// The process-wide table of RemoteEntry by RemoteKey. The host's table is not
// safe between threads, and the host may call on any thread: every use holds
// RegistryLock().
class RemoteRegistry : public HashTable {
public:
    RemoteRegistry() : HashTable(sizeof(RemoteKey)) {}
    HashElement* NewElement() override;
};
RemoteRegistry* Registry();  // null before start-up and after shutdown
std::mutex& RegistryLock();

// Pushes the entry's driver name, then its location (left on top), for the
// host's remote driver lookup.
void PushEntryTexts(const RemoteEntry& entry);

// Module start-up (0) builds the registry; shutdown destroys it and its entries.
void RemoteRegistryRoutine(int shutdown);

// Finds the remote side of a FILE marked remote: 80 without hooks, 96 when
// the calling thread's key has no entry or the remote side has no file, 95
// when no remote driver answers to the entry's location.
[[nodiscard]] ErrorCode LookupRemote(FileBlock* fileBlock, int32_t* remoteHandle);

// Property 29510 written on a local FILE: registers it with the location in
// value (nothing for an empty value). When no remote side answers, the FILE
// stays local and the lookup's error is answered.
[[nodiscard]] ErrorCode RegisterRemote(AsciiFile& file, FileBlock* fileBlock, const TempString& value);
// Property 29510 written on a remote FILE: an empty value ends its
// registration; any other answers 96 and the registration stands.
[[nodiscard]] ErrorCode EndRemoteRegistration(AsciiFile& file, FileBlock* fileBlock, const TempString& value);
// Destroys the FILE's remote file and drops its entry; nothing when the
// calling thread's key has no entry.
void UnregisterRemote(FileBlock* fileBlock);
