// The line scanner and record reading over arbitrary file bytes, with
// arbitrary record length, end-of-record string, TAB, CTRLZISEOF, buffer
// size and mode. Every record NEXT and GET deliver is checked against the
// reference below, which restates the text format from scratch: the record's
// bytes and the file bytes the line occupies must agree.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "support/text_file_fixture.h"
#include "textio/record_read.h"

namespace {

using testing_support::TempDir;
using testing_support::TextFile;
using testing_support::TextFileOptions;

struct Format {
    std::string bytes;        // the whole file
    uint32_t recordLength;    // L
    std::string endOfRecord;  // E, at least one byte
    int32_t tabSize;          // T
    bool ctrlZEnds;           // CTRLZISEOF on
    uint32_t capacity;        // the buffer: a line needs L + e bytes of it
};

struct Expected {
    ErrorCode code = kOk;
    std::string record;
    uint32_t recordBytes = 0;
};

bool EndsHere(const Format& f, size_t at) {
    return at + f.endOfRecord.size() <= f.bytes.size() &&
           f.bytes.compare(at, f.endOfRecord.size(), f.endOfRecord) == 0;
}

bool IsCtrlZ(const Format& f, size_t at) { return f.ctrlZEnds && f.bytes[at] == '\x1a'; }

// The record at offset as the format defines it.
Expected ReadAt(const Format& f, uint32_t offset) {
    Expected out;
    const size_t size = f.bytes.size();
    const uint32_t L = f.recordLength;
    if (offset >= size) return {kErrNoRecord, "", 0};
    if (uint64_t(L) + f.endOfRecord.size() > f.capacity) return {kErrNoMemory, "", 0};
    if (IsCtrlZ(f, offset)) return {kErrNoRecord, "", 0};
    out.record.assign(L, ' ');
    size_t at = offset;
    uint32_t col = 0;
    bool ended = false;
    while (at - offset < L && col < L && at < size) {
        if (EndsHere(f, at)) {
            at += f.endOfRecord.size();
            ended = true;
            break;
        }
        if (IsCtrlZ(f, at)) break;
        const char c = f.bytes[at++];
        if (c != '\t') {
            out.record[col++] = c;
        } else if (f.tabSize == -100) {
            out.record[col++] = '\t';
        } else if (f.tabSize != 0) {
            const int64_t width = f.tabSize > 0 ? f.tabSize - int64_t(col % uint32_t(f.tabSize)) : -int64_t(f.tabSize);
            for (int64_t i = 0; i < width && col < L; ++i) out.record[col++] = ' ';
        }
    }
    // The rest of a line longer than the record is skipped; a Ctrl-Z that
    // ends the file belongs to the line it ends, the end of the data to none.
    while (!ended && at < size) {
        if (IsCtrlZ(f, at)) {
            ++at;
            break;
        }
        if (EndsHere(f, at)) {
            at += f.endOfRecord.size();
            break;
        }
        ++at;
    }
    out.recordBytes = uint32_t(at - offset);
    return out;
}

const TempDir& Directory() {
    static TempDir dir;
    return dir;
}

void Compare(TextFile& text, const Format& format, ErrorCode code, uint32_t offset) {
    const Expected want = ReadAt(format, offset);
    FUZZ_CHECK(code == want.code);
    FUZZ_CHECK(text.GuardIntact());
    if (code != kOk) return;
    FUZZ_CHECK(text.Record() == want.record);
    FUZZ_CHECK(text.file.recordBytes == want.recordBytes);
    FUZZ_CHECK(text.file.currentOffset == offset);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    Format format;
    format.recordLength = in.Between(1, 300);
    const uint32_t e = in.Between(1, 4);
    for (uint32_t i = 0; i < e; ++i) format.endOfRecord += char(in.Byte());
    static const int32_t kTabs[] = {8, 4, 0, -100, -3, 1};
    const uint8_t tabChoice = in.Byte();
    format.tabSize = tabChoice < 6 ? kTabs[tabChoice] : int32_t(in.Number());
    format.ctrlZEnds = in.Flag();
    const bool buffered = in.Flag();
    format.capacity = in.Flag() ? format.recordLength + e + in.Between(0, 600) : in.Between(1, 1024);
    const uint8_t gets = in.Between(0, 8);
    uint32_t pointers[8];
    for (uint8_t i = 0; i < gets; ++i) pointers[i] = in.Number(2);
    format.bytes = in.Rest();
    if (format.bytes.size() > 8192) format.bytes.resize(8192);

    const std::string name = "scan.txt";
    testing_support::WriteFile(Directory().File(name), format.bytes);
    TextFileOptions options;
    options.buffered = buffered;
    options.recordLength = format.recordLength;
    options.bufferSize = format.capacity;
    TextFile text(Directory(), "", options, name);
    FUZZ_CHECK(text.openError == kOk);
    text.SetEndOfRecord(format.endOfRecord);
    text.file.tabSize = format.tabSize;
    SetFlag(text.file, kCtrlZIsData, !format.ctrlZEnds);

    // NEXT from the first record to the first failure; every record starts
    // where the previous one's bytes end.
    FUZZ_CHECK(text.Run(&OpSet) == kOk);
    uint32_t offset = 0;
    for (size_t records = 0; records <= format.bytes.size() + 1; ++records) {
        const ErrorCode code = text.Run(&OpNext);
        Compare(text, format, code, offset);
        if (code != kOk) {
            FUZZ_CHECK(text.file.nextPointer == offset + 1);  // a failed NEXT stays where it was
            break;
        }
        offset += text.file.recordBytes;
        FUZZ_CHECK(text.file.nextPointer == offset + 1);
    }
    FUZZ_CHECK(text.Run(&OpNext) != kOk);  // the walk ended

    // GET at any pointer reads from that byte to the end of its line.
    for (uint8_t i = 0; i < gets; ++i) {
        const uint32_t pointer = pointers[i] % (format.bytes.size() + 3) + 1;
        Compare(text, format, text.Run(&OpGet, {pointer}), pointer - 1);
    }
    return 0;
}
