/*
 * Sends operations to the driver's entry for one declared file and turns the thread's error state
 * into a result per call. Send and SendWithTexts keep the same order: clear the error, remember
 * the mode of an open, call the entry, copy the error, then take any owed text. Report looks at
 * the system reason left by the latest operation, so it has to come before the next one is sent.
 */
#include "asc/host_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "asc/report.h"
#include "asc/operation_names.h"
#include "host/host_api.h"
#include "qk7run/diagnostics.h"

namespace {

// Operations read at most a few argument entries; a list this long keeps a
// missing number from being read beyond its end (it is taken as 0).
constexpr size_t kArgumentEntries = 4;

qk7::FileSpec SpecOf(const FileSetup& setup) {
    qk7::FileSpec fileSpec;
    fileSpec.name = setup.path;
    // The trace log names the file as the user did, not the descriptor or
    // the temporary that the driver opens in its place.
    if (!setup.shownName.empty() && setup.shownName != setup.path) fileSpec.traceName = setup.shownName;
    fileSpec.driverString = setup.driverString;
    fileSpec.owner = setup.owner;
    fileSpec.recordLength = setup.recordLength;
    if (setup.create) fileSpec.attributes |= kDeclCreate;
    if (setup.oem) fileSpec.attributes |= kDeclOem;
    if (!setup.fields.empty()) fileSpec.fields = qk7::TextFields(setup.fields);
    fileSpec.keys = setup.keys;
    return fileSpec;
}

}  // namespace

HostFile::HostFile(const FileSetup& setup, DriverEntry entry)
    : path_(setup.shownName.empty() ? setup.path : setup.shownName),
      openedPath_(setup.path),
      oem_(setup.oem),
      declaration_(SpecOf(setup), entry),
      errors_(qk7::ErrorPlacesOfThisThread()) {}

// Arguments beyond the fourth are dropped here; SendWithTexts passes longer lists whole.
ErrorCode HostFile::Send(int32_t operation, std::initializer_list<uint32_t> arguments, uint32_t* answer) {
    uint32_t entries[kArgumentEntries] = {};
    std::copy_n(arguments.begin(), std::min(arguments.size(), kArgumentEntries), entries);
    ClearError();
    if (operation == op::kOpen) openMode_ = entries[0];
    uint32_t value = declaration_.entry()(operation, declaration_.block(), entries);
    // The host's current error, cleared before the call, so a success that
    // posts nothing reads as 0.
    ErrorCode error = *errors_.code;
    // An owed text left on the stack could be taken by a later pop as its own answer, so it is
    // removed even though nobody reads it.
    if (op::HasFact(operation, op::kOwesText)) (void)qk7::PopResult();  // not wanted here
    if (answer != nullptr) *answer = value;
    return error;
}

uint32_t HostFile::Ask(int32_t operation) {
    uint32_t entries[kArgumentEntries] = {};
    return declaration_.entry()(operation, declaration_.block(), entries);
}

Outcome HostFile::SendWithTexts(int32_t operation, const std::vector<uint32_t>& arguments,
                                const std::vector<std::string>& texts) {
    std::vector<uint32_t> entries = arguments;
    // Short lists are padded with zeros to four entries, which also makes entries[0] valid below
    // when no arguments were given.
    if (entries.size() < kArgumentEntries) entries.resize(kArgumentEntries, 0);
    Outcome outcome;
    ClearError();
    if (operation == op::kOpen) openMode_ = entries[0];
    outcome.answer = declaration_.Send(operation, entries, texts);
    outcome.error = *errors_.code;
    if (op::HasFact(operation, op::kOwesText)) outcome.text = qk7::PopResult();
    return outcome;
}

ErrorCode HostFile::SendReported(int32_t operation, std::initializer_list<uint32_t> arguments, uint32_t* answer) {
    ErrorCode error = Send(operation, arguments, answer);
    if (error != kOk) Report(operation, error);
    return error;
}

void HostFile::Report(int32_t operation, ErrorCode error) const {
    // A system reason, when there is one, wins; the size limit is considered only where the system
    // gave none.
    const std::string limit = qk7::SystemReason().empty() ? LimitReason(error) : std::string();
    if (!limit.empty())
        ReportOperationError(path_, OperationName(operation).c_str(), error, limit);
    else
        ReportOperationError(path_, OperationName(operation).c_str(), error);
}

std::string HostFile::LimitReason(ErrorCode error) const {
    constexpr uint32_t kShareField = 0xF0;
    constexpr uint32_t kDenyNone = 0x40;
    constexpr uint64_t kSharedLimit = uint64_t(1) << 31;
    // The mask isolates the sharing bits: mode 0x42 gives 0x40 and goes on, 0x22 gives 0x20 and
    // returns empty.
    if (error != kErrAccessDenied || (openMode_ & kShareField) != kDenyNone) return "";
    struct stat info {};
    // The size is taken through the opened name, as path_ may be only a display name. 2^31 bytes
    // is the first size that qualifies, and a failed stat gives no explanation.
    if (stat(openedPath_.c_str(), &info) != 0 || uint64_t(info.st_size) < kSharedLimit) return "";
    return "a file shared with other writers (deny none) is read and written unbuffered only below 2 GiB";
}
