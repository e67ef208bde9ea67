// Writes followed by reads: records appended with ADD and ADD_LENGTH and
// rewritten in place with PUT, in buffered (deny-all) and unbuffered
// (deny-none) mode, with any end-of-record string, CLIP on or off and
// CTRLZISEOF on or off. The file must then hold exactly the lines written,
// and NEXT must read each record back as it was written, up to the clipped
// blanks. Record bytes that the format reserves (the bytes of E, a Ctrl-Z
// that ends the file) are replaced before writing: such records are not
// meant to read back as one line.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_support.h"

namespace {

struct Line {
    std::string bytes;  // what the line holds before E
    uint32_t pointer;
};

std::string Clip(const std::string& text) {
    const size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint32_t L = in.Between(1, 200);
    std::string eor;
    const uint32_t e = in.Between(1, 4);
    for (uint32_t i = 0; i < e; ++i) {
        char c = char(in.Byte());
        if (c == ' ' || c == '\x1a') c = '\n';  // blanks pad records; a leading Ctrl-Z would end the file
        eor += c;
    }
    const bool clip = in.Flag();
    const bool ctrlZEnds = in.Flag();
    const bool buffered = in.Flag();
    const bool reopen = in.Flag();
    const uint32_t buffers = in.Between(0, 4);

    std::string driverString = "/ENDOFRECORD=" + std::to_string(e);
    for (char c : eor) driverString += "," + std::to_string(uint8_t(c));
    driverString += clip ? "/CLIP=ON" : "/CLIP=OFF";
    driverString += ctrlZEnds ? "/CTRLZISEOF=ON" : "/CTRLZISEOF=OFF";
    driverString += "/TAB=-100";  // tabs read back as tabs
    if (buffers != 0) driverString += "/FILEBUFFERS=" + std::to_string(buffers);

    char filler = 'a';
    while (eor.find(filler) != std::string::npos) ++filler;
    auto sanitize = [&](std::string text) {
        for (char& c : text)
            if (eor.find(c) != std::string::npos || (ctrlZEnds && c == '\x1a')) c = filler;
        text.resize(L, ' ');
        return text;
    };

    const std::string path = FuzzDirectory().File("written.txt");
    testing_support::WriteFile(path, "");
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = L;
    fileSpec.driverString = driverString;
    qk7::FileDeclaration file(fileSpec, &ASCII);
    const uint32_t mode = buffered ? 0x12 : 0x42;
    FUZZ_CHECK(ErrorOf(file, op::kOpen, {mode}) == 0);

    std::vector<Line> lines;
    uint32_t end = 0;
    for (int step = 0; step < 40 && !in.Empty(); ++step) {
        const uint8_t what = in.Byte() % 4;
        const std::string record = sanitize(in.Text(L));
        if (what == 3 && !lines.empty()) {
            // A rewrite over a line read with GET, of the same length, so the
            // lines behind it stay as they are: PUT where the record gives
            // that length by itself, PUT_LENGTH where it must be told.
            Line& line = lines[in.Between(0, uint32_t(lines.size() - 1))];
            const size_t w = line.bytes.size();
            if (w == 0 && !clip) continue;  // PUT_LENGTH 0 would cut the file
            FUZZ_CHECK(ErrorOf(file, op::kGet, {line.pointer}) == 0);
            std::string replacement(L, ' ');
            if (w != 0) {
                replacement.replace(0, w, record.substr(0, w));
                if (replacement[w - 1] == ' ') replacement[w - 1] = filler;
            }
            file.FillRecord(replacement);
            if (clip || w == L)
                FUZZ_CHECK(ErrorOf(file, op::kPut) == 0);
            else
                FUZZ_CHECK(ErrorOf(file, op::kPutLength, {line.pointer, uint32_t(w)}) == 0);
            line.bytes = replacement.substr(0, w);
            continue;
        }
        file.FillRecord(record);
        std::string written = clip ? Clip(record) : record;
        if (what == 2) {
            const uint32_t length = in.Between(0, L + 8);
            if (length == 0) continue;  // a length of 0 cuts the file: not a record
            FUZZ_CHECK(ErrorOf(file, op::kAddLength, {length}) == 0);
            written = written.substr(0, std::min<size_t>(written.size(), length));
        } else {
            FUZZ_CHECK(ErrorOf(file, op::kAdd) == 0);
        }
        lines.push_back({written, end + 1});
        end += uint32_t(written.size() + e);
    }

    if (reopen) {
        FUZZ_CHECK(ErrorOf(file, op::kClose) == 0);
        FUZZ_CHECK(ErrorOf(file, op::kOpen, {mode}) == 0);
    }
    FUZZ_CHECK(ErrorOf(file, op::kSet) == 0);
    for (const Line& line : lines) {
        FUZZ_CHECK(ErrorOf(file, op::kNext) == 0);
        std::string expected = line.bytes;
        expected.resize(L, ' ');
        FUZZ_CHECK(file.RecordText() == expected);
        FUZZ_CHECK(SendAndDrop(file, op::kPointer) == line.pointer);
    }
    FUZZ_CHECK(ErrorOf(file, op::kNext) == 33);
    FUZZ_CHECK(ErrorOf(file, op::kClose) == 0);

    std::string disk;
    for (const Line& line : lines) disk += line.bytes + eor;
    FUZZ_CHECK(testing_support::ReadFile(path) == disk);
    return 0;
}
