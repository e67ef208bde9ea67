// The option language: each option answers its value before the change, and
// values that cannot be taken leave the file as it was. SEND's REGISTER.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/attached_file.h"
#include "driver/operation_table.h"
#include "file/buffered_file.h"
#include "file/file_operations.h"
#include "file/options.h"
#include "file/scratch_buffer.h"
#include "handlers/handlers.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/declared_file.h"

using testing_support::AttachedFile;
using testing_support::Declared;

namespace {

// The answer of one option, or nullopt when it answered nothing.
std::optional<std::string> Apply(AsciiFile& file, const std::string& text) {
    // Both outputs start with values no option answers, so an ApplyOption that leaves one of them
    // unset fails here instead of passing by chance.
    const char* answer = "untouched";
    int32_t length = -7;
    EXPECT_EQ(ApplyOption(file, text.c_str(), &answer, &length), kOk);
    if (answer == nullptr) {
        // Answering nothing means a null pointer together with length 0; the -7 from above must
        // have been overwritten.
        EXPECT_EQ(length, 0);
        return std::nullopt;
    }
    // The text is cut by the answered length, not by a terminator, so a wrong length shows up as a
    // wrong answer.
    return std::string(answer, size_t(length));
}

// Reads by length because an end of record may contain a zero byte: the codes 0, 65, 66 give three
// bytes, which a C string would cut to none.
std::string EndOfRecordOf(const AsciiFile& f) { return std::string(f.endOfRecord, f.endOfRecordLength); }

// One option text and the answer expected for it, which is the value in force before that text is
// applied; nullopt stands for no answer at all.
struct Step {
    std::string text;
    std::optional<std::string> answer;
};

// The steps run in order on one file, so a later answer also proves what the earlier step did or
// did not change. The check sees the state after the last step. The name becomes part of the gtest
// name, so it must be unique and hold only letters, digits or underscores.
struct OptionCase {
    const char* name;
    std::vector<Step> steps;
    std::function<void(const AsciiFile&)> check;
};

std::vector<OptionCase> OptionCases() {
    // The end of record a freshly attached file answers, before any step has changed it.
    const std::string crlf = "\r\n";
    // Worked values: TAB=x-3 skips the x and stores -3, and the next step answers it.
    // ENDOFRECORD=1,266 has count 1 and code 266, which is 0x10A; the low byte 0x0A is a line
    // feed. In 3,,65, 66 the empty code counts as 0, giving the bytes 0, 'A', 'B'. In x,2,13,10
    // the first number found is the count 2, and 13 and 10 follow it.
    return {
        {"ClipAnswersThenChanges", {{"CLIP", "ON"}, {"clip=off", "ON"}, {"CLIP", "OFF"}, {"Clip=On", "OFF"}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.clip, 1); }},
        {"ClipUnknownValueChangesNothing", {{"CLIP=MAYBE", "ON"}, {"CLIP=O", "ON"}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.clip, 1); }},
        {"ClipWithoutEqualsOnlyAnswers", {{"CLIPX=OFF", "ON"}, {"CLIP OFF", "ON"}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.clip, 1); }},
        {"OnAndOffByTheirFirstLetters", {{"CLIP=OFFICE", "ON"}, {"CLIP=ONCE", "OFF"}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.clip, 1); }},
        {"TabNegative", {{"TAB=-100", "8"}, {"TAB", "-100"}},
         [](const AsciiFile& f) {
             // The unary plus hands the macro a copy of the value, so no reference is bound to the
             // member itself.
             EXPECT_EQ(+f.tabSize, -100);
             EXPECT_EQ(+f.tabSet, 1);
         }},
        {"TabSkipsToDigitOrMinus", {{"TAB=x-3", "8"}, {"tab=  4 and more", "-3"}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.tabSize, 4); }},
        {"TabWithoutDigitsChangesNothing", {{"TAB=x", "8"}, {"TAB=", "8"}},
         [](const AsciiFile& f) {
             EXPECT_EQ(+f.tabSize, 8);
             // tabSet tells a size that was given from the initial 8, so a refused value must
             // leave it at 0.
             EXPECT_EQ(+f.tabSet, 0);
         }},
        {"LongerWordCountsAsKeyword", {{"TABS=3", "8"}, {"TABSIZE", "8"}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.tabSize, 8); }},
        {"CtrlZ", {{"CTRLZISEOF=OFF", "ON"}, {"CTRLZISEOF", "OFF"}, {"CTRLZISEOF=NO", "OFF"}, {"CTRLZISEOF", "ON"}},
         [](const AsciiFile& f) { EXPECT_EQ(f.flags & kCtrlZIsData, 0); }},
        {"EndOfRecordBareLineFeed", {{"ENDOFRECORD", crlf}, {"ENDOFRECORD=1,10", crlf}, {"ENDOFRECORD", "\n"}},
         [](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), "\n"); }},
        {"EndOfRecordKeepsLowByte", {{"ENDOFRECORD=1,266", crlf}},
         [](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), "\n"); }},
        {"EndOfRecordEmptyCodeIsZero", {{"ENDOFRECORD=3,,65, 66", crlf}},
         [](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), std::string("\0AB", 3)); }},
        {"EndOfRecordCodesFollowTheCount", {{"ENDOFRECORD=x,2,13,10", crlf}},
         [](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), "\r\n"); }},
        // Faults mended: none of these may change the end of record.
        {"EndOfRecordCountZeroRefused", {{"ENDOFRECORD=0", crlf}, {"ENDOFRECORD=0,10", crlf}},
         [crlf](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), crlf); }},
        {"EndOfRecordFewerCodesThanCount", {{"ENDOFRECORD=3,13,10", crlf}, {"ENDOFRECORD=2", crlf}},
         [crlf](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), crlf); }},
        {"EndOfRecordHugeCount", {{"ENDOFRECORD=4294967295,1,2", crlf}, {"ENDOFRECORD=99999999999,1", crlf}},
         [crlf](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), crlf); }},
        {"EndOfRecordWithoutDigits", {{"ENDOFRECORD=x", crlf}},
         [crlf](const AsciiFile& f) { EXPECT_EQ(EndOfRecordOf(f), crlf); }},
        {"UnknownKeywordAnswersNothing", {{"XYZ", std::nullopt}, {"", std::nullopt}, {"C=1", std::nullopt}},
         [](const AsciiFile& f) { EXPECT_EQ(+f.clip, 1); }},
    };
}

class OptionTest : public testing::TestWithParam<OptionCase> {};

TEST_P(OptionTest, AnswersValueBeforeChange) {
    // A new file for every case: the steps count on the initial values CLIP ON, TAB 8 and a CR LF
    // end of record.
    AttachedFile attached(Declared("options.txt", 100));
    ASSERT_EQ(attached.attachResult(), kOk);
    for (const Step& step : GetParam().steps) {
        EXPECT_EQ(Apply(attached.file(), step.text), step.answer) << step.text;
    }
    GetParam().check(attached.file());
}

INSTANTIATE_TEST_SUITE_P(Options, OptionTest, testing::ValuesIn(OptionCases()),
                         [](const testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(FileBuffers, SizesInUnitsOfHalfAKilobyteAndNeverBelowARecord) {
    AttachedFile attached(Declared("options.txt", 100));
    ASSERT_EQ(attached.attachResult(), kOk);
    AsciiFile& f = attached.file();
    EXPECT_EQ(Apply(f, "FILEBUFFERS"), "0");  // no buffer before OPEN
    EXPECT_EQ(Apply(f, "FILEBUFFERS=4"), "0");
    ASSERT_NE(+f.bufferedFile, nullptr);  // made early; OPEN reuses it
    EXPECT_EQ(+f.bufferSize, 2048u);
    EXPECT_EQ(+f.bufferedFile->Capacity(), 2048u);
    // The buffered file and the driver's own field must name the same memory; the two have to
    // change together whenever the buffer is replaced.
    EXPECT_EQ(+f.bufferedFile->Memory(), +f.bufferMemory);
    // The size answered is raised to the record length; the memory holds a
    // record and its end of record all the same.
    EXPECT_EQ(Apply(f, "FILEBUFFERS=0"), "2048");
    EXPECT_EQ(+f.bufferSize, 100u);
    // 100 bytes of record plus the 2 of CR LF, although the size answered stays 100.
    EXPECT_EQ(+f.bufferedFile->Capacity(), 102u);
    EXPECT_EQ(Apply(f, "FILEBUFFERS"), "100");
    // The x is skipped and 4 units of 512 bytes are taken, so the size becomes 2048; without a
    // digit, as in the next call, it stays.
    EXPECT_EQ(Apply(f, "FILEBUFFERS=x4"), "100");
    EXPECT_EQ(+f.bufferSize, 2048u);
    EXPECT_EQ(Apply(f, "FILEBUFFERS=x"), "2048");
    EXPECT_EQ(+f.bufferSize, 2048u);
}

TEST(FileBuffers, MemoryThatCannotBeHadLeavesTheBuffer) {
    AttachedFile attached(Declared("options.txt", 100));
    ASSERT_EQ(attached.attachResult(), kOk);
    AsciiFile& f = attached.file();
    ASSERT_EQ(Apply(f, "FILEBUFFERS=2"), "0");
    // Remembered to show that a refused size keeps the very same block, not just another one of
    // equal size.
    char* memory = f.bufferMemory;
    // Beyond 0x7FFFFF units the size is 0xFFFFFFDF bytes: more than a
    // 32-bit process can have.
    EXPECT_EQ(Apply(f, "FILEBUFFERS=99999999"), "1024");
    EXPECT_EQ(+f.bufferSize, 1024u);
    EXPECT_EQ(+f.bufferMemory, memory);
    EXPECT_EQ(+f.bufferedFile->Memory(), memory);
    // The capitals (1st allocation) succeed, the buffer (2nd) fails; the
    // answer's room exists already.
    qk7::InjectFault(qk7::Primitive::kHeap, 2, qk7::FaultKind::kError, 0);
    EXPECT_EQ(Apply(f, "FILEBUFFERS=8"), "1024");
    // Faults are cleared right after the call under test, so that no later allocation meets them.
    qk7::ClearFaults();
    EXPECT_EQ(+f.bufferSize, 1024u);
    EXPECT_EQ(+f.bufferedFile->Capacity(), 1024u);
}

TEST(FileBuffers, NoRoomForTheAnswerStillChangesTheSize) {
    AttachedFile attached(Declared("options.txt", 100));
    ASSERT_EQ(attached.attachResult(), kOk);
    AsciiFile& f = attached.file();
    // Without this the scratch buffer might already exist, and the 2nd allocation would then be
    // another one than the answer's.
    ReleaseScratch();
    // 1st allocation: the capitals; 2nd: the scratch buffer for the answer.
    qk7::InjectFault(qk7::Primitive::kHeap, 2, qk7::FaultKind::kError, 0);
    EXPECT_EQ(Apply(f, "FILEBUFFERS=3"), std::nullopt);
    qk7::ClearFaults();
    // 3 units of 512 bytes: the change went through although its answer was lost.
    EXPECT_EQ(+f.bufferSize, 1536u);
}

TEST(EndOfRecord, LongerStringGrowsTheBuffer) {
    AttachedFile attached(Declared("options.txt", 500));
    ASSERT_EQ(attached.attachResult(), kOk);
    AsciiFile& f = attached.file();
    ASSERT_EQ(Apply(f, "FILEBUFFERS=0"), "0");
    ASSERT_EQ(+f.bufferSize, 500u);
    ASSERT_EQ(+f.bufferedFile->Capacity(), 502u);
    EXPECT_EQ(Apply(f, "ENDOFRECORD=5,1,2,3,4,5"), "\r\n");
    EXPECT_EQ(EndOfRecordOf(f), "\1\2\3\4\5");
    EXPECT_EQ(+f.bufferSize, 500u);  // the size asked; the memory grew
    // 500 bytes of record plus the 5 of the new end of record; the former 502 would have been 3
    // too few.
    EXPECT_EQ(+f.bufferedFile->Capacity(), 505u);
    EXPECT_EQ(Apply(f, "FILEBUFFERS"), "500");
}

TEST(EndOfRecord, NoRoomForTheAnswerAnswersNothing) {
    AttachedFile attached(Declared("options.txt", 100));
    ASSERT_EQ(attached.attachResult(), kOk);
    ReleaseScratch();
    // As for FILEBUFFERS, the 1st allocation is the capitals and the 2nd the scratch buffer, which
    // ReleaseScratch has made necessary again.
    qk7::InjectFault(qk7::Primitive::kHeap, 2, qk7::FaultKind::kError, 0);
    EXPECT_EQ(Apply(attached.file(), "ENDOFRECORD=1,10"), std::nullopt);
    qk7::ClearFaults();
    EXPECT_EQ(EndOfRecordOf(attached.file()), "\n");
}

TEST(QuickScan, SwitchesTheModeWithoutNewMemory) {
    // Declared before the attached file and so destroyed after it: the directory outlives the file
    // opened in it.
    testing_support::TempDir dir;
    testing_support::WriteFile(dir.File("q.txt"), "a\r\n");
    qk7::FileSpec fileSpec = Declared("options.txt", 100);
    fileSpec.name = dir.File("q.txt");
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    const uint32_t mode = testing_support::kReadWriteDenyNone;
    // This test opens a real text file through OpOpen, because the mode switch is observed on an
    // open buffered file.
    Call open = attached.MakeCall(op::kOpen, nullptr, &mode);
    ASSERT_EQ(OpOpen(open), kOk);
    AsciiFile& f = attached.file();
    ASSERT_FALSE(f.bufferedFile->Buffered());
    // The memory is there even while the file is unbuffered; switching the mode both ways must
    // keep this pointer.
    char* memory = f.bufferMemory;
    EXPECT_EQ(Apply(f, "QUICKSCAN=ON"), "OFF");
    EXPECT_TRUE(f.bufferedFile->Buffered());
    EXPECT_NE(f.flags & kQuickScan, 0);
    EXPECT_EQ(+f.bufferMemory, memory);
    EXPECT_EQ(+f.bufferedFile->Memory(), memory);
    EXPECT_EQ(+f.bufferSize, 512u);
    EXPECT_EQ(Apply(f, "QUICKSCAN=ON"), "ON");
    EXPECT_EQ(Apply(f, "QUICKSCAN=MAYBE"), "ON");
    EXPECT_TRUE(f.bufferedFile->Buffered());
    EXPECT_EQ(Apply(f, "quickscan=off"), "ON");
    EXPECT_FALSE(f.bufferedFile->Buffered());
    EXPECT_EQ(+f.bufferedFile->Memory(), memory);
    EXPECT_EQ(CloseText(f), kOk);
}

// The text before the first slash is not an option, and an unknown word between two slashes does
// not stop the options after it.
TEST(DriverString, EachSlashStartsAnOption) {
    qk7::FileSpec fileSpec = Declared("options.txt", 100);
    fileSpec.driverString = "ignored/FILEBUFFERS=4/CLIP=OFF/nonsense/tab=3";
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    AsciiFile& f = attached.file();
    ApplyDriverString(f);
    // The number ends at its first non-digit: the next option is its own.
    EXPECT_EQ(+f.bufferSize, 2048u);
    EXPECT_EQ(+f.clip, 0);
    EXPECT_EQ(+f.tabSize, 3);
    EXPECT_STREQ(f.driverString, "ignored/FILEBUFFERS=4/CLIP=OFF/nonsense/tab=3");  // never capitalised in place
}

// SEND as the frame hands it over: the command is the popped text1.
class SendTest : public testing::Test {
protected:
    SendTest() : attached_(Declared("options.txt", 100)) {}

    Call Send(const std::string& command) {
        // The call is given the address of the command, so the text is kept in the fixture rather
        // than in a local that ends with Send.
        command_ = command;
        Call call = attached_.MakeCall(op::kSend, &command_);
        EXPECT_EQ(OpSend(call), kOk);
        return call;
    }
    static std::string ResultOf(const Call& call) {
        return call.resultText ? std::string(call.resultText, size_t(call.resultLength)) : "<none>";
    }

    AttachedFile attached_;
    std::string command_;
};

TEST_F(SendTest, AppliesAnOption) {
    Call call = Send("tab=-100");
    EXPECT_EQ(ResultOf(call), "8");
    EXPECT_EQ(+attached_.file().tabSize, -100);
    EXPECT_EQ(ResultOf(Send("TAB")), "-100");
    EXPECT_EQ(+Send("XYZ").resultLength, 0);
}

TEST_F(SendTest, RegisterOnAClosedFileDetaches) {
    // REGISTER answers the address of the registration record as a 32-bit number, in the return
    // value and, in decimal, as the result text.
    const auto address = uint32_t(reinterpret_cast<uintptr_t>(&Asc$DrvReg));
    Call call = Send("REGISTER");
    EXPECT_EQ(+call.returnValue, address);
    // Detaching clears both links, the call's file and the block's driverState.
    EXPECT_EQ(+call.file, nullptr);
    EXPECT_EQ(+attached_.block()->driverState, nullptr);
    // Read after the detach, so the answer must not depend on the driver state that has gone.
    EXPECT_EQ(ResultOf(call), std::to_string(address));
}

TEST_F(SendTest, RegisterOnAnOpenFileKeepsTheBlock) {
    attached_.file().stateFlags |= kStateOpen;  // as the host marks an open FILE
    Call call = Send("REGISTER");
    EXPECT_EQ(+call.returnValue, uint32_t(reinterpret_cast<uintptr_t>(&Asc$DrvReg)));
    EXPECT_EQ(ResultOf(call), std::to_string(uint32_t(reinterpret_cast<uintptr_t>(&Asc$DrvReg))));
    ASSERT_NE(+call.file, nullptr);
    EXPECT_EQ(+attached_.block()->driverState, +call.file);
    // No OPEN took place, so the mark set by hand is taken back before the fixture is torn down.
    attached_.file().stateFlags &= ~kStateOpen;
}

// REGISTER is matched in capitals only, unlike option keywords; in small letters it is an unknown
// option, which answers nothing and keeps the file attached.
TEST_F(SendTest, RegisterInSmallLettersIsAnOption) {
    Call call = Send("register");
    EXPECT_EQ(+call.returnValue, 0u);
    EXPECT_EQ(+call.resultLength, 0);
    EXPECT_NE(+attached_.block()->driverState, nullptr);
}

// The 1st allocation is the copy of the command. When it fails the option is not applied, yet
// OpSend returns kOk with an empty, non-null text.
TEST_F(SendTest, NoCopyOfTheCommandAnswersEmpty) {
    qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, 0);
    Call call = Send("CLIP=OFF");
    qk7::ClearFaults();
    EXPECT_EQ(ResultOf(call), "");
    EXPECT_EQ(+attached_.file().clip, 1);
}

}  // namespace

namespace {

// Called through the ASCII entry, the address comes back as the return value alone; the decimal
// text that OpSend gives when called directly is not what the statement pops.
TEST(ThroughTheEntry, RegisterOnAClosedFileAnswersOnlyTheAddress) {
    qk7::FileSpec fileSpec;
    fileSpec.name = "register.txt";
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    qk7::ClearStringStack();
    const uint32_t returned = declaration.Send(op::kSend, {}, {"REGISTER"});
    EXPECT_EQ(returned, uint32_t(reinterpret_cast<uintptr_t>(&Asc$DrvReg)));
    // SEND owes a text, so exactly one is pushed even though it is empty; the stack was cleared
    // first so that the depth counts this statement alone.
    EXPECT_EQ(qk7::StringStackDepth(), 1u);
    EXPECT_EQ(qk7::PopResult(), "");
    EXPECT_EQ(+declaration.block()->driverState, nullptr);
}

TEST(ThroughTheEntry, SendAnswersTheOptionsValue) {
    qk7::FileSpec fileSpec;
    fileSpec.name = "send.txt";
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    qk7::ClearStringStack();
    declaration.Send(op::kSend, {}, {"TAB=3"});
    EXPECT_EQ(qk7::PopResult(), "8");
    // The second statement finds the 3 stored by the first, so the driver state lasts from one
    // SEND to the next.
    declaration.Send(op::kSend, {}, {"TAB"});
    EXPECT_EQ(qk7::PopResult(), "3");
}

}  // namespace
