// GETPROP, SETPROP and GETPROP_KEY as the dispatcher hands them over: texts
// popped into the call, the index in the first argument entry after the key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "handlers/handlers.h"
#include "support/property_sources.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"

namespace {

// Drives the property operations through a hand-built Call, the way the dispatcher would fill it,
// and reads the answer back from the call's result. The fixture ties the call to the block and
// file of one PropertySources, and a test picks its target by setting index and calling Texts
// before the operation. Tests at the end skip the call and use s.Read, where only the answer's
// content matters. Injected heap failures show that a failed operation leaves no result and no
// partial write.
class PropertyOps : public ::testing::Test {
protected:
    void SetUp() override {
        call.file = &s.file;
        call.fileBlock = &s.block;
        // The call points at the member itself, so a test changes the argument by assigning index.
        call.arguments = &index;
    }
    // An injected fault that was not used up would otherwise fail a heap call in a later test.
    void TearDown() override { qk7::ClearFaults(); }
    // The call gets pointers into text1 and text2, so both members must stay unchanged until the
    // operation has run. An empty second text is passed as null with length 0.
    void Texts(std::string first, std::string second = {}) {
        text1 = std::move(first);
        text2 = std::move(second);
        call.text1 = {text1.data(), int32_t(text1.size())};
        call.text2 = {text2.empty() ? nullptr : text2.data(), int32_t(text2.size())};
    }
    // Null and empty results look the same here; a test that must tell them apart checks
    // resultText itself.
    std::string Result() const {
        return call.resultText != nullptr ? std::string(call.resultText, size_t(call.resultLength)) : std::string();
    }

    PropertySources s;
    Call call{};
    uint32_t index = 0;
    std::string text1, text2;
};

TEST_F(PropertyOps, GetPropAnswersIntoTheCallsResult) {
    Texts("29462");
    EXPECT_EQ(OpGetProp(call), kOk);
    EXPECT_EQ(Result(), s.path);
    // The argument is unsigned but read as signed: 0xFFFFFFFE is -2, the second entry reached by
    // negative indexes.
    index = uint32_t(-2);
    Texts("29463");
    EXPECT_EQ(OpGetProp(call), kOk);
    EXPECT_EQ(Result(), "Second");
    index = 2;
    Texts("29462");
    EXPECT_EQ(OpGetProp(call), kOk);
    EXPECT_EQ(Result(), "CUST_NAME");
}

TEST_F(PropertyOps, GetPropOfAnUnknownNumberAnswersEmptyAndKeepsTheError) {
    call.prologueError = 37;
    // An old result shows that the operation clears it instead of leaving it for the caller.
    call.SetResult("stale", 5);
    Texts("no number");
    EXPECT_EQ(OpGetProp(call), 37);
    EXPECT_EQ(call.resultText, nullptr);
    EXPECT_EQ(call.resultLength, 0);
}

TEST_F(PropertyOps, GetPropWithoutMemoryForTheNumberAnswers8) {
    Texts("29462");
    qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, kErrNoMemory);
    EXPECT_EQ(OpGetProp(call), kErrNoMemory);
    EXPECT_EQ(Result(), "");
}

// SETPROP pops the value first: text1 is the value, text2 the number. The
// value's length counts, not its first zero byte.
TEST_F(PropertyOps, SetPropWritesTheValueOfText1) {
    Texts("new.txt", "29462");
    EXPECT_EQ(OpSetProp(call), kOk);
    EXPECT_STREQ(s.file.fileName, "new.txt");
    index = uint32_t(-1);
    // Five bytes go into an area of eight: the zero byte is kept and three blanks fill the rest.
    Texts(std::string("ab\0cd", 5), "31935");
    EXPECT_EQ(OpSetProp(call), kOk);
    EXPECT_EQ(std::string(s.firstValue, 8), std::string("ab\0cd   ", 8));
    index = 0;
    Texts("0", "29441");
    EXPECT_EQ(OpSetProp(call), kErrNotSupported);
}

TEST_F(PropertyOps, SetPropWithoutMemoryWritesNothingAndAnswers8) {
    for (uint64_t nth : {1u, 2u}) {  // the value copy, then the number copy
        Texts("new.txt", "29462");
        qk7::InjectFault(qk7::Primitive::kHeap, nth, qk7::FaultKind::kError, kErrNoMemory);
        EXPECT_EQ(OpSetProp(call), kErrNoMemory) << nth;
        qk7::ClearFaults();
        EXPECT_EQ(s.file.fileName, s.path) << nth;
    }
}

TEST_F(PropertyOps, GetPropKeyAnswersForTheCallsKey) {
    call.callKey = &s.keys[0];
    // For a key the index counts components: component 2 is field 4. The name read below ignores
    // it.
    index = 2;
    Texts("29471");
    EXPECT_EQ(OpGetPropKey(call), kOk);
    EXPECT_EQ(Result(), "4");
    Texts("29462");
    EXPECT_EQ(OpGetPropKey(call), kOk);
    EXPECT_EQ(Result(), "BYNAME");
}

TEST_F(PropertyOps, RecordInfoIsThreeNumbersAndTwoColons) {
    Texts("29515");
    EXPECT_EQ(OpGetProp(call), kOk);
    const std::string info = Result();
    std::smatch parts;
    // Only the middle number may not have a minus sign, as the length is unsigned.
    ASSERT_TRUE(std::regex_match(info, parts, std::regex("(-?[0-9]+):([0-9]+):(-?[0-9]+)"))) << info;
    EXPECT_EQ(parts[1].str(), s.Address(s.block.recordBuffer));
    EXPECT_EQ(parts[2].str(), "40");
    EXPECT_EQ(parts[3].str(), s.Address(s.block.recordDescriptor));
}

// The record length is unsigned; the addresses are signed. No record has
// them here, so the block gets its own back before the FILE is closed.
TEST_F(PropertyOps, RecordInfoNumbersKeepTheirSigns) {
    const uint32_t recordLength = s.file.recordLength;
    char* const recordBuffer = s.file.recordBuffer;
    s.file.recordLength = 0x80000000u;
    // As a signed 32-bit number 0xFFFFFFF0 is -16.
    s.file.recordBuffer = reinterpret_cast<char*>(uintptr_t(0xFFFFFFF0u));
    EXPECT_EQ(s.Read(29515, 0), "-16:2147483648:" + s.Address(s.block.recordDescriptor));
    s.file.recordLength = recordLength;
    s.file.recordBuffer = recordBuffer;
}

TEST_F(PropertyOps, HostAnsweredProperties) {
    EXPECT_EQ(s.Read(29441, 0), std::to_string(Vex$getLogoutNumber(&s.block)));
    const std::string group = _drv_GetTypeName(kFieldGroup);
    // Without this check two empty answers would compare as equal below.
    EXPECT_FALSE(group.empty());
    EXPECT_EQ(s.Read(31745, 1), group);
    EXPECT_EQ(s.Read(31745, 2), _drv_GetTypeName(kFieldText));
}

}  // namespace
