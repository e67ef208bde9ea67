// asc check: finds, line by line, what trips up programs that read the file
// (line_findings.h). Exit status 0 when nothing is found, 1 when something
// is, 2 when the file cannot be read.
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "asc/cli_support.h"
#include "asc/code_page_options.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/file_steps.h"
#include "asc/line_findings.h"
#include "asc/reading.h"
#include "asc/report.h"
#include "asc/operations.h"

namespace {

constexpr int kClean = 0;
constexpr int kFound = 1;
constexpr int kTrouble = 2;
// Text output names this many lines of each kind, then counts the rest.
constexpr uint64_t kShownPerKind = 10;

struct CheckOptions {
    std::string path;
    ReadSettings read;
    bool toOem = false;
    bool json = false;
    CodePageOptions pages;
};

struct CheckResult {
    uint64_t lines = 0;
    std::string endOfRecord;
    std::vector<Finding> findings;
};

std::string LineEndWord(const std::string& bytes) {
    if (bytes == "\r\n") return "crlf";
    if (bytes == "\n") return "lf";
    if (bytes == "\r") return "cr";
    std::string codes;
    for (unsigned char c : bytes) codes += (codes.empty() ? "" : ",") + std::to_string(c);
    return codes;
}

// Reads the whole file; false after a reported failure.
bool CheckLines(HostFile& file, const SourceFile& source, const CheckOptions& options, CheckResult* result) {
    if (file.SendReported(op::kSet) != kOk) return false;
    LineMeasurer measurer(file, source.fd());
    FindingRules rules;
    rules.endOfRecord = measurer.endOfRecord();
    rules.recordLength = file.recordLength();
    rules.fromOem = options.read.oem;
    rules.toOem = options.toOem && !options.read.oem;
    result->endOfRecord = rules.endOfRecord;
    struct stat info {};
    const uint64_t size = fstat(source.fd(), &info) == 0 ? uint64_t(info.st_size) : 0;
    MeasuredLine last;
    bool any = false;
    uint64_t end = 0;  // where the last line read ends
    for (;;) {
        ErrorCode error = ReadNext(file);
        if (error == kErrNoRecord) break;
        if (error != kOk || !measurer.Measure(&last)) return false;
        any = true;
        ++result->lines;
        FindInLine(last, rules, &result->findings);
        end = uint64_t(last.pointer) - 1 + last.bytes.size();
        // A Ctrl-Z that ends the file ends this line; more lines follow it.
        if (last.shape.ctrlZ && end < size)
            result->findings.push_back(Finding{FindingKind::kCtrlZ, last.number, last.pointer,
                                               "at column " + std::to_string(last.shape.text.size() + 1)});
    }
    if (!any) return true;
    if (end < size) {
        // Reading stopped at a Ctrl-Z at the start of a line: fine as the
        // file's last byte, else the bytes behind it are hidden from readers.
        if (size - end > 1)
            result->findings.push_back(Finding{FindingKind::kCtrlZ, last.number + 1, uint32_t(end + 1),
                                               std::to_string(size - end - 1) + " byte(s) behind it are not read"});
    } else if (!last.shape.ended && !last.shape.ctrlZ) {
        result->findings.push_back(Finding{FindingKind::kNoEndOfRecord, last.number, last.pointer, ""});
    }
    return true;
}

void PrintText(const CheckOptions& options, const CheckResult& result) {
    std::array<uint64_t, kFindingKinds> counts{};
    for (const Finding& finding : result.findings) {
        uint64_t& count = counts[size_t(finding.kind)];
        if (++count > kShownPerKind) continue;
        std::printf("%s:%llu: %s%s%s\n", options.path.c_str(), static_cast<unsigned long long>(finding.line),
                    FindingText(finding.kind), finding.detail.empty() ? "" : ": ", finding.detail.c_str());
    }
    for (int kind = 0; kind < kFindingKinds; ++kind) {
        if (counts[size_t(kind)] > kShownPerKind)
            std::printf("%s: ... %llu more line(s) with: %s\n", options.path.c_str(),
                        static_cast<unsigned long long>(counts[size_t(kind)] - kShownPerKind),
                        FindingText(FindingKind(kind)));
    }
    std::string summary;
    for (int kind = 0; kind < kFindingKinds; ++kind) {
        if (counts[size_t(kind)] == 0) continue;
        summary += (summary.empty() ? "" : ", ") + std::to_string(counts[size_t(kind)]) + " " +
                   FindingName(FindingKind(kind));
    }
    std::printf("%s: %llu line(s), end of record %s, record %u: %s\n", options.path.c_str(),
                static_cast<unsigned long long>(result.lines), LineEndWord(result.endOfRecord).c_str(),
                unsigned(options.read.recordLength), summary.empty() ? "nothing found" : summary.c_str());
}

void PrintJson(const CheckOptions& options, const CheckResult& result) {
    nlohmann::ordered_json out;
    out["file"] = options.path;
    out["lines"] = result.lines;
    out["endOfRecord"] = LineEndWord(result.endOfRecord);
    out["recordLength"] = options.read.recordLength;
    nlohmann::ordered_json counts = nlohmann::ordered_json::object();
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const Finding& finding : result.findings) {
        const char* name = FindingName(finding.kind);
        counts[name] = counts.value(name, 0) + 1;
        nlohmann::ordered_json item;
        item["line"] = finding.line;
        item["pointer"] = finding.pointer;
        item["kind"] = name;
        if (!finding.detail.empty()) item["detail"] = finding.detail;
        findings.push_back(std::move(item));
    }
    out["counts"] = std::move(counts);
    out["findings"] = std::move(findings);
    // Invalid UTF-8 in a name is replaced rather than thrown over.
    std::printf("%s\n", out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

int RunCheck(const CheckOptions& options) {
    const bool converts = options.read.oem || options.toOem || options.pages.oemPage != 0 || options.pages.ansiPage != 0;
    if (const int status = converts ? UseChosenCodePages(options.pages) : 0; status != 0) return kTrouble;
    auto driver = LoadDriver();
    if (!driver) return kTrouble;
    SourceFile source(options.path);
    if (!source.Prepare()) return kTrouble;
    HostFile file(ReadingSetup(options.read, source), driver->record()->entry);
    CheckResult result;
    bool ok = OpenFile(file, 0x20) && CheckLines(file, source, options, &result);
    ok = CloseFile(file) && ok;
    if (!ok) return kTrouble;
    if (options.json)
        PrintJson(options, result);
    else
        PrintText(options, result);
    return result.findings.empty() ? kClean : kFound;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check", "Find what trips up programs that read FILE, with line numbers: lines longer than the record, "
                 "lone CR or LF and mixed line ends, tabs, trailing blanks, a Ctrl-Z before the end, a last "
                 "line without end of record, bytes the code pages cannot convert. Exit status 0: nothing "
                 "found, 1: something found, 2: FILE cannot be read.");
    command->add_option("FILE", options->path, "the text file to check (- for standard input)")->required();
    AddRecordLengthOption(command, &options->read.recordLength);
    command->add_option("--driver", options->read.driverString, "driver string, e.g. \"/TAB=4\"");
    AddLineEndOption(command, "--eol", &options->read.lineEnd, true,
                     "end of record (default auto: found at the start of the file)");
    command->add_flag("--oem", options->read.oem, "the file is in the OEM code page: check its bytes convert to ANSI");
    command->add_flag("--to-oem", options->toOem, "check that the file's bytes convert to the OEM code page");
    AddCodePageOptions(command, &options->pages);
    command->add_flag("--json", options->json, "print the findings as one JSON object");
    command->callback([action, options] { *action = [options] { return RunCheck(*options); }; });
}
