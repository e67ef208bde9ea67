// Position strings of any length through RESET and REGET. A string's first
// four bytes (those it has; missing ones count as zero) are the pointer:
// RESET makes NEXT read the record there (pointer 0 reads from the start),
// and the position string of a record given to REGET reads that record again.
#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "fuzz_support.h"

namespace {

uint32_t PointerOf(const std::string& text) {
    uint32_t pointer = 0;
    for (size_t i = 0; i < text.size() && i < 4; ++i) pointer |= uint32_t(uint8_t(text[i])) << (8 * i);
    return pointer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string path = FuzzDirectory().File("positions.txt");
    testing_support::WriteFile(path, "one\r\ntwo two\r\n\r\nthree\tthree\r\nfour\x1a" "five\r\n");
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = in.Between(1, 40);
    qk7::FileDeclaration file(fileSpec, &ASCII);
    const uint32_t mode = in.Flag() ? 0x12 : 0x42;
    FUZZ_CHECK(ErrorOf(file, op::kOpen, {mode}) == 0);
    for (int step = 0; step < 16 && !in.Empty(); ++step) {
        const bool reset = in.Flag();
        std::string position = in.Text();
        if (in.Flag() && position.size() >= 1) position[0] = char(position[0] % 48);  // mostly inside the file
        if (position.size() >= 2 && in.Flag()) position.replace(1, std::min<size_t>(3, position.size() - 1), 3, '\0');
        if (reset) {
            FUZZ_CHECK(ErrorOf(file, op::kReset, {}, {position}) == 0);
            if (ErrorOf(file, op::kNext) == 0) {
                const uint32_t pointer = PointerOf(position);
                FUZZ_CHECK(SendAndDrop(file, op::kPointer) == (pointer != 0 ? pointer : 1));
            }
        } else if (ErrorOf(file, op::kReget, {}, {position}) == 0) {
            FUZZ_CHECK(SendAndDrop(file, op::kPointer) == PointerOf(position));
        }
        // Whatever record is current, its position string reads it again.
        const uint32_t current = SendAndDrop(file, op::kPointer);
        if (current == 0) continue;
        const std::string record = file.RecordText();
        (void)file.Send(op::kPosition);
        const std::string own = qk7::PopResult();
        qk7::ClearStringStack();
        FUZZ_CHECK(own.size() == 4 && PointerOf(own) == current);
        FUZZ_CHECK(ErrorOf(file, op::kReget, {}, {own}) == 0);
        FUZZ_CHECK(file.RecordText() == record);
    }
    FUZZ_CHECK(ErrorOf(file, op::kClose) == 0);
    return 0;
}
