// asc cat: every record of a text file on standard output, one line each.

#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "asc/cli_support.h"
#include "asc/code_page_options.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/file_steps.h"
#include "asc/line_measurer.h"
#include "asc/line_output.h"
#include "asc/long_line_reader.h"
#include "asc/reading.h"
#include "asc/report.h"
#include "asc/source_bytes.h"
#include "asc/text_escape.h"
#include "asc/text_recoding.h"
#include "asc/operation_names.h"
#include "qk7run/code_pages.h"
#include "qk7run/diagnostics.h"

namespace {

struct CatOptions {
    std::vector<std::string> paths;  // read in turn; none: standard input
    std::string path;                // the one being read
    ReadSettings read;
    uint32_t mode = 0x20;  // read only, deny write: buffered reading
    bool pointers = false;
    bool raw = false;
    uint32_t from = 0;     // 0: from the start (SET); else SET_POINTER
    uint64_t count = 0;    // 0: to the end
    bool countGiven = false;
    bool strict = false;
    bool quiet = false;
    CodePageOptions pages;
    bool toUtf8 = false;
    bool reclenGiven = false;  // lines longer than --reclen are cut; without it none is
};

struct CatCounts {
    uint64_t cutLines = 0;
    uint64_t unconverted = 0;
    uint64_t hidden = 0;  // bytes behind a Ctrl-Z that ended the data
};

// Reads until the end of the data or the count; false after a reported failure.
bool WriteRecords(HostFile& file, const SourceFile& source, const FileSetup& setup, LineEnd end,
                  const CatOptions& options, TextRecoding& recoding, CatCounts* counts) {
    ErrorCode positioned = options.from == 0 ? file.SendReported(op::kSet)
                                             : file.SendReported(op::kSetPointer, {options.from});
    if (positioned != kOk) return false;
    LineMeasurer measurer(file, source.fd(), end);
    // Without --reclen a line is printed whole, however long: the lines the
    // usual record cut are read again with a record of their own.
    LongLineReader longLines(setup, file.declaration().entry(), options.mode);
    std::string whole;  // the whole record (--raw) of a line read as ending at CR LF or LF
    LineOutput out(stdout);
    const uint64_t lostBefore = qk7::UnconvertedBytes();
    uint64_t recodingLost = 0;  // the '?' that recoding made
    // A line read again whole is converted, and its losses counted, once
    // more: its first record's count is taken back.
    uint64_t countedTwice = 0;
    bool ok = true;
    for (uint64_t written = 0; !options.countGiven || written < options.count; ++written) {
        // The lines of a stream go out before asc waits for the next.
        if (source.fd() >= 0 && measurer.NextWouldWait()) {
            out.Flush();
            std::fflush(stdout);
        }
        const uint64_t lostBeforeRecord = qk7::UnconvertedBytes();
        ErrorCode error = ReadNext(file);
        if (error == kErrNoRecord && written == 0 && options.from != 0) {
            // Nothing at the pointer: past the end, a mistake to say, not an
            // empty answer.
            const uint64_t size = SourceSize(source.fd());
            if (source.fd() >= 0 && uint64_t(options.from) > size) {
                ReportProblem(source.name() + ": --from " + std::to_string(options.from) +
                              " is past the end of the file (" + std::to_string(size) + " bytes)");
                ok = false;
                break;
            }
        }
        if (error == kErrNoRecord) {
            if ((options.from == 0 || written > 0) && source.fd() >= 0 && !measurer.EndsWithTheSource()) {
                out.Flush();
                ReportProblem(source.name() + ": " + kStreamTooLong);
                ok = false;
                break;
            }
            if (options.from == 0 && source.fd() >= 0) counts->hidden = measurer.HiddenBytes();
            break;
        }
        if (error != kOk) {
            ok = false;
            break;
        }
        MeasuredLine line;
        const bool measured = source.fd() >= 0;
        if (measured && !measurer.Measure(&line)) {
            ok = false;
            break;
        }
        std::string_view record(file.record(), file.recordLength());
        if (measured && line.cut && !options.reclenGiven) {
            countedTwice += qk7::UnconvertedBytes() - lostBeforeRecord;
            if (!longLines.Read(line.pointer, line.width, &record)) {
                ok = false;
                break;
            }
        }
        // The driver blanks the record behind the characters it made of the
        // line: the trim starts there instead of at the record's end. A CR
        // that ended the line with its LF lies just behind them; the whole
        // record (--raw) shows a blank in its place.
        if (measured && line.characters < record.size()) {
            if (!options.raw) {
                record = record.substr(0, size_t(line.characters));
            } else if (line.shape.end == "\r\n" && measurer.eitherLineEnd()) {
                whole.assign(record);
                whole[size_t(line.characters)] = ' ';
                record = whole;
            }
        }
        // Most lines end in a character: nothing to trim.
        if (!options.raw && !record.empty() && record.back() == ' ') record = TrimTrailingBlanks(record);
        record = recoding.Apply(record, &recodingLost);
        if (options.strict && (qk7::UnconvertedBytes() != lostBefore || recodingLost != 0)) {
            out.Flush();  // the records before it, then the message
            ReportProblem(options.path + ": record " + std::to_string(written + 1) +
                          " holds a byte that the code pages cannot convert");
            ok = false;
            break;
        }
        if (options.pointers) {
            out.PutNumber(measured ? line.pointer : CurrentPointer(file));
            out.Put("\t");
        }
        out.PutLine(record);
    }
    out.Flush();
    counts->unconverted = qk7::UnconvertedBytes() - lostBefore - countedTwice + recodingLost;
    counts->cutLines = measurer.cutLines();
    return ok;
}

// The records are printed in UTF-8 when asked, or when a code page is in
// play and the terminal shows UTF-8 (a page's bytes would show as other
// letters there). The driver then reads the bytes as they are and the
// file's own page makes them UTF-8.
TextRecoding OutputRecoding(const CatOptions& options) {
    const bool pageInPlay = options.read.oem || options.pages.ansiPage != 0;
    if (!options.toUtf8 && !(pageInPlay && StandardOutputShowsUtf8())) return {};
    return TextRecoding(TextRecoding::Direction::kToUtf8, options.read.oem ? qk7::OemPage() : qk7::AnsiPage());
}

int RunCat(CatOptions options) {
    const bool converts = options.read.oem || options.toUtf8 || options.pages.oemPage != 0 || options.pages.ansiPage != 0;
    if (const int status = converts ? UseChosenCodePages(options.pages) : 0; status != 0) return status;
    TextRecoding recoding = converts ? OutputRecoding(options) : TextRecoding();
    if (recoding.active()) options.read.oem = false;
    auto driver = LoadDriver();
    if (!driver) return 1;
    SourceFile source(options.path);
    if (!source.Prepare()) return 1;
    options.mode = source.ReadingMode(options.mode);
    const LineEnd end = ReadingLineEnd(options.read, source);
    const FileSetup setup = ReadingSetup(options.read, source, end);
    HostFile file(setup, driver->record()->entry);
    CatCounts counts;
    bool ok = OpenFile(file, options.mode) && WriteRecords(file, source, setup, end, options, recoding, &counts);
    ok = CloseFile(file) && ok;
    if (counts.hidden > 0)
        ReportWarning(source.name(), "a Ctrl-Z ends the data; " + std::to_string(counts.hidden) +
                                         " byte(s) behind it were not read");
    if (counts.cutLines > 0 && options.reclenGiven)
        ReportWarning(source.name(), std::to_string(counts.cutLines) + " line(s) longer than the record of " +
                                         std::to_string(file.recordLength()) + " bytes were cut");
    if (counts.unconverted > 0 && !options.strict)
        ReportWarning(source.name(), std::to_string(counts.unconverted) +
                                         " byte(s) that the code pages cannot convert became '?'");
    return ok ? 0 : 1;
}

}  // namespace

void AddCatCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<CatOptions>();
    CLI::App* command = app.add_subcommand(
        "cat", "Print the lines of each FILE in turn, trailing blanks removed and tabs expanded "
               "(--raw: the whole record), each line whole however long (--reclen cuts). Without FILE, or "
               "with -, standard input is read.");
    command->add_option("FILE", options->paths, "the text files to read, in turn (none or -: standard input)");
    AddRecordLengthOption(command, &options->read.recordLength)
        ->each([options](const std::string&) { options->reclenGiven = true; });
    command->add_option("--driver", options->read.driverString,
                        "driver string, e.g. \"/TAB=4\"");
    AddLineEndOption(command, "--eol", &options->read.lineEnd, true,
                     "end of record (default auto: found at the start of the file)");
    AddNumberOption(command, "--mode", &options->mode, "open mode (default 0x20: read, deny write)");
    command->add_flag("--oem", options->read.oem,
                      "the file is in the OEM code page: convert to ANSI (to UTF-8 on a UTF-8 terminal)");
    AddCodePageOptions(command, &options->pages);
    command->add_flag("--to-utf8", options->toUtf8,
                      "write the records in UTF-8, from the ANSI code page (from the OEM page with --oem)");
    command->add_flag("--pointers", options->pointers, "put each record's POINTER and a tab before it");
    command->add_flag("--raw", options->raw, "write the whole record, trailing blanks included");
    AddNumberOption(command, "--from", &options->from, "start at the line that begins at this POINTER (SET_POINTER)");
    command->add_option("--count", options->count, "write at most N records")->type_name("N")->each([options](const std::string&) {
        options->countGiven = true;
    });
    command->add_flag("--strict", options->strict, "a byte that the code pages cannot convert is an error");
    command->add_flag("-q,--quiet", options->quiet, "no warnings (of cut lines, of bytes the code pages cannot convert)");
    command->callback([action, options] {
        SilenceWarnings(options->quiet);
        *action = [options] {
            // Each file is read as if alone; one that fails does not stop
            // the others, and the status is the worst.
            const std::vector<std::string> paths = options->paths.empty() ? std::vector<std::string>{"-"} : options->paths;
            int status = 0;
            for (const std::string& path : paths) {
                CatOptions one = *options;
                one.path = path;
                status = std::max(status, RunCat(one));
            }
            return status;
        };
    });
}
