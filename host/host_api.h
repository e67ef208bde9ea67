// What the driver needs from the host runtime, and nothing more.
//
// This is the one narrow door between the driver and the runtime that loads
// it: every service the driver calls is declared here, with the contract the
// driver relies on. The driver includes nothing of the runtime's own headers.
// Functions that answer an error code answer 0 for success and otherwise a
// code in the host's error numbering, which the driver passes on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/host_types.h"

#if defined(_WIN32)
// The runtime DLL exports all it defines (cmake/windows.cmake); hosts and
// drivers import it through its import library.
#define HOST_API
#elif defined(QK7RUN_BUILDING)
#define HOST_API __attribute__((visibility("default")))
#else
#define HOST_API
#endif

// ---------------------------------------------------------------------------
// Module life
// ---------------------------------------------------------------------------

// A start-up/shutdown routine of a module: argument 0 starts, non-zero stops.
using ModuleRoutine = void (*)(int shutdown);

// What a module hands to __sysinit: the routines its start-up machinery runs.
struct ModuleDescriptor {
    const char* moduleName;
    uint32_t routineCount;
    const ModuleRoutine* routines;
};

// A host queue declared by a module (released with Vex$FREEqueue).
struct HostQueue {
    const char* fieldName;  // the queue's one field
    void* items;            // host-owned item storage, null while empty
};

extern "C" {

// Runs the start-up half of every routine of the descriptor, in order.
HOST_API void __sysinit(const ModuleDescriptor* module, void* instance);
// Runs the shutdown halves of the routines that __sysinit took for instance,
// in reverse order.
HOST_API void __systerm(void* instance);
HOST_API void Vex$init();
HOST_API void Vex$FREEqueue(HostQueue* queue);

// ---------------------------------------------------------------------------
// Heap (a null result means no memory)
// ---------------------------------------------------------------------------
HOST_API void* _malloc(size_t size);
HOST_API void* _calloc(size_t count, size_t size);
HOST_API void* _realloc(void* memory, size_t size);
HOST_API void _free(void* memory);
#if defined(_WIN32) && !defined(QK7RUN_BUILDING)
// The C runtime DLL has a function of this name too. Imported through the
// runtime DLL's import library, which the link names first, every call of
// the driver reaches the host's.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
__declspec(dllimport) char* _strdup(const char* text);
#pragma GCC diagnostic pop
#elif defined(_WIN32)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
HOST_API char* _strdup(const char* text);
#pragma GCC diagnostic pop
#else
HOST_API char* _strdup(const char* text);
#endif

// ---------------------------------------------------------------------------
// File primitives. Handles are 32-bit, 0 meaning none. Offsets and counts are
// 32-bit unsigned. The share code of an open mode is enforced between FILEs
// and between processes.
// ---------------------------------------------------------------------------
HOST_API int32_t __OsOpenFile(const char* name, uint32_t* handle, int32_t mode);
HOST_API int32_t __OsCreateFile(const char* name, uint32_t* handle, int32_t attributes);
HOST_API int32_t __OsCloseFile(uint32_t handle);
// Reads up to count bytes at the current position into memory; *done gets the
// number read (0 at or past the end of the file).
HOST_API int32_t __OsReadFile(uint32_t handle, uint32_t count, void* memory, uint32_t* done);
// Writes count bytes at the current position; count 0 writes nothing.
HOST_API int32_t __OsWriteFile(uint32_t handle, uint32_t count, const void* memory, uint32_t* done);
// whence: 0 from the start, 1 from the current position, 2 from the end.
HOST_API int32_t __OsSeekFile(uint32_t handle, uint32_t offset, int32_t whence);
HOST_API int32_t __OsGetFilePos(uint32_t handle, uint32_t* position);
// The file's length; the handle's position stays where it was.
HOST_API int32_t __OsGetFileLen(uint32_t handle, uint32_t* length);
// Ends the file at the current position.
HOST_API int32_t __OsFileTruncate(uint32_t handle);
HOST_API int32_t __OsCommitFile(uint32_t handle);
// 32 when another FILE or process holds any byte of the range.
HOST_API int32_t __OsLockFile(uint32_t handle, uint32_t offset, uint32_t length);
HOST_API int32_t __OsUnlockFile(uint32_t handle, uint32_t offset, uint32_t length);
HOST_API int32_t __OsDeleteFile(const char* name);
#if !defined(_WIN32)
// Optional: tells the host how the caller reads handle. kept 1: the caller
// keeps what it reads in a window of its own and asks the file again only
// when it moves out of it (buffered), so the host may read ahead for it;
// kept 0: the caller asks the file at every read so that it sees what others
// wrote meanwhile, and every read must reach the file. Until told, the host
// takes 0. Weak: a host without it leaves its address null, and then reads
// are simply its own affair. (Windows enforces share modes on every opener,
// so there no read of a handle that denies writing can miss a change.)
HOST_API int32_t __OsWindowKept(uint32_t handle, int32_t kept) __attribute__((weak));
// Optional: tells the host what the caller's writes on handle hand over.
// whole 1: each write ends at the end of a line (or completes the file's
// last line), so the host may hold appends back and, should their later
// write fail, cut the file back to where they began without leaving part of
// a line; whole 0: a write may end inside a line. Until told, the host takes
// 0. Weak, as __OsWindowKept. (Windows never holds writes back.)
HOST_API int32_t __OsWritesWholeLines(uint32_t handle, int32_t whole) __attribute__((weak));
#endif

// ---------------------------------------------------------------------------
// String stack
// ---------------------------------------------------------------------------
// Takes the top string off the stack into *temp (text null, length 0 when the
// stack is empty). The text stays valid until Vex$freestr(temp).
HOST_API void Vex$PopTemp(TempString* temp);
HOST_API void Vex$freestr(TempString* temp);
// Pushes a copy of length bytes at text (the length conventions -1 and -2 apply).
HOST_API void Vex$PushString(const char* text, int32_t length);
HOST_API void Vex$PushCString(const char* text);
// Pops the top string into a fixed-size area: cut to size, blank padded.
HOST_API void Vex$PopString(char* area, uint32_t size);

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------
HOST_API void Vex$seterror(int32_t code);
HOST_API void Vex$SetErrorFile(FileBlock* file);
HOST_API void Vex$clearerror();
HOST_API int32_t Vex$ERRCODE();
// The error code of the statement just run by the caller on this thread.
HOST_API int32_t _Vex$ErrCodeVal();

// ---------------------------------------------------------------------------
// Driver helpers
// ---------------------------------------------------------------------------
// A new zero-terminated heap copy of a host text descriptor, freed with _free;
// null when there is no memory.
HOST_API char* _drv_MakeCSTRING(const char* text, int32_t length);
// Checks name and writes the name to use (at most 259 characters and a zero)
// into buffer, which holds 260 bytes.
HOST_API int32_t _drv_ChkName(const char* name, char* buffer, const char* extension, int32_t flags);
// Copies (flag 0) or renames (flag 1) the file name to target.
HOST_API int32_t _drv_CopyOrRenameFile(const char* name, const char* target, int32_t flag);
// A new heap copy of text in capitals (freed with _free); null when no memory.
HOST_API char* _drv_Strup(const char* text);
// Puts the next "/" option of the block's driver string (at most 49 characters)
// into buffer; leaves *counter 0 when there is no further option. Start the
// walk with *counter = 50 and pass back what each call left.
HOST_API void _drv_NextDrvStr(Drv_FCB* file, char* buffer, int32_t* counter);
// The host's name of a field type code.
HOST_API const char* _drv_GetTypeName(uint8_t type);
// 0 when the operation may run in the file's present state, else the error.
HOST_API int32_t _drv_check_state(Drv_FCB* file, Drv_KCB* key, int32_t operation,
                                  const char* text, int32_t length);
// The host's bookkeeping after every call that had a block.
HOST_API void _drv_update_state(Drv_FCB* file, Drv_KCB* key, int32_t operation,
                                int32_t error, int32_t attachedNow);
// Writes one trace line for the operation to the block's trace file.
HOST_API void _drv_TraceOp(Drv_FCB* file, Drv_KCB* key, const char* driverName,
                           int32_t operation, int32_t error, uint32_t elapsed);
HOST_API void Vex$activate_drv(FileBlock* file, int32_t mode, int32_t a, int32_t b,
                               int32_t c, int32_t d, int32_t e);
HOST_API void Vex$deactivate_drv(FileBlock* file);
HOST_API void Vex$ThreadedFileOpen(FileBlock* file);
HOST_API void Vex$ThreadedFileClose(FileBlock* file);

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------
HOST_API void Vex$CLEAR(char* record, const void* descriptor, int32_t mode);
// Convert the text fields of a record in place between the OEM and ANSI code pages.
HOST_API int32_t Vex$OEMTOANSIdesc(char* record, const void* descriptor);
HOST_API int32_t Vex$ANSITOOEMdesc(char* record, const void* descriptor);

// ---------------------------------------------------------------------------
// The language's FILE statements: each calls the file's driver again.
// Position statements leave the position text on the string stack; RESET and
// REGET take one from it.
// ---------------------------------------------------------------------------
HOST_API void Vex$FILE_OPEN(FileBlock* file, int32_t mode);
HOST_API void Vex$FILE_CLOSE(FileBlock* file);
HOST_API void Vex$FILE_STREAM(FileBlock* file);
HOST_API void Vex$FILE_LOCKf(FileBlock* file);
HOST_API void Vex$FILE_WATCH(FileBlock* file);
HOST_API void Vex$FILE_HOLDf(FileBlock* file);
HOST_API void Vex$FILE_HOLDfi(FileBlock* file, int32_t seconds);
HOST_API void Vex$FILE_SETf(FileBlock* file);
HOST_API void Vex$FILE_SETk(KeyBlock* key);
HOST_API void Vex$FILE_SETkk(KeyBlock* key, KeyBlock* from);
HOST_API void Vex$FILE_SETfk(FileBlock* file, int32_t argument);
HOST_API void Vex$FILE_SETfl(FileBlock* file, uint32_t pointer);
HOST_API void Vex$FILE_SETkl(KeyBlock* key, uint32_t pointer);
HOST_API void Vex$FILE_SETkkl(KeyBlock* key, KeyBlock* from, uint32_t pointer);
HOST_API void Vex$FILE_RESETf(FileBlock* file);
HOST_API void Vex$FILE_RESETk(KeyBlock* key);
HOST_API void Vex$FILE_NEXT(FileBlock* file);
HOST_API void Vex$FILE_PREV(FileBlock* file);
HOST_API void Vex$FILE_REGETf(FileBlock* file);
HOST_API void Vex$FILE_POSITIONf(FileBlock* file);
HOST_API void Vex$FILE_POSITIONk(KeyBlock* key);

// ---------------------------------------------------------------------------
// Remote files: hook variables, null until a program installs a remote side.
// ---------------------------------------------------------------------------
// Takes two texts off the string stack (the location on top, the driver name
// under it); answers a remote driver handle or 0.
using FindRemoteDriverHook = int32_t (*)();
using FindRemoteFileHook = int32_t (*)(int32_t driver, FileBlock* file, uint32_t thread);
using DestroyRemoteFileHook = void (*)(int32_t driver, FileBlock* file, uint32_t thread);
// remoteHandle, operation code, then the operation's own arguments.
using CallRemoteFileHook = int32_t (*)(int32_t remoteHandle, int32_t operation, ...);

HOST_API extern FindRemoteDriverHook _FindRemoteDriver;
HOST_API extern FindRemoteFileHook _FindRemoteFile;
HOST_API extern CallRemoteFileHook _CallRemoteFile;
HOST_API extern DestroyRemoteFileHook _DestroyRemoteFile;

// The host's number for the calling thread.
HOST_API uint32_t Vex$THREAD();

// ---------------------------------------------------------------------------
// Other
// ---------------------------------------------------------------------------
// A tick count in hundredths of a second.
HOST_API uint32_t _clock();
// Pauses for milliseconds.
HOST_API void Vex$DELAY(int32_t milliseconds);
HOST_API int32_t Vex$getLogoutNumber(FileBlock* file);

// Profile settings. On Windows these are KERNEL32's own calls, reading
// WIN.INI; elsewhere the runtime stands in for them with an INI file named by
// the environment variable QK_PROFILE.
#if defined(_WIN32)
__declspec(dllimport) unsigned int __stdcall GetProfileIntA(const char* section, const char* key, int fallback);
__declspec(dllimport) unsigned long __stdcall GetProfileStringA(const char* section, const char* key,
                                                                const char* fallback, char* buffer,
                                                                unsigned long size);
#else
HOST_API int32_t GetProfileIntA(const char* section, const char* key, int32_t fallback);
// Copies the value (or fallback) into buffer, cut to size - 1; answers its length.
HOST_API uint32_t GetProfileStringA(const char* section, const char* key, const char* fallback,
                                    char* buffer, uint32_t size);
#endif

}  // extern "C"

// ---------------------------------------------------------------------------
// Host classes
// ---------------------------------------------------------------------------

// One field descriptor of a record's class descriptor, as the host describes it.
struct FieldDescriptor {
    const char* label;
    const char* externalName;   // possibly empty, never null
    uint8_t dimensionCount;
    const uint32_t* dimensions; // dimensionCount entries
    uint8_t type;               // kFieldText, kFieldGroup or another host type code
    uint32_t offset;            // from the start of the record
    uint32_t elementSize;       // bytes of one element
    const char* picture;        // possibly empty, never null
    uint32_t nestedCount;       // groups: descriptors nested at all depths
};

inline constexpr uint8_t kFieldText = 0x12;
inline constexpr uint8_t kFieldGroup = 0x16;

// A record's class descriptor. Descriptor 0 describes the record itself,
// descriptors 1..NFields() its fields in declaration order, a group's members
// following the group.
class HOST_API class_descriptor {
public:
    const FieldDescriptor* FieldDesc(uint32_t index) const;
    uint32_t NFields() const;

protected:
    class_descriptor() = default;
};

// A view of the class descriptor behind a FileBlock's recordDescriptor.
class HOST_API ClassDesc {
public:
    ClassDesc(const void* recordDescriptor, int32_t mode);
    ~ClassDesc();
    ClassDesc(const ClassDesc&) = delete;
    ClassDesc& operator=(const ClassDesc&) = delete;
    const class_descriptor* operator->() const { return descriptor_; }

private:
    const class_descriptor* descriptor_;
};

// An owned string copy in host memory.
class HOST_API DynStr {
public:
    DynStr();
    DynStr(const char* text, int32_t length);
    ~DynStr();
    DynStr(const DynStr&) = delete;
    DynStr& operator=(const DynStr&) = delete;
    // Replaces the contents with the top string of the string stack.
    void PopString();
    // Pushes a copy of the contents on the string stack.
    void PushString() const;
    void Append(const char* text, uint32_t length);
    operator const char*() const { return text_ ? text_ : ""; }
    uint32_t length() const { return length_; }

private:
    char* text_ = nullptr;
    uint32_t length_ = 0;
};

// The calling thread's host error state, captured at construction.
class HOST_API errcodeblock {
public:
    errcodeblock();
    // Makes the captured state the thread's error state again.
    void restore() const;

private:
    int32_t code_;
    FileBlock* file_;
};

// An element of a HashTable; derived classes add their own data.
class HOST_API HashElement {
public:
    HashElement();
    virtual ~HashElement();
    HashElement(const HashElement&) = delete;
    HashElement& operator=(const HashElement&) = delete;

private:
    friend class HashTable;
    HashElement* next_ = nullptr;
    uint8_t key_[16] = {};
};

// A map from fixed-size keys to elements that the table's NewElement makes.
class HOST_API HashTable {
public:
    explicit HashTable(uint32_t keySize);
    virtual ~HashTable();  // destroys the elements still in the table
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    // Makes the element for a new key; null when there is no memory.
    virtual HashElement* NewElement();
    // Adds an element for key (the existing one when the key is present).
    HashElement* HAdd(const void* key);
    HashElement* HFind(const void* key) const;
    // Removes element from the table and destroys it.
    void HDelete(HashElement* element);
    uint32_t Count() const { return count_; }

private:
    static constexpr uint32_t kBuckets = 64;
    uint32_t Bucket(const void* key) const;
    uint32_t keySize_;
    uint32_t count_ = 0;
    HashElement* buckets_[kBuckets] = {};
};
