// The runtime's own C++ interface, for programs that act as the host: the asc
// tool, benchmarks, tests. Drivers never include this; they see host/ only.
// What only tests need lives beside it: qk7run/test_controls.h (the call log
// and the faults) and qk7run/remote_side.h (a remote side of our own).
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
    // The name the trace log shows for the FILE; empty: name. For a host that
    // has the driver open a file under another name than the user gave it
    // (a descriptor's /proc/self/fd/N, a temporary that takes the name later).
    std::string traceName;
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
// Where the calling thread keeps its error code, the FileBlock it names and
// the errno behind SystemReason (qk7run/diagnostics.h), for a host that sends
// many operations from one thread: it clears them before each call and reads
// the code after it in place, as Vex$clearerror, ForgetSystemReason and
// CurrentError do, without a call into the runtime for each. The places are
// the calling thread's for as long as it runs, and only that thread's.
struct ThreadErrorPlaces {
    int32_t* code;
    FileBlock** file;
    int* systemError;
};
ThreadErrorPlaces ErrorPlacesOfThisThread();
// Number of strings on the calling thread's string stack, and the top one
// taken off (empty when the stack is empty).
size_t StringStackDepth();
std::string PopResult();
void ClearStringStack();

// The code pages used by Vex$OEMTOANSIdesc / Vex$ANSITOOEMdesc, by the names
// the platform's converter knows ("CP850", "ISO-8859-1"). False when it does
// not know one. Hosts choose among the supported pages by number with
// qk7::UseCodePages (qk7run/code_pages.h), which also says how a user
// chooses them.
bool SetCodePages(const std::string& oem, const std::string& ansi);

}  // namespace qk7
