// asc check: finds, line by line, what trips up programs that read the file
// (line_findings.h). Exit status 0 when nothing is found, 1 when something
// is, 2 when the file cannot be read.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "asc/check_report.h"
#include "asc/cli_support.h"
#include "asc/code_page_options.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/file_steps.h"
#include "asc/line_findings.h"
#include "asc/reading.h"
#include "asc/report.h"
#include "asc/source_bytes.h"
#include "asc/text_kind.h"
#include "asc/operation_names.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kTrouble = 2;

struct CheckOptions {
    std::string path;
    ReadSettings read;
    bool toOem = false;
    bool json = false;
    CodePageOptions pages;
};

void CountLineEnd(const LineShape& shape, CheckTotals* totals) {
    if (!shape.ended) return;
    if (shape.end == "\r\n") {
        ++totals->crLfLines;
    } else if (shape.end == "\n") {
        ++totals->lfLines;
    } else if (shape.end == "\r") {
        ++totals->crLines;
    } else {
        ++totals->otherLines;
    }
}

// What the file's first bytes say of its kind: a UTF-8 byte-order mark, or
// UTF-16, both reported at line 1.
void FindTextKind(int fd, CheckReport& report) {
    const TextKind kind = SniffTextKind(ReadHead(fd, 512));
    if (kind.utf8Mark) report.Add(Finding{FindingKind::kByteOrderMark, 1, 1, "UTF-8 (EF BB BF)"});
    if (kind.utf16) report.Add(Finding{FindingKind::kUtf16, 1, 1, DescribeUtf16(kind)});
}

// Reads the whole file, handing each finding to report as it is found;
// false after a reported failure.
bool CheckLines(HostFile& file, const SourceFile& source, LineEnd end, const CheckOptions& options,
                CheckReport& report, CheckTotals* totals) {
    if (file.SendReported(op::kSet) != kOk) return false;
    LineMeasurer measurer(file, source.fd(), end);
    FindingRules rules;
    rules.endOfRecord = measurer.endOfRecord();
    rules.eitherLineEnd = measurer.eitherLineEnd();
    rules.recordLength = file.recordLength();
    rules.fromOem = options.read.oem;
    rules.toOem = options.toOem && !options.read.oem;
    totals->endOfRecord = rules.endOfRecord;
    FindTextKind(source.fd(), report);
    // One line's findings at a time: the vector keeps its room, so nothing
    // grows with the file.
    std::vector<Finding> found;
    MeasuredLine last;
    bool any = false;
    uint64_t ended = 0;  // where the last line read ends
    for (;;) {
        // The findings so far go out before asc waits for a stream's writer.
        if (measurer.NextWouldWait()) std::fflush(stdout);
        ErrorCode error = ReadNext(file);
        if (error == kErrNoRecord) break;
        if (error != kOk || !measurer.Measure(&last)) return false;
        any = true;
        ++totals->lines;
        CountLineEnd(last.shape, totals);
        if (rules.eitherLineEnd && rules.firstLineEnd.empty() && last.shape.ended) {
            rules.firstLineEnd = std::string(last.shape.end);
            totals->endOfRecord = rules.firstLineEnd;
        }
        found.clear();
        FindInLine(last, rules, &found);
        ended = uint64_t(last.pointer) - 1 + last.bytes.size();
        // A Ctrl-Z that ends the file ends this line; more lines follow it.
        if (last.shape.ctrlZ && SourceHasByteAt(source.fd(), ended))
            found.push_back(Finding{FindingKind::kCtrlZ, last.number, last.pointer,
                                    "at column " + std::to_string(last.shape.text.size() + 1)});
        for (const Finding& finding : found) report.Add(finding);
    }
    if (!any) return true;
    if (!measurer.EndsWithTheSource()) {
        ReportProblem(source.name() + ": " + kStreamTooLong);
        return false;
    }
    if (const uint64_t hidden = measurer.HiddenBytes(); hidden > 0) {
        // Reading stopped at a Ctrl-Z at the start of a line: fine as the
        // file's last byte, else the bytes behind it are hidden from readers.
        report.Add(Finding{FindingKind::kCtrlZ, last.number + 1, uint32_t(ended + 1),
                           std::to_string(hidden) + " byte(s) behind it are not read"});
    } else if (!last.shape.ended && !last.shape.ctrlZ) {
        report.Add(Finding{FindingKind::kNoEndOfRecord, last.number, last.pointer, ""});
    }
    return true;
}

int RunCheck(const CheckOptions& options) {
    const bool converts = options.read.oem || options.toOem || options.pages.oemPage != 0 || options.pages.ansiPage != 0;
    if (const int status = converts ? UseChosenCodePages(options.pages) : 0; status != 0) return kTrouble;
    auto driver = LoadDriver();
    if (!driver) return kTrouble;
    SourceFile source(options.path);
    if (!source.Prepare()) return kTrouble;
    const LineEnd end = ReadingLineEnd(options.read, source);
    HostFile file(ReadingSetup(options.read, source, end), driver->record()->entry);
    if (!OpenFile(file, source.ReadingMode(0x20))) {
        (void)CloseFile(file);
        return kTrouble;
    }
    // Made once the file is open, so that a file that cannot be read prints
    // nothing on standard output.
    std::unique_ptr<CheckReport> report = options.json
                                              ? MakeJsonReport(stdout, options.path, options.read.recordLength)
                                              : MakeTextReport(stdout, options.path, options.read.recordLength);
    CheckTotals totals;
    bool ok = CheckLines(file, source, end, options, *report, &totals);
    ok = CloseFile(file) && ok;
    // The report is ended either way: JSON stays one whole document.
    const bool found = report->Finish(totals);
    if (!ok) return kTrouble;
    return found ? kFound : kClean;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check", "Find what trips up programs that read FILE, with line numbers: lines longer than the record, "
                 "lone CR or LF and mixed line ends, tabs, trailing blanks, a Ctrl-Z before the end, a last "
                 "line without end of record, bytes the code pages cannot convert, NUL bytes, a byte-order "
                 "mark, UTF-16. Exit status 0: nothing found, 1: something found, 2: FILE cannot be read.");
    command->add_option("FILE", options->path, "the text file to check (- for standard input)")->required();
    AddRecordLengthOption(command, &options->read.recordLength)
        ->description("record length in bytes; a longer line is reported");
    command->add_option("--driver", options->read.driverString, "driver string, e.g. \"/TAB=4\"");
    AddLineEndOption(command, "--eol", &options->read.lineEnd, true,
                     "end of record (default auto: lines end at CR LF or LF; a file whose only line ends are lone CRs "
                     "ends at CR)");
    command->add_flag("--oem", options->read.oem, "the file is in the OEM code page: check its bytes convert to ANSI");
    command->add_flag("--to-oem", options->toOem, "check that the file's bytes convert to the OEM code page");
    AddCodePageOptions(command, &options->pages);
    command->add_flag("--json", options->json, "print the findings as one JSON object, written as they are found");
    command->callback([action, options] { *action = [options] { return RunCheck(*options); }; });
}
