// Writing properties of the file: the numeric settings and the writes that
// are refused or ignored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/property_sources.h"

namespace {

ErrorCode Write(PropertySources& s, int32_t number, int32_t index, const std::string& value) {
    return WriteProperty(s.file, std::to_string(number).c_str(), index, value.c_str(), int32_t(value.size()));
}

struct LevelCase {
    const char* value;
    bool toggleBefore;
    bool toggleAfter;
    uint16_t levelAfter;  // the level starts at 42
};

TEST(LevelProperty, FlipsTheToggleAndClampsTheLevel) {
    const LevelCase cases[] = {
        {"150", false, true, 1},    // above 100 counts as 100
        {"150", true, false, 1},    // a set toggle becomes clear
        {"100", false, true, 1},
        {"1", false, true, 100},
        {"-5", false, true, 100},   // below 1 counts as 1
        {"50", true, false, 51},
        {"0", true, false, 42},     // 0 clears the toggle and keeps the level
        {"0", false, false, 42},
        {"x", true, false, 42},     // no number reads as 0
    };
    for (const LevelCase& c : cases) {
        PropertySources s;  // open for reading, deny none: the open bit alone
        ASSERT_EQ(s.file.stateFlags, kStateOpen) << c.value;
        s.file.propertyLevel = 42;
        if (c.toggleBefore) s.file.stateFlags |= kStateLevelToggle;
        EXPECT_EQ(Write(s, 29446, 0, c.value), kOk) << c.value;
        EXPECT_EQ((s.file.stateFlags & kStateLevelToggle) != 0, c.toggleAfter) << c.value;
        EXPECT_EQ(s.file.stateFlags & ~kStateLevelToggle, kStateOpen) << c.value;
        EXPECT_EQ(+s.file.propertyLevel, c.levelAfter) << c.value;
    }
}

struct SettingCase {
    const char* what;
    int32_t number;
    const char* value;
    uint8_t attributesBefore;
    uint8_t attributesAfter;
    uint8_t detailsAfter;  // details start at 9
};

TEST(FileSettings, AttributesAndTraceDetailsFollowTheValuesNumber) {
    const SettingCase cases[] = {
        {"attribute 0 on", 29459, "1", kAttribOem, kAttribOem | kAttrib0, 9},
        {"attribute 0 off", 29459, "0", kAttribOem | kAttrib0, kAttribOem, 9},
        {"attribute 0 by any number", 29459, "-3", 0, kAttrib0, 9},
        {"attribute 0 off by text", 29459, "yes", kAttrib0, 0, 9},
        {"oem on", 29464, "7", kAttrib0, kAttrib0 | kAttribOem, 9},
        {"oem off", 29464, "0", kAttribOem | kAttribCreate, kAttribCreate, 9},
        {"details", 29481, "2", 0, 0, 2},
        {"details keep the low 8 bits", 29481, "258", 0, 0, 2},
        {"details off", 29481, "0", 0, 0, 0},
        {"details from text", 29481, "many", 0, 0, 0},
    };
    for (const SettingCase& c : cases) {
        PropertySources s(
            [&c](qk7::FileSpec& f) { f.attributes = PropertySources::DeclaredAttributes(c.attributesBefore); });
        ASSERT_EQ(+s.file.attributes, c.attributesBefore) << c.what;
        s.file.traceDetails = 9;  // as the host's profile gives them
        EXPECT_EQ(Write(s, c.number, 0, c.value), kOk) << c.what;
        EXPECT_EQ(+s.file.attributes, c.attributesAfter) << c.what;
        EXPECT_EQ(+s.file.traceDetails, c.detailsAfter) << c.what;
    }
}

// Writes that change nothing at all: the logout number is refused with 80;
// unknown numbers, read-only ones and writes beyond the fields and entries
// are ignored.
TEST(FileSettings, RefusedAndIgnoredWritesLeaveTheBlockAlone) {
    struct Case {
        const char* what;
        int32_t number;
        int32_t index;
        ErrorCode expected;
    };
    const Case cases[] = {
        {"logout number", 29441, 0, kErrNotSupported},
        {"unknown number", 12345, 0, kOk},
        {"read-only field count", 29458, 0, kOk},
        {"read-only remote name", 29510, 0, kOk},
        {"field label", 29463, 1, kOk},
        {"field name beyond the fields", 29462, 5, kOk},
        {"entry name", 29462, -1, kOk},
        {"entry value beyond the entries", 31935, -4, kOk},
        {"entry value without memory", 31935, -3, kOk},
        {"field value", 31935, 1, kOk},
    };
    for (const Case& c : cases) {
        PropertySources s;
        s.file.keyTable[4].data = nullptr;  // THIRD: an entry the host gave no memory
        AsciiFile before;
        std::memcpy(&before, &s.file, sizeof before);
        FieldMapEntry fieldsBefore[4];
        std::memcpy(fieldsBefore, s.fields, sizeof fieldsBefore);
        EXPECT_EQ(Write(s, c.number, c.index, "42"), c.expected) << c.what;
        EXPECT_EQ(std::memcmp(&before, &s.file, sizeof before), 0) << c.what;
        EXPECT_EQ(std::memcmp(fieldsBefore, s.fields, sizeof fieldsBefore), 0) << c.what;
        EXPECT_STREQ(s.firstValue, "abcdefgh") << c.what;
    }
}

}  // namespace
