// The runtime's own C++ interface, for programs that act as the host: tests,
// the asc tool, benchmarks. Drivers never include this; they see host/ only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/driver_registration.h"
#include "host/host_api.h"

namespace qk7 {

// ---------------------------------------------------------------------------
// Loading a driver
// ---------------------------------------------------------------------------

// A driver library loaded with dlopen and known by its registration record.
class LoadedDriver {
public:
    // Loads path, finds the exported record "<registrationSymbol>" and checks
    // that its driverName equals expectedName. On failure error() says why.
    LoadedDriver(const std::string& path, const std::string& registrationSymbol,
                 const std::string& expectedName);
    ~LoadedDriver();
    LoadedDriver(const LoadedDriver&) = delete;
    LoadedDriver& operator=(const LoadedDriver&) = delete;

    bool ok() const { return record_ != nullptr; }
    const std::string& error() const { return error_; }
    const DriverRegistration* record() const { return record_; }

private:
    void* library_ = nullptr;
    const DriverRegistration* record_ = nullptr;
    std::string error_;
};

// The operations and field types of a registration record's support lists.
std::vector<uint8_t> SupportedOperations(const DriverRegistration& record);
std::vector<uint8_t> SupportedTypes(const DriverRegistration& record);

// Modules whose start-up ran the runtime's own initialisation (Vex$init).
uint32_t InitialisedModules();

// ---------------------------------------------------------------------------
// Declaring FILEs
// ---------------------------------------------------------------------------

// One field descriptor, given in declaration order (a group's members follow
// it and are counted in nestedCount). Offsets are given explicitly so that
// gaps and overlays can be declared on purpose.
struct FieldSpec {
    std::string label;
    std::string externalName;          // empty: the field is known by its label
    uint8_t type = kFieldText;
    uint32_t offset = 0;
    uint32_t elementSize = 0;
    std::vector<uint32_t> dimensions;  // empty: undimensioned
    std::string picture;
    uint32_t nestedCount = 0;          // groups only
};

// Consecutive undimensioned text fields of the given lengths, from offset 0.
std::vector<FieldSpec> TextFields(const std::vector<std::pair<std::string, uint32_t>>& fields);

// A key's components point at the driver's field map entries of their fields
// from the moment the driver reports itself active on an attached block (see
// qk7run/host_state.h); before, and after the driver detaches, they are null.
struct KeySpec {
    std::string name;
    std::string label;
    std::vector<std::pair<uint32_t, uint32_t>> components;  // (1-based field number, order)
    uint8_t flags = 0;
};

struct KeyTableSpec {
    std::string name;
    std::string label;
    uint32_t dataSize = 0;
    uint32_t flags = 0;
    std::string value;  // initial contents of the data (blank padded)
};

// How a FileBlock text is given to the driver.
enum class TextForm { kCounted, kZeroTerminated, kLengthPrefixed };

struct FileSpec {
    std::string name;
    std::string driverString;
    std::string owner;
    TextForm textForm = TextForm::kCounted;
    uint8_t attributes = 0;       // FileBlock attribute masks (kDeclCreate, kDeclOem, ...)
    uint32_t recordLength = 80;
    // The record's fields; empty: one text field "RECORD" of recordLength bytes.
    std::vector<FieldSpec> fields;
    bool recordIsGroup = true;    // false: descriptor 0 gets the text type (for error paths)
    std::vector<KeySpec> keys;
    std::vector<KeyTableSpec> keyTable;
    uint8_t declCount1 = 0;       // the unsupported declaration lists (error paths)
    uint8_t declCount2 = 0;
    uint32_t recordLengthOverride = 0;  // non-zero: FileBlock.recordLength (no buffer that big)
};

// A FILE declared through the runtime: owns the FileBlock, the record buffer,
// the class descriptor and the key blocks. The driver entry given is the one
// the FILE statements (Vex$FILE_*) call for it.
class FileDeclaration {
public:
    FileDeclaration(const FileSpec& fileSpec, DriverEntry entry);
    ~FileDeclaration();  // detaches the driver's block first (CLOSE_DETACH) if one is attached
    FileDeclaration(const FileDeclaration&) = delete;
    FileDeclaration& operator=(const FileDeclaration&) = delete;

    FileBlock* block() { return &block_; }
    char* record() { return block_.recordBuffer; }
    uint32_t recordLength() const { return spec_.recordLength; }
    const FileSpec& fileSpec() const { return spec_; }
    KeyBlock* key(uint32_t index);  // 0-based
    Drv_KCB* keyControl(uint32_t index);
    uint32_t keyCount() const;
    DriverEntry entry() const { return entry_; }

    // Sends one operation: pushes texts (in the order given, so the last text
    // lies on top), then calls the driver entry with the argument entries.
    uint32_t Send(int32_t operation, const std::vector<uint32_t>& arguments = {},
                  const std::vector<std::string>& texts = {});
    // Changes the FILE's name, driver string or owner as a program would.
    void SetName(const std::string& name);
    void SetDriverString(const std::string& text);
    void SetOwner(const std::string& text);
    // Fills the record buffer with text, blank padded.
    void FillRecord(const std::string& text);
    std::string RecordText() const;  // the whole record buffer

    struct Impl;

private:
    FileSpec spec_;
    DriverEntry entry_;
    FileBlock block_{};
    std::unique_ptr<Impl> impl_;
};

// The FileDeclaration that owns block (null for a FileBlock made elsewhere).
FileDeclaration* DeclarationOf(FileBlock* block);

// What the host asks of the driver's epilogue through the block's hostFlags.
// The choices belong to the FILE: they hold for the block attached now and for
// every block attached later, until changed.
//  - KeepSnapshotState: bits 2 and 4, so that the driver records the last
//    operation, the last record access and the position of the last record
//    read, which SNAPSHOT_STATE saves and a restore replays. Off by default.
//    Only the operations a restore replays are recorded: bit 2 for those that
//    decide where reading goes on (OPEN SHARE CREATE CLOSE, the SET and RESET
//    forms, NEXT PREVIOUS 0x31), bit 4 for the reads of a record (NEXT
//    PREVIOUS 0x31 GET GET_LENGTH REGET); a positioning that reads nothing
//    (OPEN CLOSE, the SET and RESET forms) sets the last record access back
//    to 0, so that a restore replays it (host_flags.cpp has the reasons).
//  - ClearErrorOnSuccess: bit 0, so that a successful operation clears the
//    thread's error. Off by default: a snapshot restore puts a saved error back,
//    and the successful statements it replays would otherwise clear it again.
//  - Bit 5 (release the pending position) is never a standing choice. The
//    frame re-synchronises only while pendingPosition is set, and it does so
//    with the RESET/NEXT/PREVIOUS/POSITION statements below, which come back
//    into the driver. Vex$FILE_NEXT and Vex$FILE_PREV therefore set bit 5 for
//    their own call whenever the file has a pending position (and take it away
//    again afterwards unless it was set before): the read that re-establishes
//    the position releases it, so no later read re-synchronises again.
void KeepSnapshotState(FileDeclaration& declaration, bool on);
void ClearErrorOnSuccess(FileDeclaration& declaration, bool on);

// The FILE statements (Vex$FILE_* in host/host_api.h) each start a statement
// (the error read back by _Vex$ErrCodeVal is the one this statement posts) and
// call the driver entry of the FILE's declaration; a key statement uses the
// FILE that declares the key. A FileBlock without a declaration (or a key
// without a FILE) cannot reach a driver: the statement posts 80 for it.
//   OPEN 0x19 {mode}   CLOSE 0x07   SETf 0x29   SETfl 0x2B {pointer}
//   SETk 0x2C {key}   SETkk 0x2D {key, key}   SETfk 0x2A {argument}
//   SETkl 0x2E {key, pointer}   SETkkl 0x2F {key, key, pointer}
//   RESETf 0x3F and REGETf 0x42 (the position text waits on the string stack)
//   RESETk 0x40 {key}   NEXT 0x18   PREV 0x1F
//   POSITIONf 0x3D, POSITIONk 0x3E {key} (the driver leaves the text on the stack)
//   LOCKf sends LOCK 0x14 and marks the file locked (stateFlags 0x10) only when
//     the driver answers 0, so a restored "locked" state is a lock really held.
//   STREAM, WATCH, HOLDf, HOLDfi have no driver operation: they set stateFlags
//     0x8, 0x400, 0x1000, or 0x800 with holdSeconds, on the attached block
//     (nothing when none is attached). SETfk also keeps its argument in
//     setKeyArgument, as a restore replays it.

// ---------------------------------------------------------------------------
// Errors and the string stack
// ---------------------------------------------------------------------------

// The message text of a host error code ("" for 0).
const char* ErrorMessage(int32_t code);
// The calling thread's current error code and the FileBlock it names.
int32_t CurrentError();
FileBlock* CurrentErrorFile();
// Number of strings on the calling thread's string stack, and the top one
// taken off (empty when the stack is empty).
size_t StringStackDepth();
std::string PopResult();
void ClearStringStack();

// ---------------------------------------------------------------------------
// Observing and failing the runtime (tests)
// ---------------------------------------------------------------------------

// When on, every host function the driver calls appends its name (for
// example "Vex$PopTemp", "__OsReadFile") to the calling thread's log.
void RecordHostCalls(bool on);
std::vector<std::string> RecordedHostCalls();
void ClearRecordedHostCalls();

// The primitives that can be made to fail.
enum class Primitive {
    kOpen, kCreate, kClose, kRead, kWrite, kSeek, kGetPos, kGetLen, kTruncate,
    kCommit, kLock, kUnlock, kDelete, kHeap,
};
// How a failing call fails.
enum class FaultKind {
    kError,       // the call answers code and does nothing
    kShort,       // reads and writes transfer half the bytes (rounded down) and answer 0
    kDiskFull,    // writes transfer nothing more once the fault fires (answer code, 0 bytes)
};
// Makes the nth call (1-based, counted from now) of primitive fail; with
// sticky, every call from the nth on fails. One fault per primitive.
void InjectFault(Primitive primitive, uint64_t nth, FaultKind kind, int32_t code, bool sticky = false);
void ClearFaults();
// Calls of each primitive since the last ResetPrimitiveCounts (this process).
uint64_t PrimitiveCount(Primitive primitive);
void ResetPrimitiveCounts();
// System calls made by the file primitives since the last reset.
uint64_t SystemCallCount();

// The system calls beneath the primitives, by kind, for faults injected where
// the operating system answers (so that errno mapping, write loops and
// fallbacks run under them). kAny stands for every kind.
enum class SystemCall {
    kOpen, kClose, kRead, kWrite, kStat, kTruncate, kSync,
    kLock,    // fcntl lock requests and tests
    kUnlock,  // fcntl releases
    kUnlink, kRename, kLink,
    kAny,
};
enum class SystemFault {
    kErrno,  // the call is not made (close still closes) and answers -1 with err
    kShort,  // a read or write moves half the bytes (at least one); others run as usual
    kKill,   // the process is killed (SIGKILL) just before the call
    kFull,   // the device fills up: the nth call moves half its bytes (a call of
             // one byte or none fails), and it and every later one fail with err
};
// Makes the nth attempt (1-based, counted from now; EINTR's retries count)
// of call fail; with sticky (always, for kFull), every attempt from the nth
// on. One fault per
// kind, and one for kAny besides. ClearFaults clears these too.
void InjectSystemFault(SystemCall call, uint64_t nth, SystemFault kind, int err = 0, bool sticky = false);
// Attempts of call since the last ResetPrimitiveCounts (kAny: of all kinds).
uint64_t SystemCallCount(SystemCall call);

// The code pages used by Vex$OEMTOANSIdesc / Vex$ANSITOOEMdesc (iconv names;
// defaults "CP437" and "CP1252"). False when iconv does not know one.
bool SetCodePages(const std::string& oem, const std::string& ansi);

// ---------------------------------------------------------------------------
// The remote side of our own
// ---------------------------------------------------------------------------

// One call a hook received.
struct RemoteCall {
    std::string hook;                // "FindRemoteDriver", "FindRemoteFile", "CallRemoteFile", "DestroyRemoteFile"
    int32_t operation = 0;           // CallRemoteFile: the operation code
    std::vector<std::string> texts;  // texts the hook took (stack or arguments)
    std::vector<uint32_t> values;    // numeric arguments in order
};

// Installs the four hooks. The remote side knows the locations in
// knownLocations; every forwarded operation answers answerCode (texts answer
// "REMOTE:<operation name>"), a SETPROP stores stateWord.
//
// What each hook takes and records (texts in the order taken):
//  - FindRemoteDriver: pops two texts, the location (top) and then the driver
//    name; texts {location, driverName}. Answers 0x100 + the location's index
//    in knownLocations, or 0 for an unknown location.
//  - FindRemoteFile(driver, file, thread): values {driver, file, thread}.
//    Answers a non-zero handle when findsFiles and driver is a handle that
//    FindRemoteDriver gave, the same handle for the same file and thread until
//    DestroyRemoteFile; else 0.
//  - DestroyRemoteFile(driver, file, thread): values {driver, file, thread};
//    forgets the file's handle.
//  - CallRemoteFile(handle, operation, ...): values start with the handle, then
//    the operation's own arguments:
//      CLOSE, CREATE, NEXT, SET: none
//      CLOSE_DETACH: the argument entry        OPEN, SHARE: the mode
//      POSITION (0, char** text, int32_t* length): values {handle, 0}; answers
//        the text "REMOTE:POSITION"
//      RESET (0, text, length): values {handle, 0, length}; texts {the text}
//      SEND (zero-terminated command, 0, char** text, int32_t* length):
//        values {handle, 0}; texts {command}; answers "REMOTE:SEND"
//      SETPROP (number, index, uint32_t* stateWord), with the value and then
//        the property number text pushed on the string stack (number on top):
//        values {handle, number, index}; texts {number text, value}; stores
//        stateWord through the pointer
//      any other code: values {handle}
//    Answered texts stay valid until the next CallRemoteFile.
// The hooks may be called from any thread; the record is shared by all.
struct RemoteSideOptions {
    std::vector<std::string> knownLocations{"remote://here"};
    bool findsFiles = true;
    int32_t answerCode = 0;
    uint32_t stateWord = 0;
};
void InstallRemoteSide(const RemoteSideOptions& options = {});
void UninstallRemoteSide();  // the hooks become null again
std::vector<RemoteCall> RemoteCalls();
void ClearRemoteCalls();

}  // namespace qk7
