// The frame around every operation, seen from the host: the order of the
// host calls it makes, what it attaches and detaches, the strings it owes and
// the errors it posts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"

namespace {

using qk7::FileDeclaration;
using qk7::FileSpec;

FileSpec PlainFile(const std::string& name = "data.txt") {
    FileSpec fileSpec;
    fileSpec.name = name;
    fileSpec.recordLength = 20;
    return fileSpec;
}

// The host calls of the last operation that belong to the frame itself, in order.
std::vector<std::string> FrameCalls() {
    static const char* const kFrame[] = {
        "Vex$ThreadedFileOpen", "Vex$PopTemp",       "_drv_check_state", "_drv_update_state",
        "Vex$PushString",       "Vex$freestr",       "Vex$seterror",     "Vex$SetErrorFile",
        "Vex$activate_drv",     "Vex$deactivate_drv", "GetProfileIntA",  "_drv_TraceOp",
    };
    std::vector<std::string> calls;
    for (const std::string& call : qk7::RecordedHostCalls())
        if (std::find(std::begin(kFrame), std::end(kFrame), call) != std::end(kFrame)) calls.push_back(call);
    return calls;
}

class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        qk7::ClearStringStack();
        qk7::ClearRecordedHostCalls();
    }
    void TearDown() override {
        qk7::RecordHostCalls(false);
        qk7::ClearStringStack();
    }
    // Runs one operation with host calls recorded from its start.
    uint32_t Recorded(FileDeclaration& file, int32_t operation, const std::vector<uint32_t>& arguments = {},
                      const std::vector<std::string>& texts = {}) {
        qk7::ClearRecordedHostCalls();
        qk7::RecordHostCalls(true);
        const uint32_t answer = file.Send(operation, arguments, texts);
        qk7::RecordHostCalls(false);
        return answer;
    }
};

TEST_F(DispatcherTest, OperationNothingTouchesNoHostFunction) {
    FileDeclaration file(PlainFile(), &ASCII);
    EXPECT_EQ(Recorded(file, op::kNothing), 0u);
    EXPECT_TRUE(qk7::RecordedHostCalls().empty());
    EXPECT_EQ(file.block()->driverState, nullptr);
}

TEST_F(DispatcherTest, FirstCallAttachesReadsSettingsAndRunsTheWholeFrame) {
    FileDeclaration file(PlainFile(), &ASCII);
    Recorded(file, op::kName);
    ASSERT_NE(file.block()->driverState, nullptr);
    const std::vector<std::string> expected = {
        "Vex$ThreadedFileOpen", "Vex$activate_drv",
#if !defined(_WIN32)  // on Windows KERNEL32 answers the profile, not the host
        "GetProfileIntA",
#endif
        "_drv_check_state",     "_drv_update_state",    "Vex$PushString",
    };
    EXPECT_EQ(FrameCalls(), expected);
    EXPECT_EQ(qk7::PopResult(), "data.txt");

    // The settings are read once per block, not per operation.
    Recorded(file, op::kName);
    const std::vector<std::string> later = {"Vex$ThreadedFileOpen", "_drv_check_state", "_drv_update_state",
                                            "Vex$PushString"};
    EXPECT_EQ(FrameCalls(), later);
}

TEST_F(DispatcherTest, StringsArePoppedFirstAndReleasedBeforeTheHostUpdate) {
    FileDeclaration file(PlainFile(), &ASCII);
    file.Send(op::kName);
    qk7::ClearStringStack();
    Recorded(file, op::kSetProp, {0}, {"29999", "value"});
    const std::vector<std::string> expected = {
        "Vex$ThreadedFileOpen", "Vex$PopTemp", "Vex$PopTemp", "_drv_check_state",
        "Vex$freestr",          "Vex$freestr", "_drv_update_state",
    };
    const std::vector<std::string> calls = FrameCalls();
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + long(expected.size())), expected);
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
}

TEST_F(DispatcherTest, CloseOfADetachedFileAttachesNothingAndStillNotifiesTheHost) {
    FileDeclaration file(PlainFile(), &ASCII);
    EXPECT_EQ(Recorded(file, op::kClose), 0u);
    EXPECT_EQ(file.block()->driverState, nullptr);
    const auto calls = qk7::RecordedHostCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Vex$ThreadedFileClose"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Vex$activate_drv"), calls.end());
    EXPECT_EQ(qk7::CurrentError(), 0);
}

TEST_F(DispatcherTest, UnsupportedCodesPost80AndCode02Answers1) {
    FileDeclaration file(PlainFile(), &ASCII);
    EXPECT_EQ(file.Send(0x02), 1u);
    EXPECT_EQ(qk7::CurrentError(), 80);
    EXPECT_EQ(qk7::CurrentErrorFile(), file.block());
    file.Send(op::kPrevious);
    EXPECT_EQ(qk7::CurrentError(), 80);
    EXPECT_EQ(file.block()->driverState->lastError, 80);
    file.Send(0x77);  // not in the table at all
    EXPECT_EQ(qk7::CurrentError(), 80);
}

TEST_F(DispatcherTest, IdleCodesAnswerWithoutError) {
    FileDeclaration file(PlainFile(), &ASCII);
    file.Send(op::kName);
    qk7::ClearStringStack();
    for (int32_t code : {0x5C, 0x5D, 0x5F}) {
        file.block()->driverState->lastError = 99;
        EXPECT_EQ(file.Send(code), 0u) << code;
        EXPECT_EQ(file.block()->driverState->lastError, 0) << code;
    }
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
}

TEST_F(DispatcherTest, EveryOperationOwingATextPushesExactlyOneOnEveryPath) {
    const int32_t kOwing[] = {0x48, 0x56, 0x4F, 0x17, 0x3D, 0x3E, 0x60, 0x3C};
    for (int32_t code : kOwing) {
        // A normal file, and one whose attach fails (a gap in the record).
        FileSpec broken = PlainFile();
        qk7::FieldSpec a;
        a.label = "a";
        a.elementSize = 5;
        qk7::FieldSpec b = a;
        b.label = "b";
        b.offset = 9;
        broken.fields = {a, b};
        for (bool attachFails : {false, true}) {
            FileDeclaration file(attachFails ? broken : PlainFile(), &ASCII);
            qk7::ClearStringStack();
            const bool takesKey = HasTrait(FindOperation(code), kTakesKey);
            std::vector<std::string> texts;
            if (HasTrait(FindOperation(code), kPopsText1)) texts.push_back("29462");
            file.Send(code, takesKey ? std::vector<uint32_t>{0, 0} : std::vector<uint32_t>{0}, texts);
            EXPECT_EQ(qk7::StringStackDepth(), 1u) << "code " << code << (attachFails ? " (attach fails)" : "");
            if (attachFails) {
                EXPECT_EQ(qk7::PopResult(), "") << code;
                EXPECT_EQ(qk7::CurrentError(), 75) << code;
                EXPECT_EQ(file.block()->driverState, nullptr) << code;
            }
        }
    }
}

TEST_F(DispatcherTest, NameOfAClosedFileFollowsTheFilesLengthConvention) {
    struct Case {
        qk7::TextForm form;
        std::string name;
    };
    const Case cases[] = {
        {qk7::TextForm::kCounted, "plain.txt"},
        {qk7::TextForm::kZeroTerminated, "zero.txt"},
        {qk7::TextForm::kLengthPrefixed, std::string(200, 'n')},
    };
    for (const Case& c : cases) {
        FileSpec fileSpec = PlainFile(c.name);
        fileSpec.textForm = c.form;
        FileDeclaration file(fileSpec, &ASCII);
        qk7::ClearStringStack();
        file.Send(op::kName);
        EXPECT_EQ(qk7::PopResult(), c.name);
    }
}

TEST_F(DispatcherTest, ABlockMarkedForCloseIsReplacedByTheNextCall) {
    FileDeclaration file(PlainFile(), &ASCII);
    file.Send(op::kName);
    AsciiFile* first = file.block()->driverState;
    ASSERT_NE(first, nullptr);
    first->mustClose = 1;
    first->tabSize = 3;  // a fresh block starts again with 8
    qk7::ClearStringStack();
    Recorded(file, op::kName);
    const auto calls = qk7::RecordedHostCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Vex$deactivate_drv"), calls.end());
    AsciiFile* second = file.block()->driverState;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->mustClose, 0);
    EXPECT_EQ(second->tabSize, 8);
    EXPECT_EQ(qk7::PopResult(), "data.txt");
}

TEST_F(DispatcherTest, KeyNumberIsThePlaceOfTheCurrentKey) {
    FileSpec fileSpec = PlainFile();
    fileSpec.keys = {{"K1", "first", {{1, 1}}, 0}, {"K2", "second", {{1, 1}}, 0}, {"K3", "third", {{1, 1}}, 0}};
    FileDeclaration file(fileSpec, &ASCII);
    EXPECT_EQ(file.Send(op::kKeyNumber), 0u);
    AsciiFile* block = file.block()->driverState;
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->keyBlocks, file.keyControl(0));
    block->currentKey = file.keyControl(2);
    EXPECT_EQ(file.Send(op::kKeyNumber), 3u);
}

TEST_F(DispatcherTest, EntryAddressAndClear) {
    FileDeclaration file(PlainFile(), &ASCII);
    EXPECT_EQ(file.Send(op::kEntryAddress), uint32_t(reinterpret_cast<uintptr_t>(&ASCII)));
    file.FillRecord("something");
    EXPECT_EQ(file.Send(op::kClear, {0}), 0u);
    EXPECT_EQ(file.block()->driverState->lastError, 0);
    EXPECT_EQ(file.RecordText(), std::string(20, ' '));
}

// NEXT and ADD on an open FILE that neither traces nor waits for a restored
// position take the frame's lean path: the same host calls in the same order
// as the whole frame, on success and on each kind of failure.
TEST_F(DispatcherTest, PlainReadsAndWritesMakeTheFramesHostCallsOnEveryOutcome) {
    testing_support::TempDir dir;
    const std::string path = dir.File("data.txt");
    testing_support::WriteFile(path, "one\r\n");
    FileDeclaration file(PlainFile(path), &ASCII);
    file.Send(op::kName);  // attached before, so that no call below attaches
    qk7::ClearStringStack();
    const std::vector<std::string> quiet = {"Vex$ThreadedFileOpen", "_drv_check_state", "_drv_update_state"};
    std::vector<std::string> failed = quiet;
    failed.insert(failed.end(), {"Vex$seterror", "Vex$SetErrorFile"});
    struct Case {
        const char* what;
        int32_t operation;
        ErrorCode answer;
        const std::vector<std::string>& calls;
    };
    const Case closed[] = {
        {"NEXT while closed", op::kNext, kErrFileNotOpen, failed},
        {"ADD while closed", op::kAdd, kErrFileNotOpen, failed},
    };
    for (const Case& c : closed) {
        Vex$clearerror();
        Recorded(file, c.operation);
        EXPECT_EQ(qk7::CurrentError(), c.answer) << c.what;
        EXPECT_EQ(FrameCalls(), c.calls) << c.what;
    }
    ASSERT_EQ(file.Send(op::kOpen, {0x12}), 0u);
    ASSERT_EQ(file.Send(op::kSet), 0u);
    const Case open[] = {
        {"NEXT of a record", op::kNext, kOk, quiet},
        {"NEXT at the end", op::kNext, kErrNoRecord, failed},
        {"ADD", op::kAdd, kOk, quiet},
    };
    for (const Case& c : open) {
        Vex$clearerror();
        Recorded(file, c.operation);
        EXPECT_EQ(qk7::CurrentError(), c.answer) << c.what;
        EXPECT_EQ(FrameCalls(), c.calls) << c.what;
        EXPECT_EQ(file.block()->driverState->lastError, c.answer) << c.what;
    }
    EXPECT_EQ(file.RecordText(), "one" + std::string(17, ' '));
}

TEST_F(DispatcherTest, EndOfFileThatFailsAnswers1) {
    FileDeclaration file(PlainFile(), &ASCII);
    EXPECT_EQ(file.Send(op::kEof), 1u);  // refused: the file is not open
    EXPECT_NE(qk7::CurrentError(), 0);
}

TEST(OperationTable, EverySupportedOperationHasItsOwnHandler) {
    const uint8_t* list = Asc$DrvReg.supportLists;
    for (int i = 1; i <= list[0]; ++i) {
        const Operation* row = FindOperation(list[i]);
        ASSERT_NE(row, nullptr) << "code " << int(list[i]);
        EXPECT_NE(row->handler, nullptr) << row->name;
    }
}

// A refused row names no remote handler, a forwarded or checked one names
// one, and a row served locally leaves it empty.
TEST(OperationTable, RemoteRoutesNameAHandlerExactlyWhenTheyForward) {
    for (int32_t code = 0; code <= 0x7F; ++code) {
        const Operation* row = FindOperation(code);
        if (row == nullptr) continue;
        const bool forwards = row->remote.way == RemoteWay::kForwarded ||
                              row->remote.way == RemoteWay::kCheckedThenForwarded;
        EXPECT_EQ(row->remote.handler != nullptr, forwards) << row->name;
    }
}

TEST(OperationTable, NamesAreUniqueAndFindTheirRow) {
    int rows = 0;
    for (int32_t code = -1; code <= 0x80; ++code) {
        const Operation* row = FindOperation(code);
        if (row == nullptr) continue;
        ++rows;
        EXPECT_EQ(row->code, code) << row->name;
        EXPECT_EQ(FindOperationByName(row->name), row) << row->name;
    }
    EXPECT_GT(rows, 0);
    EXPECT_EQ(FindOperationByName("next"), nullptr);
}

}  // namespace
