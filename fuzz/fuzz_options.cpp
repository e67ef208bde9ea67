// Driver strings and SEND texts: any option text, value, count or length,
// applied at OPEN and at any time through SEND, with records read and
// written in between so that the state the options leave is used.
#include <string>

#include "fuzz_input.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string path = FuzzDirectory().File("options.txt");
    testing_support::WriteFile(path, "first line\r\nsecond\tline\r\n\x1a");
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = in.Between(1, 600);
    fileSpec.driverString = in.Text();
    {
        qk7::FileDeclaration file(fileSpec, &ASCII);
        (void)SendAndDrop(file, op::kOpen, {uint32_t(FuzzMode(in.Byte()))});
        for (int step = 0; step < 24 && !in.Empty(); ++step) {
            switch (in.Byte() % 8) {
                case 0:
                case 1:
                case 2:  // most steps are options
                    (void)SendAndDrop(file, op::kSend, {}, {in.Text()});
                    break;
                case 3:
                    file.FillRecord(in.Text());
                    (void)SendAndDrop(file, op::kAdd);
                    break;
                case 4:
                    (void)SendAndDrop(file, op::kSet);
                    (void)SendAndDrop(file, op::kNext);
                    (void)SendAndDrop(file, op::kNext);
                    break;
                case 5:
                    (void)SendAndDrop(file, op::kClose);
                    break;
                case 6:
                    file.SetDriverString(in.Text());
                    (void)SendAndDrop(file, op::kOpen, {uint32_t(FuzzMode(in.Byte()))});
                    break;
                case 7:
                    (void)SendAndDrop(file, op::kFlush);
                    (void)SendAndDrop(file, op::kEof);
                    break;
            }
        }
        (void)SendAndDrop(file, op::kClose);
    }
    qk7::ClearStringStack();
    return 0;
}
