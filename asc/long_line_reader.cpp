/*
 * Keeps one extra FILE open and seeks it to each line asked for. Read declares it anew when there
 * is none or its record is too short, and a failure drops it, so the next Read starts afresh.
 */
#include "asc/long_line_reader.h"

#include "asc/file_steps.h"
#include "asc/operation_names.h"
#include "asc/report.h"

namespace {

// The largest record the runtime declares (its length is a signed 32-bit
// number to the host).
constexpr uint64_t kLargestRecord = 0x7FFFFFFFu;

}  // namespace

LongLineReader::LongLineReader(const FileSetup& setup, DriverEntry entry, uint32_t mode)
    : setup_(setup), entry_(entry), mode_(mode) {}

LongLineReader::~LongLineReader() { Close(); }

void LongLineReader::Close() {
    if (file_) (void)CloseFile(*file_);  // only read: nothing of the command's output depends on it
    file_.reset();
}

bool LongLineReader::Declare(uint64_t length) {
    if (length > kLargestRecord) {
        ReportProblem(setup_.shownName + ": a line of " + std::to_string(length) + " bytes is longer than a record can be");
        return false;
    }
    // Taken before Close drops the old FILE. A record of 3000 grows to 6000 for a line of 3500,
    // but to 9000 for one of 9000; 64 bits keep the doubling from wrapping.
    uint64_t record = file_ ? uint64_t(file_->recordLength()) * 2 : length;
    if (record < length) record = length;
    if (record > kLargestRecord) record = kLargestRecord;
    Close();
    setup_.recordLength = uint32_t(record);
    file_ = std::make_unique<HostFile>(setup_, entry_);
    if (OpenFile(*file_, mode_)) return true;
    // An unopened FILE must not stay, as Read takes a set file_ for an open one.
    file_.reset();
    return false;
}

bool LongLineReader::Read(uint32_t pointer, uint64_t length, std::string_view* record) {
    if ((!file_ || file_->recordLength() < length) && !Declare(length)) return false;
    if (file_->SendReported(op::kSetPointer, {pointer}) != kOk || ReadNext(*file_) != kOk) {
        Close();
        return false;
    }
    *record = std::string_view(file_->record(), size_t(length));
    return true;
}
