// The operations on a text file as a whole.
#include "file/file_operations.h"

#include "file/buffer_memory.h"
#include "file/buffered_file.h"
#include "file/file_size.h"
#include "file/options.h"
#include "host/host_api.h"

namespace {

constexpr uint32_t kNameRoom = 260;
constexpr uint32_t kAccessBits = 0x03;
constexpr uint32_t kShareBits = 0xF0;
constexpr uint32_t kShareDenyNone = 0x40;
constexpr uint32_t kShareBuffered = 0x30;  // deny all, deny write, deny read
constexpr uint32_t kLargestDoubledRecord = 0x7FFFFF7Fu;
constexpr uint32_t kLargestOpenBuffer = 0xFFFFFEFFu;

// The buffer of a fresh OPEN: larger for the modes that keep others from
// writing (the file is then read in big windows), and two records at least.
uint32_t OpenBufferSize(int32_t mode, uint32_t recordLength, uint32_t endOfRecordLength) {
    uint32_t size = (mode & 0x10) || (mode & 0x20) ? 1024 : 512;
    if (recordLength < kLargestDoubledRecord) {
        if (2 * recordLength > size) size = 2 * recordLength;
    } else {
        size = kLargestOpenBuffer;
    }
    // A long end-of-record string can outgrow two records.
    const uint32_t least = SmallestBuffer(recordLength, endOfRecordLength);
    return size < least ? least : size;
}

ErrorCode MapDeleteError(ErrorCode error) {
    if (error == kOk || error == kErrFileNotFound || error == kErrPathNotFound) return error;
    return kErrAccessDenied;
}

// Everything OPEN does once the name is checked; OpenText closes on failure.
[[nodiscard]] ErrorCode OpenChecked(AsciiFile& file, int32_t mode) {
    BufferedFile* buffered = EnsureBufferedFile(file);
    if (buffered == nullptr) return kErrNoMemory;
    const ErrorCode error = buffered->Open(file.fileName, mode);
    if (error != kOk) return error;
    // Reading and appending both start from the length: without it nothing
    // can be done safely. A file beyond 4 GiB answers the host's 40.
    const FileLength length = buffered->Length();
    if (length.error == kErrFileTooLarge || (length.error == kOk && length.length > kLargestFileLength))
        return kErrFileTooLarge;
    if (length.error != kOk) return kErrAccessDenied;
    file.fileLength = length.length;
    file.clip = 1;
    file.tabSize = 8;
    SetFlag(file, kQuickScan, (mode & kShareBuffered) != 0);
    const ErrorCode installed =
        InstallBuffer(file, OpenBufferSize(mode, file.recordLength, file.endOfRecordLength));
    if (installed != kOk) return installed;
    buffered->SetLineEnd(file.endOfRecord, file.endOfRecordLength);
    ApplyDriverString(file);
    SetFlag(file, kReadOnly, (mode & kAccessBits) == 0);
    SetFlag(file, kShared, (mode & kShareBits) == kShareDenyNone);
    return kOk;
}

}  // namespace

ErrorCode CheckFileName(AsciiFile& file) {
    char checked[kNameRoom];
    const ErrorCode error = _drv_ChkName(file.fileName, checked, ".", 0);
    if (error != kOk) return error;
    char* copy = _strdup(checked);
    if (copy == nullptr) return kErrNoMemory;
    _free(file.fileName);
    file.fileName = copy;
    return kOk;
}

ErrorCode OpenText(AsciiFile& file, int32_t mode) {
    ErrorCode error = CheckFileName(file);
    if (error == kOk) error = OpenChecked(file, mode);
    if (error != kOk) {
        (void)CloseText(file);  // nothing was written: the open's error is what counts
    }
    return error;
}

ErrorCode CreateText(AsciiFile& file) {
    const ErrorCode checked = CheckFileName(file);
    if (checked != kOk) return checked;
    BufferedFile created;
    created.Init();
    ErrorCode error = created.Create(file.fileName, 0);
    if (error < 0) error = kErrAccessDenied;
    (void)created.Release();  // creating leaves no file open: nothing to close
    return error;
}

ErrorCode FlushText(AsciiFile& file) {
    // A FILE never opened (its buffer made early by an option) has nothing
    // pending and no handle to commit.
    if (file.bufferedFile == nullptr || !file.bufferedFile->IsOpen()) return kOk;
    // A flush that could not write the pending bytes is reported (5 for a
    // short write): the caller must not believe its records are in the file.
    // A commit that failed may have lost what the flush handed over.
    const ErrorCode flushed = file.bufferedFile->Flush();
    const ErrorCode committed = file.bufferedFile->Commit();
    return flushed != kOk ? flushed : committed;
}

ErrorCode CloseText(AsciiFile& file) {
    ErrorCode flushed = FlushText(file);
    if (file.bufferedFile != nullptr) {
        // The host's close can be the first to learn that written bytes did
        // not reach the file.
        const ErrorCode closed = file.bufferedFile->Release();
        if (flushed == kOk) flushed = closed;
        delete file.bufferedFile;
        file.bufferedFile = nullptr;
        // The region lock went with the handle: a count left standing would
        // make the writes after the next OPEN skip the lock they need.
        file.lockCount = 0;
    }
    // bufferMemory stays for the next OPEN.
    return flushed;
}

ErrorCode EmptyText(AsciiFile& file) {
    // The host refuses EMPTY of a closed FILE before it gets here; without a
    // BufferedFile there is no file to cut.
    if (file.bufferedFile == nullptr) return kErrFileNotOpen;
    if (file.bufferedFile->Truncate(0) != kOk) return kErrAccessDenied;
    file.fileLength = 0;
    return kOk;
}

ErrorCode RemoveText(AsciiFile& file) {
    const ErrorCode checked = CheckFileName(file);
    if (checked != kOk) return checked;
    return MapDeleteError(__OsDeleteFile(file.fileName));
}

ErrorCode CopyOrRenameText(AsciiFile& file, const char* target, int32_t flag) {
    // The host copies (or, across file systems, moves) what is on disk: the
    // records still pending in an open FILE's buffer go there first, and a
    // failure to write them is the operation's.
    if (file.bufferedFile != nullptr && file.bufferedFile->IsOpen()) {
        const ErrorCode flushed = file.bufferedFile->Flush();
        if (flushed != kOk) return flushed;
    }
    return _drv_CopyOrRenameFile(file.fileName, target, flag);
}
