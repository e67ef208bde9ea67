// asc copy: reads SRC line by line and writes each line to DST through the
// driver, so line ends and code pages are converted by the driver's own
// options. By default nothing else changes (CopyLines); --records writes
// the driver's record view (CopyRecordView). A copy that loses bytes says so
// and exits 1 unless --allow-loss. The target is replaced whole or not at all
// (target_file.h).

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <algorithm>

#include "asc/cli_support.h"
#include "asc/code_page_options.h"
#include "asc/commands.h"
#include "asc/driver_loader.h"
#include "asc/file_steps.h"
#include "asc/line_batch.h"
#include "asc/line_measurer.h"
#include "asc/line_writer.h"
#include "asc/long_line_reader.h"
#include "asc/progress.h"
#include "asc/reading.h"
#include "asc/report.h"
#include "asc/source_bytes.h"
#include "asc/target_file.h"
#include "asc/text_escape.h"
#include "asc/text_kind.h"
#include "asc/text_recoding.h"
#include "asc/operation_names.h"
#include "qk7run/code_pages.h"
#include "qk7run/diagnostics.h"

namespace {

// Open modes: deny-all and buffered for a target that asc writes alone;
// deny-none and unbuffered, every line at once, beside other writers.
constexpr uint32_t kAloneMode = 0x12;
constexpr uint32_t kSharedMode = 0x42;
constexpr uint32_t kShareField = 0x70;
constexpr uint32_t kDenyNone = 0x40;

struct CopyOptions {
    std::string source;
    std::string target;
    ReadSettings read;
    bool reclenGiven = false;  // --reclen: the source's record is the user's
    std::string toDriver;
    LineEnd toLineEnd = LineEnd::kAuto;  // kAuto: the target's driver string decides
    uint32_t fromMode = 0x20;            // read only, deny write: buffered reading
    uint32_t toMode = kAloneMode;
    bool toModeGiven = false;
    bool shared = false;
    bool toOem = false;
    bool append = false;
    bool exact = false;      // the default, named: excludes --records
    bool records = false;    // the record view: tabs expanded, blanks clipped, lines cut
    bool allowLoss = false;  // a copy that loses bytes still succeeds
    bool force = false;      // copy a source with NUL bytes or in UTF-16 too
    bool strict = false;
    bool quiet = false;
    bool noProgress = false;
    bool inPlace = false;    // convert: the target is the source, replaced by its conversion
    bool keepTimes = false;  // convert --keep-date
    CodePageOptions pages;
    bool toUtf8 = false;
    bool fromUtf8 = false;
};

// Whether the driver writes the target's OEM form: not when asc itself makes
// OEM bytes of UTF-8.
bool TargetIsOem(const CopyOptions& options) { return options.toOem && !options.fromUtf8; }

bool Converts(const CopyOptions& options) {
    return options.read.oem || options.toOem || options.toUtf8 || options.fromUtf8 || options.pages.oemPage != 0 ||
           options.pages.ansiPage != 0;
}

// --to-utf8 reads the source's bytes as they are and makes UTF-8 of them with
// the source's page; --from-utf8 makes the target's page of UTF-8.
TextRecoding CopyRecoding(const CopyOptions& options) {
    if (options.toUtf8)
        return TextRecoding(TextRecoding::Direction::kToUtf8, options.read.oem ? qk7::OemPage() : qk7::AnsiPage());
    if (options.fromUtf8)
        return TextRecoding(TextRecoding::Direction::kFromUtf8, options.toOem ? qk7::OemPage() : qk7::AnsiPage());
    return {};
}

// What a copy changed beyond what was asked: each of these loses bytes.
struct CopyCounts {
    uint64_t records = 0;
    uint64_t cutLines = 0;     // the record view cut them at the record length
    uint64_t unconverted = 0;  // became '?' (in the driver's conversion or asc's recoding)
    uint64_t recodingLost = 0; // of them, in asc's recoding (--to-utf8, --from-utf8)
    uint64_t hidden = 0;       // bytes behind a Ctrl-Z that ended the data
    uint64_t splitLines = 0;   // lines that a Ctrl-Z inside them ended (the Ctrl-Z lost)
    // The driver's count of unconverted bytes before the record in hand was
    // read, and what it counted twice: the record of a line read again whole
    // is converted, and its losses counted, once more.
    uint64_t lostBeforeRecord = 0;
    uint64_t countedTwice = 0;
};

bool SharesWriting(uint32_t mode) { return (mode & kShareField) == kDenyNone; }

// A line by its length: ADD_LENGTH of length bytes with CLIP off, the
// record's blanks already left out by asc, so nothing is scanned back. An
// empty line is an ADD with CLIP on, since ADD_LENGTH of 0 cuts the file
// instead of writing a line. A failure is reported as the ADD it stands for.
ErrorCode AddByLength(HostFile& target, uint32_t length) {
    if (length != 0) {
        const ErrorCode added = target.Send(op::kAddLength, {length});
        if (added != kOk) target.Report(op::kAdd, added);
        return added;
    }
    (void)target.SendWithTexts(op::kSend, {}, {"CLIP=ON"});  // SEND answers 0
    ErrorCode added = target.SendReported(op::kAdd);
    (void)target.SendWithTexts(op::kSend, {}, {"CLIP=OFF"});
    return added;
}

// One ADD of the record buffer as it stands.
bool AddRecord(HostFile& target, bool byLength, uint32_t length) {
    const ErrorCode added = byLength ? AddByLength(target, length) : target.SendReported(op::kAdd);
    return added == kOk;
}

// Writes and empties a batch of the record view's lines (line_batch.h);
// false after reporting a failure.
bool WriteBatch(HostFile& target, LineBatch& batch, bool byLength) {
    if (batch.empty()) return true;
    bool ok = target.SendReported(op::kLock) == kOk;
    for (size_t k = 0; ok && k < batch.size(); ++k) {
        const LineBatch::Line line = batch[k];
        std::memcpy(target.record(), line.bytes.data(), line.bytes.size());
        ok = AddRecord(target, byLength, line.length);
        // Unlocked after a failed ADD too, so that the lock never outlives it.
        if (!ok || k + 1 == batch.size()) ok = target.SendReported(op::kUnlock) == kOk && ok;
    }
    batch.Clear();
    return ok;
}

// Whether the record view's records go as ADD_LENGTH of their text without
// its trailing blanks, with CLIP off: the bytes an ADD under CLIP writes,
// without the driver scanning the blanks of the whole record back. So when
// the target clips and is not OEM (whose form is clipped after conversion);
// CLIP is then switched off. A recoded record always goes by its length, the
// length of the recoded text (*clips tells whether that text is the record
// without its trailing blanks).
bool WritesByLength(HostFile& target, const CopyOptions& options, bool recodes, bool* clips) {
    *clips = false;
    if (TargetIsOem(options)) return false;
    *clips = target.SendWithTexts(op::kSend, {}, {"CLIP"}).text == "ON";
    if (!*clips && !recodes) return false;
    (void)target.SendWithTexts(op::kSend, {}, {"CLIP=OFF"});  // SEND answers 0
    return true;
}

// How a refused source is left, in copy's words or in convert's.
std::string NotTextRefusal(const CopyOptions& options) {
    return options.inPlace ? "not converted (--force converts it)" : "not copied (--force copies it)";
}

// A source that is not text: a NUL byte, as in compressed or binary files
// (and UTF-16, which is found at the start). False after saying so, unless
// --force copies it anyway.
bool IsText(const SourceFile& sourceFile, const MeasuredLine& line, const CopyOptions& options) {
    if (options.force || line.noNul) return true;
    const void* nul = std::memchr(line.bytes.data(), '\0', line.bytes.size());
    if (nul == nullptr) return true;
    ReportProblem(sourceFile.name() + ": line " + std::to_string(line.number) + " holds a NUL byte at column " +
                  std::to_string(static_cast<const char*>(nul) - line.bytes.data() + 1) +
                  ": binary data, not text; " + NotTextRefusal(options));
    return false;
}

// The reading loop both kinds of copy share: SET, then NEXT until 33, each
// line measured and handed to write. False after a reported failure.
// finish writes what write left waiting, failure or not: lines read before
// a failure are written as the lines before them were. handOn passes what
// was written so far to a target that streams, before the copy waits for a
// stream's writer (false after a reported failure).
template <typename WriteLine, typename Finish, typename HandOn>
bool ForEachLine(HostFile& source, const SourceFile& sourceFile, LineEnd end, const CopyOptions& options,
                 CopyCounts* counts, WriteLine write, Finish finish, HandOn handOn) {
    // A stream's size is known only at its end: no progress bar for it.
    const uint64_t sourceSize = sourceFile.streamed() ? 0 : SourceSize(sourceFile.fd());
    ProgressBar progress(options.quiet || options.noProgress ? 0 : sourceSize);
    if (source.SendReported(op::kSet) != kOk) return false;
    LineMeasurer measurer(source, sourceFile.fd(), end);
    if (!options.force) measurer.StopAtNul();  // IsText then looks only at the lines that hold one
    const uint64_t lostBefore = qk7::UnconvertedBytes();
    bool ok = true;
    for (;;) {
        if (measurer.NextWouldWait() && !handOn()) {
            ok = false;
            break;
        }
        counts->lostBeforeRecord = qk7::UnconvertedBytes();
        ErrorCode error = ReadNext(source);
        if (error == kErrNoRecord) break;
        MeasuredLine line;
        if (error != kOk || !measurer.Measure(&line) || !IsText(sourceFile, line, options) || !write(line)) {
            ok = false;
            break;
        }
        // A Ctrl-Z inside the line ended it, and is not copied.
        counts->splitLines += line.shape.ctrlZ && SourceHasByteAt(sourceFile.fd(), line.pointer - 1 + line.bytes.size());
        if (options.strict && (qk7::UnconvertedBytes() != lostBefore || counts->recodingLost != 0)) {
            ReportProblem(sourceFile.name() + ": line " + std::to_string(line.number) +
                          " holds a byte that the code pages cannot convert");
            ok = false;
            break;
        }
        ++counts->records;
        progress.Update(line.pointer, counts->records);
    }
    if (ok && !measurer.EndsWithTheSource()) {
        ReportProblem(sourceFile.name() + ": " + kStreamTooLong);
        ok = false;
    }
    ok = finish() && ok;
    progress.Finish();
    counts->hidden = ok ? measurer.HiddenBytes() : 0;
    counts->cutLines = measurer.cutLines();
    counts->unconverted = qk7::UnconvertedBytes() - lostBefore - counts->countedTwice + counts->recodingLost;
    return ok;
}

// The source's record when lines are copied whole and no --reclen is given:
// asc measures every line itself and reads a longer one again whole
// (LongLineReader), so the record only bounds the bytes that the driver
// blanks behind each line, and converts, before asc takes the line. Most
// text lines fit; a longer one costs a second read.
constexpr uint32_t kLineCopyRecordLength = 256;

// Beside other writers, lines wait in batches of this many lines at most.
constexpr size_t kBatchLines = 1024;

// A byte that the target's code page cannot take is found by its ADD: under
// --strict --to-oem each line is written before the next is read, so the
// error names the line that holds it.
size_t BatchLines(const CopyOptions& options) { return options.strict && TargetIsOem(options) ? 1 : kBatchLines; }

// The default copy: every line's bytes as the driver read them (tabs kept,
// no clipping, the code page converted when asked), each with the target's
// end of record, a last line without one left without. A line longer than
// the record is read again whole (LongLineReader) and written in pieces
// (LineWriter).
bool CopyLines(HostFile& source, const SourceFile& sourceFile, const FileSetup& from, LineEnd end, HostFile& target,
               bool targetStreams, const CopyOptions& options, TextRecoding& recoding, CopyCounts* counts) {
    LongLineReader longLines(from, source.declaration().entry(), options.fromMode);
    LineWriter writer(target, SharesWriting(options.toMode), BatchLines(options), op::kAdd);
    const uint32_t recordLength = source.recordLength();
    const bool ok = ForEachLine(
        source, sourceFile, end, options, counts,
        [&](const MeasuredLine& line) {
            const uint64_t length = line.shape.text.size();  // tabs kept: a character a byte
            std::string_view bytes(source.record(), size_t(std::min<uint64_t>(length, recordLength)));
            if (line.cut) {
                counts->countedTwice += qk7::UnconvertedBytes() - counts->lostBeforeRecord;  // the record's part
                if (!longLines.Read(line.pointer, length, &bytes)) return false;
            }
            if (recoding.active()) bytes = recoding.Apply(bytes, &counts->recodingLost);
            return writer.Write(bytes, line.shape.ended);
        },
        [&] { return writer.Flush(); },
        [&] { return !targetStreams || (writer.Flush() && target.SendReported(op::kFlush) == kOk); });
    counts->cutLines = 0;  // read whole
    return ok;
}

// --records: each record as the driver reads it, written as an ADD writes
// it: tabs expanded, trailing blanks clipped, a line cut at the record
// length. Beside other writers in batches, each inside one LOCK and UNLOCK,
// so that asc waits for another process's hold instead of failing with 5,
// and takes the lock once a batch rather than once a line; the source is read
// outside the lock, so a slow pipe never keeps the other writers waiting.
bool CopyRecordView(HostFile& source, const SourceFile& sourceFile, LineEnd end, HostFile& target, bool targetStreams,
                    const CopyOptions& options, TextRecoding& recoding, CopyCounts* counts) {
    const bool shared = SharesWriting(options.toMode);
    bool clips = false;
    const bool byLength = WritesByLength(target, options, recoding.active(), &clips);
    // A recoded empty line goes as an ADD of the whole record, all blank.
    const std::string blankRecord(recoding.active() ? target.recordLength() : 0, ' ');
    const uint32_t recordLength = source.recordLength();
    LineBatch batch(64 * 1024, BatchLines(options));
    std::string record(recordLength, ' ');  // the line as it goes into the target's record
    return ForEachLine(
        source, sourceFile, end, options, counts,
        [&](const MeasuredLine& line) {
            uint32_t length = recordLength;
            if (byLength && clips) {
                // The driver blanked the record behind the characters of the
                // line; a CR that ended it with the LF lies beyond them.
                std::string_view text(source.record(), size_t(std::min<uint64_t>(line.characters, recordLength)));
                length = uint32_t(TrimTrailingBlanks(text).size());
            }
            // A write by length takes only the record's first length bytes (an
            // empty line goes as an ADD of the whole record, all blank).
            const bool whole = !byLength || length == 0 || TargetIsOem(options);
            std::string_view bytes(source.record(), whole ? recordLength : length);
            if ((whole || !clips) && line.characters < recordLength) {
                // The CR of a CR LF read as either end is blanked.
                record.assign(source.record(), size_t(line.characters));
                record.resize(recordLength, ' ');
                bytes = std::string_view(record).substr(0, bytes.size());
            }
            if (recoding.active()) {
                bytes = recoding.Apply(std::string_view(bytes.data(), length), &counts->recodingLost);
                length = uint32_t(bytes.size());
                if (length == 0) bytes = blankRecord;
            }
            if (shared) {
                batch.Add(bytes, length);
                return !batch.full() || WriteBatch(target, batch, byLength);
            }
            std::memcpy(target.record(), bytes.data(), bytes.size());
            return AddRecord(target, byLength, length);
        },
        [&] { return WriteBatch(target, batch, byLength); },
        [&] {
            return !targetStreams ||
                   (WriteBatch(target, batch, byLength) && target.SendReported(op::kFlush) == kOk);
        });
}

std::string SourceDriverString(const CopyOptions& options, const FileSetup& from) {
    std::string text = from.driverString;
    if (options.records) return text;
    text += "/TAB=-100";  // tabs kept as they are
    // A Ctrl-Z is data, so that a closing one, and anything behind one, is
    // copied too; a driver string that sets CTRLZISEOF keeps its own.
    if (!SetsOption(options.read.driverString, "CTRLZISEOF")) text += "/CTRLZISEOF=OFF";
    return text;
}

// A target that asc writes alone into a new unnamed file goes out in 64 KiB
// writes (FILEBUFFERS counts units of 512 bytes) instead of one a record's
// buffer, unless the user's driver string sets its own.
constexpr const char* kAloneTargetBuffer = "/FILEBUFFERS=128";

std::string TargetDriverString(const CopyOptions& options) {
    std::string text = options.toDriver;
    if (!options.append && !SharesWriting(options.toMode) && !SetsOption(options.toDriver, "FILEBUFFERS"))
        text += kAloneTargetBuffer;
    if (options.toLineEnd != LineEnd::kAuto) text += LineEndOption(options.toLineEnd);
    if (!options.records) text += "/CLIP=OFF";  // trailing blanks stay; lines go by their length
    return text;
}

// Says what a copy lost; answers whether that is a failure of the copy (no
// --allow-loss). The lines are errors then, shown under --quiet too.
bool ReportLoss(const SourceFile& sourceFile, const CopyOptions& options, const CopyCounts& counts) {
    std::vector<std::string> lost;
    if (counts.hidden > 0)
        lost.push_back("a Ctrl-Z ends the data; " + std::to_string(counts.hidden) + " byte(s) behind it were not copied");
    if (counts.splitLines > 0)
        lost.push_back(std::to_string(counts.splitLines) + " line(s) were ended by a Ctrl-Z inside them, which was not copied");
    if (counts.cutLines > 0)
        lost.push_back(std::to_string(counts.cutLines) + " line(s) longer than the record of " +
                       std::to_string(options.read.recordLength) + " bytes were cut");
    if (counts.unconverted > 0 && !options.strict)
        lost.push_back(std::to_string(counts.unconverted) + " byte(s) that the code pages cannot convert became '?'");
    for (const std::string& text : lost) {
        if (options.allowLoss)
            ReportWarning(sourceFile.name(), text);
        else if (options.inPlace)
            ReportProblem(sourceFile.name() + ": " + text + "; left as it was (--allow-loss converts it)");
        else
            ReportProblem(sourceFile.name() + ": " + text + " (--allow-loss accepts this)");
    }
    return !lost.empty() && !options.allowLoss;
}

// UTF-16 is found by the first bytes: a copy would take its two-byte
// characters and line ends apart. False after saying so, unless --force.
bool IsSingleByteText(const SourceFile& sourceFile, const CopyOptions& options) {
    if (options.force || sourceFile.fd() < 0) return true;
    const TextKind kind = SniffTextKind(ReadHead(sourceFile.fd(), 512));
    if (!kind.utf16) return true;
    ReportProblem(sourceFile.name() + ": the file is " + DescribeUtf16(kind) +
                  ", not text of single bytes; " + NotTextRefusal(options));
    return false;
}

int RunCopy(CopyOptions options) {
    if (const int status = Converts(options) ? UseChosenCodePages(options.pages) : 0; status != 0) return status;
    TextRecoding recoding = CopyRecoding(options);
    if (recoding.active()) options.read.oem = false;  // the bytes as they are: recoding converts them
    auto driver = LoadDriver();
    if (!driver) return 1;
    DriverEntry entry = driver->record()->entry;
    if (options.shared && !options.toModeGiven) options.toMode = kSharedMode;

    options.target = CopyTargetName(options.source, options.target);
    SourceFile sourceFile(options.source);
    TargetFile targetFile(options.target, options.append);
    if (!sourceFile.Prepare()) return 1;
    options.fromMode = sourceFile.ReadingMode(options.fromMode);
    struct stat sourceInfo {};
    if (sourceFile.fd() >= 0 && fstat(sourceFile.fd(), &sourceInfo) == 0 && S_ISREG(sourceInfo.st_mode))
        targetFile.SetNewFileMode(unsigned(sourceInfo.st_mode));
    if (options.keepTimes) targetFile.KeepTimes();
    targetFile.Identify();
    if (!options.inPlace && sourceFile.identified() && targetFile.identified() && sourceFile.device() == targetFile.device() &&
        sourceFile.inode() == targetFile.inode()) {
        ReportProblem(options.source + " and " + options.target + " are the same file");
        return 1;
    }
    if (!IsSingleByteText(sourceFile, options) || !targetFile.Prepare()) return 1;

    const LineEnd end = ReadingLineEnd(options.read, sourceFile);
    FileSetup from = ReadingSetup(options.read, sourceFile, end);
    from.driverString = SourceDriverString(options, from);
    if (!options.records && !options.reclenGiven) from.recordLength = kLineCopyRecordLength;
    HostFile source(from, entry);

    FileSetup to;
    to.path = targetFile.driverPath();
    to.shownName = targetFile.name();
    to.recordLength = options.read.recordLength;
    // UTF-8 takes up to three bytes for a character of a page.
    if (options.toUtf8) to.recordLength *= TextRecoding::kMostBytesPerByte;
    to.driverString = TargetDriverString(options);
    to.oem = TargetIsOem(options);
    to.create = targetFile.creates();
    HostFile target(to, entry);

    CopyCounts counts;
    bool ok = OpenFile(source, options.fromMode);
    ok = ok && (!targetFile.creates() || CreateFile(target)) && OpenFile(target, options.toMode);
    if (ok) {
        const bool streams = targetFile.streams();
        ok = options.records ? CopyRecordView(source, sourceFile, end, target, streams, options, recoding, &counts)
                             : CopyLines(source, sourceFile, from, end, target, streams, options, recoding, &counts);
    }
    // FLUSH and CLOSE answer the error of any write that did not reach the file.
    ok = ok && target.SendReported(op::kFlush) == kOk;
    // A failure already told is not told again by the CLOSE that meets it
    // once more (a full disk answers the ADD and then the CLOSE).
    ok = (ok ? CloseFile(target) : CloseAfterFailure(target)) && ok;
    ok = CloseFile(source) && ok;
    sourceFile.Release();
    // In place, the lossy conversion would be the only copy of the file left:
    // unless the loss is accepted, the file stays as it was.
    if (ok && options.inPlace && ReportLoss(sourceFile, options, counts)) return 1;
    ok = ok && targetFile.Commit();
    if (!ok) return 1;
    const bool lossy = !options.inPlace && ReportLoss(sourceFile, options, counts);
    // The count is left out when the target is not a regular file: on standard
    // output, a terminal or a FIFO it would be taken for data, or mixed in it.
    if (!options.quiet && !options.inPlace && targetFile.regularFile())
        std::fprintf(stdout, "%llu record%s copied\n",
                     static_cast<unsigned long long>(counts.records), counts.records == 1 ? "" : "s");
    return lossy ? 1 : 0;
}

// What the code-page options of copy and convert say about the files.
struct ConversionHelp {
    const char* fromOem;
    const char* toOem;
    const char* toUtf8;
    const char* fromUtf8;
};

// The code-page options that copy and convert share: --from-oem, --to-oem,
// --oem-page, --ansi-page, --to-utf8 and --from-utf8.
void AddCodePageConversion(CLI::App* command, CopyOptions* options, const ConversionHelp& help) {
    CLI::Option* fromOem = command->add_flag("--from-oem", options->read.oem, help.fromOem);
    CLI::Option* toOem = command->add_flag("--to-oem", options->toOem, help.toOem);
    AddCodePageOptions(command, &options->pages);
    CLI::Option* toUtf8 = command->add_flag("--to-utf8", options->toUtf8, help.toUtf8);
    command->add_flag("--from-utf8", options->fromUtf8, help.fromUtf8)->excludes(toUtf8)->excludes(fromOem);
    toUtf8->excludes(toOem);
}

}  // namespace

void AddCopyCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<CopyOptions>();
    CLI::App* command = app.add_subcommand(
        "copy", "Copy SRC to DST line by line, converting the line ends (to CR LF unless --to-eol says "
                "otherwise) and, when asked, the code page; nothing else changes (--records writes the driver's "
                "record view instead). A copy that loses bytes exits 1 unless --allow-loss. DST is replaced whole "
                "once every line is written, or left as it was (--append adds to it instead); a new DST gets the "
                "permissions of SRC; a directory as DST takes the copy under SRC's name. - is standard input or "
                "output.");
    command->add_option("SRC", options->source, "the text file to read (- for standard input)")->required();
    command->add_option("DST", options->target, "the text file to write (- for standard output)")->required();
    AddRecordLengthOption(command, &options->read.recordLength)
        ->description("record length in bytes; --records cuts a longer line to it")
        ->each([options](const std::string&) { options->reclenGiven = true; });
    command->add_option("--from-driver", options->read.driverString, "driver string of SRC");
    command->add_option("--to-driver", options->toDriver, "driver string of DST, e.g. \"/TAB=4\"");
    AddLineEndOption(command, "--eol", &options->read.lineEnd, true,
                     "end of record of SRC (default auto: lines end at CR LF or LF; a file whose only line "
                     "ends are lone CRs ends at CR)");
    AddLineEndOption(command, "--to-eol", &options->toLineEnd, false,
                     "end of record of DST (default crlf, unless --to-driver sets one)");
    AddNumberOption(command, "--from-mode", &options->fromMode, "open mode of SRC (default 0x20)");
    AddNumberOption(command, "--to-mode", &options->toMode,
                    "open mode of DST (default 0x12: buffered, deny all; 0x42 with --shared)")
        ->each([options](const std::string&) { options->toModeGiven = true; });
    command->add_flag("--shared", options->shared,
                      "write DST beside other writers (mode 0x42), each line inside the region lock");
    AddCodePageConversion(command, options.get(),
                          {"SRC is in the OEM code page", "write DST in the OEM code page",
                           "write DST in UTF-8, from SRC's ANSI code page (its OEM page with --from-oem)",
                           "SRC is in UTF-8: write DST in the ANSI code page (the OEM page with --to-oem)"});
    command->add_flag("--append", options->append, "append to an existing DST, in place");
    CLI::Option* records = command->add_flag(
        "--records", options->records,
        "write each record as the driver reads it: tabs expanded, trailing blanks dropped, a line longer "
        "than --reclen cut (a cut line is a loss)");
    command->add_flag("--exact", options->exact, "the default: only the line ends (and the code page, when asked) change")
        ->excludes(records);
    command->add_flag("--allow-loss", options->allowLoss,
                      "a copy that loses bytes (cut lines, bytes the code pages cannot convert, bytes behind a "
                      "Ctrl-Z) exits 0 and only warns");
    command->add_flag("--force", options->force, "copy a source with NUL bytes or in UTF-16 too");
    command->add_flag("--strict", options->strict, "a byte that the code pages cannot convert is an error");
    command->add_flag("-q,--quiet", options->quiet, "no count, no progress bar, no warnings");
    command->add_flag("--no-progress", options->noProgress, "no progress bar");
    command->callback([action, options] {
        SilenceWarnings(options->quiet);
        *action = [options] { return RunCopy(*options); };
    });
}

namespace {

struct ConvertOptions {
    std::vector<std::string> files;
    CopyOptions conversion;  // what copy would do with each file
};

// Each file is copied onto itself through the same path as copy: read by the
// driver, written to a new file beside it that replaces it whole when every
// record is written. A file that cannot be converted keeps its bytes and
// gets one message; the others are converted all the same.
int RunConvert(const ConvertOptions& options) {
    bool allConverted = true;
    for (const std::string& file : options.files) {
        struct stat info {};
        if (file == "-" || (stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode))) {
            ReportProblem(file + ": not a regular file, so not converted in place (asc copy converts it to another file)");
            allConverted = false;
            continue;
        }
        CopyOptions one = options.conversion;
        one.source = file;
        one.target = file;
        one.inPlace = true;
        if (RunCopy(one) != 0) allConverted = false;
    }
    return allConverted ? 0 : 1;
}

}  // namespace

void AddConvertCommand(CLI::App& app, CommandAction* action) {
    auto options = std::make_shared<ConvertOptions>();
    CopyOptions& conversion = options->conversion;
    CLI::App* command = app.add_subcommand(
        "convert", "Convert each FILE in place: its line ends (to CR LF unless --to-eol says otherwise) and, when "
                   "asked, its code page, as copy converts. Each file is replaced whole by its converted copy, "
                   "keeping its permissions, owner, group and extended attributes; a symbolic link stays and the "
                   "file it names is converted. A file that cannot be converted is left as it was, with a message, "
                   "and the others are converted; the exit status is then 1.");
    command->add_option("FILE", options->files, "the text files to convert")->required();
    AddLineEndOption(command, "--to-eol", &conversion.toLineEnd, false, "line ends to write (default crlf)");
    AddLineEndOption(command, "--eol", &conversion.read.lineEnd, true,
                     "line ends to read (default auto: found in each file)");
    AddRecordLengthOption(command, &conversion.read.recordLength)
        ->description("record length in bytes; a longer line is still converted whole")
        ->each([options](const std::string&) { options->conversion.reclenGiven = true; });
    AddCodePageConversion(command, &conversion,
                          {"the files are in the OEM code page: convert to ANSI", "convert the files to the OEM code page",
                           "write the files in UTF-8, from their ANSI code page (their OEM page with --from-oem)",
                           "the files are in UTF-8: write them in the ANSI code page (the OEM page with --to-oem)"});
    command->add_flag("--allow-loss", conversion.allowLoss,
                      "replace a file even when bytes that the code pages cannot convert become '?' (without it "
                      "such a file is left as it was)");
    command->add_flag("-k,--keep-date", conversion.keepTimes, "keep each file's modification and access times");
    command->add_flag("--force", conversion.force, "convert a file with NUL bytes or in UTF-16 too");
    command->add_flag("-q,--quiet", conversion.quiet, "no progress bar, no warnings");
    command->add_flag("--no-progress", conversion.noProgress, "no progress bar");
    command->callback([action, options] {
        SilenceWarnings(options->conversion.quiet);
        *action = [options] { return RunConvert(*options); };
    });
}
