// Property numbers, indexes and values through GETPROP and SETPROP, and the
// key forms through GETPROP_KEY and SETPROP_KEY, on a FILE with fields, a
// key and a key table, open or closed. Numbers come from the known ones,
// from anywhere in 32 bits, or as raw text.
#include <unistd.h>

#include <string>

#include "fuzz_input.h"
#include "fuzz_support.h"

namespace {

const int32_t kKnown[] = {29440, 29441, 29442, 29443, 29444, 29445, 29446, 29447, 29453, 29454, 29455,
                          29456, 29457, 29458, 29459, 29460, 29461, 29462, 29463, 29464, 29465, 29466,
                          29467, 29468, 29469, 29470, 29471, 29472, 29473, 29475, 29476, 29481, 29508,
                          29510, 29511, 29515, 31745, 31893, 31929, 31942};

std::string NumberText(FuzzInput& in) {
    const uint8_t how = in.Byte();
    if (how < 160) return std::to_string(kKnown[how % std::size(kKnown)]);
    if (how < 220) return std::to_string(int32_t(in.Number()));
    return in.Text();
}

uint32_t Index(FuzzInput& in) {
    const uint8_t how = in.Byte();
    return how < 200 ? how % 8 : in.Number();  // mostly fields that exist, sometimes any
}

}  // namespace

// Property writes may start a trace log in the working directory: it is
// the scratch directory, not the caller's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return chdir(FuzzDirectory().path().c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const std::string path = FuzzDirectory().File("props.txt");
    testing_support::WriteFile(path, "alpha     beta\r\ngamma\r\n");
    qk7::FileSpec fileSpec;
    fileSpec.name = path;
    fileSpec.recordLength = 30;
    fileSpec.fields = qk7::TextFields({{"NAME", 10}, {"CITY", 12}, {"CODE", 8}});
    fileSpec.keys = {{"BYNAME", "By name", {{1, 0}, {3, 1}}, 0}};
    fileSpec.keyTable = {{"TABLE", "Table", 16, 0, "entry"}};
    qk7::FileDeclaration file(fileSpec, &ASCII);
    const uint32_t key = uint32_t(reinterpret_cast<uintptr_t>(file.key(0)));
    if (in.Flag()) (void)SendAndDrop(file, op::kOpen, {uint32_t(FuzzMode(in.Byte()))});
    for (int step = 0; step < 16 && !in.Empty(); ++step) {
        switch (in.Byte() % 6) {
            case 0:
            case 1:
                (void)SendAndDrop(file, op::kGetProp, {Index(in)}, {NumberText(in)});
                break;
            case 2: {
                const std::string number = NumberText(in);
                const uint32_t index = Index(in);
                (void)SendAndDrop(file, op::kSetProp, {index}, {number, in.Text()});
                break;
            }
            case 3:
                (void)SendAndDrop(file, op::kGetPropKey, {key, Index(in)}, {NumberText(in)});
                break;
            case 4: {
                const std::string number = NumberText(in);
                const uint32_t index = Index(in);
                (void)SendAndDrop(file, op::kSetPropKey, {key, index}, {number, in.Text()});
                break;
            }
            case 5:  // the state the writes left is used
                (void)SendAndDrop(file, op::kSet);
                (void)SendAndDrop(file, op::kNext);
                (void)SendAndDrop(file, op::kClose);
                break;
        }
    }
    (void)SendAndDrop(file, op::kClose);
    return 0;
}
