// Sizing and installing a file's buffer memory.
#include "file/buffer_memory.h"

#include <new>

#include "file/buffered_file.h"
#include "host/host_api.h"

BufferedFile* EnsureBufferedFile(AsciiFile& file) {
    if (file.bufferedFile == nullptr) {
        file.bufferedFile = new (std::nothrow) BufferedFile;
        if (file.bufferedFile != nullptr) file.bufferedFile->Init();
    }
    return file.bufferedFile;
}

uint32_t SmallestBuffer(uint32_t recordLength, uint32_t endOfRecordLength) {
    const uint64_t least = uint64_t(recordLength) + endOfRecordLength;
    return least > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(least);
}

uint32_t BufferMemorySize(const AsciiFile& file) {
    return file.bufferedFile != nullptr ? file.bufferedFile->Capacity() : 0;
}

ErrorCode InstallBuffer(AsciiFile& file, uint32_t size) {
    char* memory = static_cast<char*>(_calloc(size ? size : 1, 1));
    if (memory == nullptr) return kErrNoMemory;
    BufferedFile* buffered = EnsureBufferedFile(file);
    if (buffered == nullptr) {
        _free(memory);
        return kErrNoMemory;
    }
    const auto mode = Has(file, kQuickScan) ? BufferedFile::Mode::kOn : BufferedFile::Mode::kOff;
    if (buffered->SetBuffer(mode, memory, size) != kOk) {
        // The old memory is still the BufferedFile's buffer (it could not
        // write out what would no longer fit): keep it.
        _free(memory);
        return kErrAccessDenied;
    }
    _free(file.bufferMemory);
    file.bufferMemory = memory;
    file.bufferSize = size;
    return kOk;
}
