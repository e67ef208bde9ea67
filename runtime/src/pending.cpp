// Placeholders for runtime services that are being written. Each section
// belongs to one piece of work and is deleted, function by function, as the
// real implementation lands in its own file. This file must be empty (and
// then removed) before the runtime is complete.
#include <cstdarg>

#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "detail.h"

namespace {
constexpr int32_t kPending = 80;
}

// ===== section B: profile, trace, clock, code pages, remote, FILE statements =====
extern "C" {
void _drv_NextDrvStr(Drv_FCB*, char* buffer, int32_t* counter) { buffer[0] = 0; *counter = 0; }
void _drv_TraceOp(Drv_FCB*, Drv_KCB*, const char*, int32_t, int32_t, uint32_t) {}
int32_t Vex$OEMTOANSIdesc(char*, const void*) { return kPending; }
int32_t Vex$ANSITOOEMdesc(char*, const void*) { return kPending; }
void Vex$FILE_OPEN(FileBlock*, int32_t) {}
void Vex$FILE_CLOSE(FileBlock*) {}
void Vex$FILE_STREAM(FileBlock*) {}
void Vex$FILE_LOCKf(FileBlock*) {}
void Vex$FILE_WATCH(FileBlock*) {}
void Vex$FILE_HOLDf(FileBlock*) {}
void Vex$FILE_HOLDfi(FileBlock*, int32_t) {}
void Vex$FILE_SETf(FileBlock*) {}
void Vex$FILE_SETk(KeyBlock*) {}
void Vex$FILE_SETkk(KeyBlock*, KeyBlock*) {}
void Vex$FILE_SETfk(FileBlock*, int32_t) {}
void Vex$FILE_SETfl(FileBlock*, uint32_t) {}
void Vex$FILE_SETkl(KeyBlock*, uint32_t) {}
void Vex$FILE_SETkkl(KeyBlock*, KeyBlock*, uint32_t) {}
void Vex$FILE_RESETf(FileBlock*) {}
void Vex$FILE_RESETk(KeyBlock*) {}
void Vex$FILE_NEXT(FileBlock*) {}
void Vex$FILE_PREV(FileBlock*) {}
void Vex$FILE_REGETf(FileBlock*) {}
void Vex$FILE_POSITIONf(FileBlock*) {}
void Vex$FILE_POSITIONk(KeyBlock*) {}
FindRemoteDriverHook _FindRemoteDriver = nullptr;
FindRemoteFileHook _FindRemoteFile = nullptr;
CallRemoteFileHook _CallRemoteFile = nullptr;
DestroyRemoteFileHook _DestroyRemoteFile = nullptr;
uint32_t Vex$THREAD() { return 0; }
uint32_t _clock() { return 0; }
void Vex$DELAY(int32_t) {}
int32_t Vex$getLogoutNumber(FileBlock*) { return 0; }
int32_t GetProfileIntA(const char*, const char*, int32_t fallback) { return fallback; }
uint32_t GetProfileStringA(const char*, const char*, const char*, char* buffer, uint32_t) { buffer[0] = 0; return 0; }
}
HashElement::HashElement() {}
HashElement::~HashElement() {}
HashTable::HashTable(uint32_t keySize) : keySize_(keySize) {}
HashTable::~HashTable() {}
HashElement* HashTable::NewElement() { return nullptr; }
HashElement* HashTable::HAdd(const void*) { return nullptr; }
HashElement* HashTable::HFind(const void*) const { return nullptr; }
void HashTable::HDelete(HashElement*) {}
namespace qk7 {
bool SetCodePages(const std::string&, const std::string&) { return false; }
void InstallRemoteSide(const RemoteSideOptions&) {}
void UninstallRemoteSide() {}
std::vector<RemoteCall> RemoteCalls() { return {}; }
void ClearRemoteCalls() {}
}  // namespace qk7

// ===== section C: done =====
