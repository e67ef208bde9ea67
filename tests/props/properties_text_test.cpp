// Property writes that replace texts and values: the file's name, owner and
// driver string, a field's name, a key-table entry's value and the trace file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/property_sources.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"

namespace {

ErrorCode Write(PropertySources& s, int32_t number, int32_t index, const std::string& value) {
    return WriteProperty(s.file, std::to_string(number).c_str(), index, value.c_str(), int32_t(value.size()));
}

class TextWrites : public ::testing::Test {
protected:
    void TearDown() override { qk7::ClearFaults(); }
    PropertySources s;
};

// A FILE whose owner and driver string are "before"; its name is its path.
void OwnedAndOptionedBefore(qk7::FileSpec& f) {
    f.owner = "before";
    f.driverString = "before";  // no "/": no option to apply
}

struct TextCase {
    int32_t number;
    char* Drv_FCB::*text;
    uint32_t setBit;
};

const TextCase kFileTexts[] = {
    {29462, &Drv_FCB::fileName, 0x1},
    {29461, &Drv_FCB::ownerName, 0x2},
    {29460, &Drv_FCB::driverString, 0x4},
};

// A text set by property is marked so that it no longer follows the FileBlock.
TEST_F(TextWrites, NameOwnerAndDriverStringAreReplacedAndMarked) {
    for (const TextCase& c : kFileTexts) {
        PropertySources t(OwnedAndOptionedBefore);  // a FILE of its own for each text
        ASSERT_EQ(+t.file.setByProperty, 0u) << c.number;
        EXPECT_EQ(Write(t, c.number, 0, "after"), kOk) << c.number;
        EXPECT_STREQ(t.file.*c.text, "after") << c.number;
        EXPECT_EQ(+t.file.setByProperty, c.setBit) << c.number;
        EXPECT_EQ(t.Read(c.number, 0), "after") << c.number;
    }
}

TEST_F(TextWrites, WithoutMemoryTheOldTextStaysAndTheWriteAnswers8) {
    for (const TextCase& c : kFileTexts) {
        PropertySources t(OwnedAndOptionedBefore);  // a FILE of its own for each text
        const std::string before = c.number == 29462 ? t.path : "before";
        ASSERT_STREQ(t.file.*c.text, before.c_str()) << c.number;
        qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, kErrNoMemory);
        EXPECT_EQ(Write(t, c.number, 0, "after"), kErrNoMemory) << c.number;
        qk7::ClearFaults();
        EXPECT_STREQ(t.file.*c.text, before.c_str()) << c.number;
        EXPECT_EQ(+t.file.setByProperty, 0u) << c.number;
    }
}

TEST_F(TextWrites, FieldNameIsReplaced) {
    ASSERT_STREQ(s.fields[1].name, "CUST_NAME");
    EXPECT_EQ(Write(s, 29462, 2, "CLIENT"), kOk);
    EXPECT_STREQ(s.fields[1].name, "CLIENT");
    EXPECT_EQ(s.Read(29462, 2), "CLIENT");
    EXPECT_STREQ(s.fields[1].label, "NAME");
    EXPECT_EQ(+s.file.setByProperty, 0u);
}

// The value is stored as the host stores a text into a fixed-size area.
TEST_F(TextWrites, EntryValueIsStoredIntoItsMemory) {
    EXPECT_EQ(Write(s, 31935, -1, "XY"), kOk);
    EXPECT_EQ(std::string(s.firstValue, 8), "XY      ");
    EXPECT_EQ(Write(s, 31744, -2, "LONGER"), kOk);
    EXPECT_EQ(std::string(s.secondValue, 3), "LON");
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
}

TEST_F(TextWrites, EmptyTraceFileSwitchesTracingOff) {
    s.file.traceOn = 1;
    s.file.traceFileName = _strdup(s.dir.File("trace.log").c_str());
    EXPECT_EQ(Write(s, 29443, 0, ""), kOk);
    EXPECT_EQ(+s.file.traceOn, 0);
    EXPECT_EQ(+s.file.traceFileName, nullptr);
    EXPECT_EQ(s.Read(29443, 0), "");
}

TEST_F(TextWrites, TraceFileSwitchesTracingOnAndClosesTheOpenLog) {
    testing_support::TempDir dir;
    uint32_t handle = 0;
    ASSERT_EQ(__OsCreateFile(dir.File("old.log").c_str(), &handle, 0), 0);
    s.file.traceHandle = handle;
    s.file.traceFileName = _strdup("old.log");
    const std::string name = dir.File("new.log");
    EXPECT_EQ(Write(s, 29443, 0, name), kOk);
    EXPECT_EQ(+s.file.traceOn, 1);
    EXPECT_EQ(+s.file.traceHandle, 0u);
    EXPECT_NE(__OsCloseFile(handle), 0) << "the old log must have been closed";
    EXPECT_EQ(s.Read(29443, 0), name);
    s.file.traceOn = 0;  // the test's own log choice ends with the test, untraced
}

TEST_F(TextWrites, TraceFileWithoutMemoryChangesNothing) {
    s.file.traceFileName = _strdup("old.log");
    qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, kErrNoMemory);
    EXPECT_EQ(Write(s, 29443, 0, "new.log"), kErrNoMemory);
    qk7::ClearFaults();
    EXPECT_EQ(+s.file.traceOn, 0);
    EXPECT_STREQ(s.file.traceFileName, "old.log");
}

}  // namespace
