#include "asc/file_steps.h"

#include <cstdlib>

#include "asc/operation_names.h"

bool OpenFile(HostFile& file, uint32_t mode) { return file.SendReported(op::kOpen, {mode}) == kOk; }

bool CreateFile(HostFile& file) { return file.SendReported(op::kCreate) == kOk; }

bool CloseFile(HostFile& file) { return file.SendReported(op::kClose) == kOk; }

bool CloseAfterFailure(HostFile& file) { return file.Send(op::kClose) == kOk; }

ErrorCode ReadNext(HostFile& file) {
    ErrorCode error = file.Send(op::kNext);
    if (error != kOk && error != kErrNoRecord) file.Report(op::kNext, error);
    return error;
}

uint32_t CurrentPointer(HostFile& file) {
    // POINTER only reads the driver's state; it has no failure of its own.
    return file.Ask(op::kPointer);
}

std::string EndOfRecord(HostFile& file) { return file.SendWithTexts(op::kSend, {}, {"ENDOFRECORD"}).text; }

int32_t TabSize(HostFile& file) {
    return int32_t(std::atol(file.SendWithTexts(op::kSend, {}, {"TAB"}).text.c_str()));
}

bool CtrlZEndsFile(HostFile& file) { return file.SendWithTexts(op::kSend, {}, {"CTRLZISEOF"}).text == "ON"; }

void MeasureRecords(HostFile& file) {
    // The host's part of the driver's block, which a host may read and set.
    if (auto* block = reinterpret_cast<Drv_FCB*>(file.declaration().block()->driverState))
        block->stateFlags |= kStateBytesIsRecord;
}

uint32_t RecordBytes(HostFile& file) {
    return file.Ask(op::kBytes);  // answered from the driver's state
}
