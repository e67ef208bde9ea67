// Placeholders for runtime services that are being written. Each section
// belongs to one piece of work and is deleted, function by function, as the
// real implementation lands in its own file. This file must be empty (and
// then removed) before the runtime is complete.
#include <cstdarg>

#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "detail.h"

namespace {
// Answers the runtime's entry points with fixed results: actions do nothing, lookups come back
// null or empty, and calls that report an error code return kPending. No function here reads what
// another was given, so the order of calls changes no answer. A few functions still write through
// their arguments, so that a caller reading those back finds defined values. The functions have
// external linkage, so a program can link only one definition of a given name.
constexpr int32_t kPending = 80;
}

// ===== section A: strings, errors, heap, helpers, records, declarations =====
extern "C" {
void __sysinit(const ModuleDescriptor*, void*) {}
void __systerm(void*) {}
void Vex$init() {}
void Vex$FREEqueue(HostQueue*) {}
// Null for whatever size is asked, zero included, so a caller has to take its out-of-memory path.
// The same holds for _calloc, _realloc and _strdup; _free therefore has no block of theirs to
// release.
void* _malloc(size_t) { return nullptr; }
void* _calloc(size_t, size_t) { return nullptr; }
void* _realloc(void*, size_t) { return nullptr; }
void _free(void*) {}
char* _strdup(const char*) { return nullptr; }
// Both fields are set, so the caller reads null text of length 0 rather than whatever its
// TempString held before. t itself must not be null.
void Vex$PopTemp(TempString* t) { t->text = nullptr; t->length = 0; }
void Vex$freestr(TempString*) {}
void Vex$PushString(const char*, int32_t) {}
void Vex$PushCString(const char*) {}
void Vex$PopString(char*, uint32_t) {}
void Vex$seterror(int32_t) {}
void Vex$SetErrorFile(FileBlock*) {}
void Vex$clearerror() {}
// Does not depend on Vex$seterror or Vex$clearerror, which store nothing: after a clear the answer
// is still kPending, not zero.
int32_t Vex$ERRCODE() { return kPending; }
int32_t _Vex$ErrCodeVal() { return kPending; }
char* _drv_MakeCSTRING(const char*, int32_t) { return nullptr; }
char* _drv_Strup(const char*) { return nullptr; }
// An empty text rather than null, so a caller can copy or print the result without a test.
// ErrorMessage below keeps the same rule.
const char* _drv_GetTypeName(uint8_t) { return ""; }
// The check fails with kPending whatever the operation, and _drv_update_state keeps nothing, so an
// update cannot make a later check pass.
int32_t _drv_check_state(Drv_FCB*, Drv_KCB*, int32_t, const char*, int32_t) { return kPending; }
void _drv_update_state(Drv_FCB*, Drv_KCB*, int32_t, int32_t, int32_t) {}
void Vex$activate_drv(FileBlock*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
void Vex$deactivate_drv(FileBlock*) {}
void Vex$ThreadedFileOpen(FileBlock*) {}
void Vex$ThreadedFileClose(FileBlock*) {}
void Vex$CLEAR(char*, const void*, int32_t) {}
}
const FieldDescriptor* class_descriptor::FieldDesc(uint32_t) const { return nullptr; }
uint32_t class_descriptor::NFields() const { return 0; }
// The descriptor passed in is dropped and descriptor_ stays null, so code that goes through
// descriptor_ must test it first.
ClassDesc::ClassDesc(const void*, int32_t) : descriptor_(nullptr) {}
ClassDesc::~ClassDesc() {}
DynStr::DynStr() {}
DynStr::DynStr(const char*, int32_t) {}
DynStr::~DynStr() {}
void DynStr::PopString() {}
void DynStr::PushString() const {}
void DynStr::Append(const char*, uint32_t) {}
// Holds code 0 and no file instead of capturing the current error; restore() accordingly leaves
// the error state as it finds it.
errcodeblock::errcodeblock() : code_(0), file_(nullptr) {}
void errcodeblock::restore() const {}
namespace qk7 {
LoadedDriver::LoadedDriver(const std::string&, const std::string&, const std::string&) {}
LoadedDriver::~LoadedDriver() {}
std::vector<uint8_t> SupportedOperations(const DriverRegistration&) { return {}; }
std::vector<uint8_t> SupportedTypes(const DriverRegistration&) { return {}; }
std::vector<FieldSpec> TextFields(const std::vector<std::pair<std::string, uint32_t>>&) { return {}; }
struct FileDeclaration::Impl {};
// spec_ and entry_ are set, but the methods below do not consult them: keyCount() is 0 and key()
// is null for any index, whatever keys the spec names.
FileDeclaration::FileDeclaration(const FileSpec& spec, DriverEntry entry) : spec_(spec), entry_(entry) {}
FileDeclaration::~FileDeclaration() {}
KeyBlock* FileDeclaration::key(uint32_t) { return nullptr; }
Drv_KCB* FileDeclaration::keyControl(uint32_t) { return nullptr; }
uint32_t FileDeclaration::keyCount() const { return 0; }
// Returns 0 without calling the driver entry, so a result of 0 does not show that an operation
// ran.
uint32_t FileDeclaration::Send(int32_t, const std::vector<uint32_t>&, const std::vector<std::string>&) { return 0; }
void FileDeclaration::SetName(const std::string&) {}
void FileDeclaration::SetDriverString(const std::string&) {}
void FileDeclaration::SetOwner(const std::string&) {}
void FileDeclaration::FillRecord(const std::string&) {}
std::string FileDeclaration::RecordText() const { return {}; }
FileDeclaration* DeclarationOf(FileBlock*) { return nullptr; }
const char* ErrorMessage(int32_t) { return ""; }
int32_t CurrentError() { return kPending; }
FileBlock* CurrentErrorFile() { return nullptr; }
// Agrees with the push functions above, which store nothing: after pushing "AB" the depth is still
// 0 and PopResult() gives an empty text.
size_t StringStackDepth() { return 0; }
std::string PopResult() { return {}; }
void ClearStringStack() {}
}  // namespace qk7

// ===== section B: profile, trace, clock, code pages, remote, FILE statements =====
extern "C" {
// Hands back an empty string and a counter of 0. Both pointers are written unconditionally, so
// buffer needs room for at least one byte and counter must be valid.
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
// The four hooks start null. Calling through a null function pointer is undefined, so a caller
// tests the hook first.
FindRemoteDriverHook _FindRemoteDriver = nullptr;
FindRemoteFileHook _FindRemoteFile = nullptr;
CallRemoteFileHook _CallRemoteFile = nullptr;
DestroyRemoteFileHook _DestroyRemoteFile = nullptr;
uint32_t Vex$THREAD() { return 0; }
uint32_t _clock() { return 0; }
void Vex$DELAY(int32_t) {}
int32_t Vex$getLogoutNumber(FileBlock*) { return 0; }
// Answers as if the key were missing, so the caller's default always holds.
int32_t GetProfileIntA(const char*, const char*, int32_t fallback) { return fallback; }
// Unlike the integer call, this does not hand back the fallback: the buffer becomes the empty text
// and the length is 0. The size is not consulted, so buffer must hold at least one byte.
uint32_t GetProfileStringA(const char*, const char*, const char*, char* buffer, uint32_t) { buffer[0] = 0; return 0; }
}
HashElement::HashElement() {}
HashElement::~HashElement() {}
HashTable::HashTable(uint32_t keySize) : keySize_(keySize) {}
HashTable::~HashTable() {}
HashElement* HashTable::NewElement() { return nullptr; }
// Adds nothing and returns null, so HFind with the same key finds nothing afterwards. Callers must
// test the result before using the element.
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

// ===== section C: file primitives, names, faults =====
namespace qk7::detail {
void BeginStatement() {}  // section A
}  // namespace qk7::detail
