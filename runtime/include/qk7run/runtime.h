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
    FileDeclaration(const FileSpec& spec, DriverEntry entry);
    ~FileDeclaration();  // detaches the driver's block first (CLOSE_DETACH) if one is attached
    FileDeclaration(const FileDeclaration&) = delete;
    FileDeclaration& operator=(const FileDeclaration&) = delete;

    FileBlock* block() { return &block_; }
    char* record() { return block_.recordBuffer; }
    uint32_t recordLength() const { return spec_.recordLength; }
    const FileSpec& spec() const { return spec_; }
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
