// asc copy: reads SRC record by record and ADDs each record to DST, so line
// ends, tabs and code pages are converted by the driver's own options.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "asc/cli_support.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/file_steps.h"
#include "asc/progress.h"
#include "asc/report.h"
#include "driver/operation_table.h"

namespace {

struct CopyOptions {
    std::string source;
    std::string target;
    uint32_t recordLength = kDefaultRecordLength;
    std::string fromDriver;
    std::string toDriver;
    uint32_t fromMode = 0x20;  // read only, deny write: buffered reading
    uint32_t toMode = 0x42;    // read/write, deny none: every line written at once
    bool fromOem = false;
    bool toOem = false;
    bool append = false;
};

// Counts the source lines that did not fit the record.
//
// The source is read with a record longer than the target's by a guard zone
// (the record length again, at least kMinGuard bytes), and a line counts as
// cut when either
//  - the guard zone holds something other than blanks (the line, as the
//    driver expanded it, went on past the record), or
//  - the line's bytes in the file, less the end of record, exceed the record
//    (its pointer distance to the next line, or to the end of the file for
//    the last one).
// The second test catches long lines whose guard zone happens to be blank;
// the first catches lines that only tab expansion made too long. Trailing
// blanks past the record count as cut characters too. Not caught: a line
// whose tabs push text past the guard zone while the zone itself is blank.
// The last line measures from the file's size, so a closing Ctrl-Z can make
// a line of exactly one byte over the record count, and a last line without
// an end of record is judged by the guard zone alone within the length of
// the end of record.
class LongLineCounter {
public:
    LongLineCounter(uint32_t recordLength, uint32_t endOfRecordLength)
        : recordLength_(recordLength), endOfRecordLength_(endOfRecordLength) {}

    // After each record read: its pointer and whether the guard zone is used.
    void Record(uint32_t pointer, bool guardUsed) {
        if (havePrevious_) Judge(uint64_t(pointer) - previousPointer_);
        havePrevious_ = true;
        previousPointer_ = pointer;
        previousGuardUsed_ = guardUsed;
    }
    // At the end of the data, with the file's size.
    void Finish(uint64_t fileSize) {
        if (havePrevious_ && fileSize >= previousPointer_ - 1) Judge(fileSize - (previousPointer_ - 1));
        havePrevious_ = false;
    }
    uint64_t cutLines() const { return cutLines_; }

private:
    void Judge(uint64_t lineBytes) {
        bool tooLong = lineBytes > endOfRecordLength_ && lineBytes - endOfRecordLength_ > recordLength_;
        if (tooLong || previousGuardUsed_) ++cutLines_;
    }

    uint32_t recordLength_;
    uint32_t endOfRecordLength_;
    bool havePrevious_ = false;
    uint32_t previousPointer_ = 0;
    bool previousGuardUsed_ = false;
    uint64_t cutLines_ = 0;
};

constexpr uint32_t kMinGuard = 256;

uint32_t GuardLength(uint32_t recordLength) { return recordLength > kMinGuard ? recordLength : kMinGuard; }

bool GuardUsed(const char* guard, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (guard[i] != ' ') return true;
    return false;
}

struct CopyCounts {
    uint64_t records = 0;
    uint64_t cutLines = 0;
};

// The copy loop: SET on the source, then NEXT and ADD until 33.
bool CopyRecords(HostFile& source, HostFile& target, uint32_t recordLength, CopyCounts* counts) {
    uint64_t sourceSize = 0;
    if (!DriverFileSize(source, &sourceSize)) return false;
    LongLineCounter longLines(recordLength, uint32_t(EndOfRecord(source).size()));
    ProgressBar progress(sourceSize);
    if (source.SendReported(op::kSet) != kOk) return false;
    bool ok = true;
    for (;;) {
        ErrorCode error = ReadNext(source);
        if (error == kErrNoRecord) break;
        if (error != kOk) {
            ok = false;
            break;
        }
        uint32_t pointer = CurrentPointer(source);
        longLines.Record(pointer, GuardUsed(source.record() + recordLength, GuardLength(recordLength)));
        std::memcpy(target.record(), source.record(), recordLength);
        if (target.SendReported(op::kAdd) != kOk) {
            ok = false;
            break;
        }
        ++counts->records;
        progress.Update(pointer, counts->records);
    }
    progress.Finish();
    if (ok) longLines.Finish(sourceSize);
    counts->cutLines = longLines.cutLines();
    return ok;
}

int RunCopy(const CopyOptions& options) {
    auto driver = LoadDriver();
    if (!driver) return 1;
    DriverEntry entry = driver->record()->entry;

    FileSetup from;
    from.path = options.source;
    from.recordLength = options.recordLength + GuardLength(options.recordLength);
    from.driverString = options.fromDriver;
    from.oem = options.fromOem;
    HostFile source(from, entry);

    FileSetup to;
    to.path = options.target;
    to.recordLength = options.recordLength;
    to.driverString = options.toDriver;
    to.oem = options.toOem;
    to.create = !options.append;
    HostFile target(to, entry);

    CopyCounts counts;
    bool ok = OpenFile(source, options.fromMode);
    ok = ok && (options.append || CreateFile(target)) && OpenFile(target, options.toMode);
    ok = ok && CopyRecords(source, target, options.recordLength, &counts);
    // FLUSH and CLOSE answer the error of any write that did not reach the file.
    ok = ok && target.SendReported(op::kFlush) == kOk;
    ok = CloseFile(target) && ok;
    ok = CloseFile(source) && ok;

    if (counts.cutLines > 0)
        std::fprintf(stderr, "asc: %s: warning: %llu line(s) longer than the record of %u bytes were cut\n",
                     options.source.c_str(), static_cast<unsigned long long>(counts.cutLines),
                     unsigned(options.recordLength));
    if (!ok) return 1;
    std::printf("%llu records copied\n", static_cast<unsigned long long>(counts.records));
    return 0;
}

}  // namespace

void AddCopyCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<CopyOptions>();
    CLI::App* command = app.add_subcommand(
        "copy", "Read SRC as cat does and ADD each record to DST (created first unless --append); "
                "line ends, tabs and code pages are converted by the two driver strings and OEM flags.");
    command->add_option("SRC", options->source, "the text file to read")->required();
    command->add_option("DST", options->target, "the text file to write")->required();
    AddRecordLengthOption(command, &options->recordLength);
    command->add_option("--from-driver", options->fromDriver, "driver string of SRC");
    command->add_option("--to-driver", options->toDriver, "driver string of DST, e.g. \"/ENDOFRECORD=1,10\"");
    AddNumberOption(command, "--from-mode", &options->fromMode, "open mode of SRC (default 0x20)");
    AddNumberOption(command, "--to-mode", &options->toMode, "open mode of DST (default 0x42: shared, unbuffered)");
    command->add_flag("--from-oem", options->fromOem, "SRC is in the OEM code page");
    command->add_flag("--to-oem", options->toOem, "write DST in the OEM code page");
    command->add_flag("--append", options->append, "append to an existing DST instead of creating it");
    command->callback([action, options] { *action = [options] { return RunCopy(*options); }; });
}
