#include "asc/file_steps.h"

#include <cstdlib>

#include "driver/operation_table.h"
#include "file/ascii_file.h"

bool OpenFile(HostFile& file, uint32_t mode) { return file.SendReported(op::kOpen, {mode}) == kOk; }

bool CreateFile(HostFile& file) { return file.SendReported(op::kCreate) == kOk; }

bool CloseFile(HostFile& file) { return file.SendReported(op::kClose) == kOk; }

ErrorCode ReadNext(HostFile& file) {
    ErrorCode error = file.Send(op::kNext);
    if (error != kOk && error != kErrNoRecord) file.Report(op::kNext, error);
    return error;
}

uint32_t CurrentPointer(HostFile& file) {
    uint32_t pointer = 0;
    // POINTER only reads the driver's state; it has no failure of its own.
    (void)file.Send(op::kPointer, {}, &pointer);
    return pointer;
}

std::string EndOfRecord(HostFile& file) {
    return file.SendWithTexts(op::kSend, {}, {"ENDOFRECORD"}).text;
}

bool DriverFileSize(HostFile& file, uint64_t* size) {
    // BYTES answers the file's size while the host leaves stateFlags bit 1
    // clear, as our runtime does; with the bit set it answers the last
    // record's bytes, and the size property (29511) is asked instead.
    const AsciiFile* block = file.declaration().block()->driverState;
    if (block == nullptr || (block->stateFlags & kStateBytesIsRecord) == 0) {
        uint32_t bytes = 0;
        if (file.SendReported(op::kBytes, {}, &bytes) != kOk) return false;
        *size = bytes;
        return true;
    }
    constexpr const char* kFileSizeProperty = "29511";
    Outcome outcome = file.SendWithTexts(op::kGetProp, {0}, {kFileSizeProperty});
    if (outcome.error != kOk) {
        file.Report(op::kGetProp, outcome.error);
        return false;
    }
    // Answered as a signed 32-bit decimal; the kept length is unsigned.
    *size = uint64_t(uint32_t(int32_t(std::atoll(outcome.text.c_str()))));
    return true;
}
