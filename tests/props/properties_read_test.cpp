// Reading properties of the file, its fields, its key-table entries and its keys.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <thread>

#include "handlers/handlers.h"
#include "support/property_sources.h"

namespace {

// What a case changes: the declaration, before the FILE is attached and
// opened, and what only the host keeps, on the block the driver made.
struct Setup {
    PropertySources::Declare declare;
    std::function<void(PropertySources&)> host;
};

Setup Declared(PropertySources::Declare declare) { return {std::move(declare), {}}; }
Setup Host(std::function<void(PropertySources&)> host) { return {{}, std::move(host)}; }
// Both functions are empty: the FILE is declared with the defaults and nothing on the block is
// changed after OPEN.
const Setup Nothing{};

// A FILE declared with the FileBlock masks of exactly these attribute bits.
Setup Attributes(uint8_t attributes) {
    // The attribute bits are captured by value because the lambda runs later, when RunCases builds
    // the FILE, and the parameter is gone by then.
    return Declared([attributes](qk7::FileSpec& f) { f.attributes = PropertySources::DeclaredAttributes(attributes); });
}

// One read and its answer. The expected text is a function because key addresses and temporary
// paths are known only once the case has its own PropertySources.
struct ReadCase {
    const char* what;
    int32_t number;
    int32_t index;
    Setup setup;
    std::function<std::string(PropertySources&)> expected;
};

// Captures the pointer, not a copy of the text, so the argument must live as long as the case
// table; string literals do.
std::function<std::string(PropertySources&)> Is(const char* text) {
    return [text](PropertySources&) { return std::string(text); };
}

// Builds a new PropertySources for each case, so a change made by one case cannot reach the next.
// The declaration is applied while the FILE is made, the host change after it, then the read.
// Empty answers must leave kOk as well: a number that does not apply is not an error.
void RunCases(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        PropertySources s(c.setup.declare);
        // Calling an empty std::function throws, and cases without a host change have none.
        if (c.setup.host) c.setup.host(s);
        EXPECT_EQ(s.Read(c.number, c.index), c.expected(s)) << c.what;
        EXPECT_EQ(s.lastError, kOk) << c.what;
    }
}

// Index 0 addresses the file itself. Where an answer depends on a flag, there is a case with the
// flag and one without, and the neighbouring flags are set the other way round, so that testing
// the wrong bit shows up.
TEST(FileProperties, AnswerFromTheBlock) {
    RunCases({
        {"current key", 29440, 0, Host([](PropertySources& s) { s.file.currentKey = &s.keys[1]; }),
         [](PropertySources& s) { return s.Address(&s.keyBlocks[1]); }},
        {"level key in force", 29440, 0,
         Host([](PropertySources& s) {
             // Both keys are set and differ, so the address of key block 2 proves that the level
             // bit makes the alternate key win over the current one.
             s.file.currentKey = &s.keys[1];
             s.file.altKey = &s.keys[2];
             s.file.stateFlags |= kStateLevel;
         }),
         [](PropertySources& s) { return s.Address(&s.keyBlocks[2]); }},
        {"alt key ignored without level", 29440, 0, Host([](PropertySources& s) { s.file.altKey = &s.keys[2]; }),
         Is("")},
        {"trace file while tracing", 29443, 0,
         Host([](PropertySources& s) {
             s.file.traceOn = 1;
             // A heap copy is needed because the string returned by File ends with this statement
             // while the block keeps the pointer.
             s.file.traceFileName = _strdup(s.dir.File("TRACE.LOG").c_str());
         }),
         [](PropertySources& s) { return s.dir.File("TRACE.LOG"); }},
        {"trace file while not tracing", 29443, 0,
         Host([](PropertySources& s) { s.file.traceFileName = _strdup(s.dir.File("TRACE.LOG").c_str()); }),
         Is("")},
        {"watched", 29444, 0, Host([](PropertySources& s) { Vex$FILE_WATCH(&s.block); }), Is("1")},
        {"held and streamed, not watched", 29444, 0,
         Host([](PropertySources& s) {
             // Sets the three other marks, so the empty answer shows that 29444 looks at the watch
             // mark alone.
             Vex$FILE_HOLDf(&s.block);
             Vex$FILE_HOLDfi(&s.block, 5);
             Vex$FILE_STREAM(&s.block);
         }),
         Is("")},
        {"held", 29445, 0, Host([](PropertySources& s) { Vex$FILE_HOLDf(&s.block); }), Is("1")},
        {"watched, streamed and held for a time, not held", 29445, 0,
         Host([](PropertySources& s) {
             Vex$FILE_WATCH(&s.block);
             Vex$FILE_STREAM(&s.block);
             // A hold with a time is kept apart from a plain hold: it must not make 29445 answer
             // 1.
             Vex$FILE_HOLDfi(&s.block, 5);
         }),
         Is("")},
        {"level", 29446, 0, Host([](PropertySources& s) { s.file.stateFlags |= kStateLevel; }), Is("1")},
        {"no level, the level toggled", 29446, 0,
         Host([](PropertySources& s) { ASSERT_EQ(WriteProperty(s.file, "29446", 0, "50", 2), kOk); }), Is("")},
        {"alt key number", 29447, 0,
         Host([](PropertySources& s) {
             s.file.stateFlags |= kStateLevel;
             // A negative number shows that the answer is written as signed.
             s.file.altKeyNumber = -7;
         }),
         Is("-7")},
        {"alt key number without level is 0", 29447, 0, Host([](PropertySources& s) { s.file.altKeyNumber = 5; }),
         Is("0")},
        {"driver name", 29453, 0, Nothing, Is("ASCII")},
        {"capability 24 is clear", 29454, 0, Nothing, Is("")},
        {"capability 22 is clear", 29508, 0, Nothing, Is("")},
        {"key count", 29455, 0, Nothing, Is("3")},
        {"flagged entries", 29456, 0, Nothing, Is("2")},
        {"entries reached by negative indexes", 29457, 0, Nothing, Is("3")},
        {"field count", 29458, 0, Nothing, Is("4")},
        {"attribute 0", 29459, 0, Attributes(kAttrib0), Is("1")},
        {"no attribute 0", 29459, 0, Attributes(uint8_t(~kAttrib0)), Is("")},
        {"oem", 29464, 0, Attributes(kAttribOem), Is("1")},
        {"not oem", 29464, 0, Attributes(uint8_t(~kAttribOem)), Is("")},
        {"attribute 2", 29465, 0, Attributes(kAttrib2), Is("1")},
        {"no attribute 2", 29465, 0, Attributes(uint8_t(~kAttrib2)), Is("")},
        {"per thread", 31893, 0, Attributes(kAttribPerThread), Is("1")},
        {"not per thread", 31893, 0, Attributes(uint8_t(~kAttribPerThread)), Is("")},
        {"create", 31942, 0, Attributes(kAttribCreate), Is("1")},
        {"no create", 31942, 0, Attributes(uint8_t(~kAttribCreate)), Is("")},
        {"trace details", 29481, 0, Host([](PropertySources& s) { s.file.traceDetails = 2; }), Is("1")},
        {"no trace details", 29481, 0, Nothing, Is("")},
        {"driver string", 29460, 0, Declared([](qk7::FileSpec& f) { f.driverString = "/TAB=4"; }), Is("/TAB=4")},
        {"owner", 29461, 0, Declared([](qk7::FileSpec& f) { f.owner = "SALES"; }), Is("SALES")},
        {"name", 29462, 0, Nothing, [](PropertySources& s) { return s.path; }},
        {"no name, OPEN refused", 29462, 0, Declared([](qk7::FileSpec& f) { f.name.clear(); }), Is("")},
        {"label", 29463, 0, Host([](PropertySources& s) { s.file.hostString = _strdup("Orders"); }), Is("Orders")},
        {"remote name", 29510, 0, Host([](PropertySources& s) { s.file.remoteName = _strdup("remote://x"); }),
         Is("remote://x")},
        {"not remote", 29510, 0, Nothing, Is("")},
        {"field-only number", 29475, 0, Nothing, Is("")},
        {"key reference with index 0", 31851, 0, Nothing, Is("")},
        {"unknown number", 12345, 0, Nothing, Is("")},
    });
}

TEST(FileProperties, TextThatIsNoNumberAnswersEmpty) {
    PropertySources s;
    PropertyAnswer answer;
    // Calls ReadProperty directly, since the helper Read takes the number as an integer and could
    // not pass a text such as NAME. It also lets the test see that the answer is a null pointer
    // and not an empty text.
    EXPECT_EQ(ReadProperty(s.file, "NAME", 0, Asc$DrvReg, kOk, answer), kOk);
    EXPECT_EQ(answer.text, nullptr);
    EXPECT_EQ(answer.length, 0);
}

// The capability word is the record's first four capability bytes, little-endian.
TEST(FileProperties, CapabilityBitsComeFromTheRecordPassed) {
    // A copy, so that the driver's own record stays as it is for the other tests.
    DriverRegistration record = Asc$DrvReg;
    // Byte 3, bit 0: 3 * 8 + 0 = 24.
    record.capabilityBytes[3] = 0x01;  // bit 24
    PropertySources s;
    EXPECT_EQ(s.Read(29454, 0, record), "1");
    EXPECT_EQ(s.Read(29508, 0, record), "");
    // Cleared again so that bit 22 is tested alone.
    record.capabilityBytes[3] = 0;
    // Byte 2, mask 0x40 is bit 6: 2 * 8 + 6 = 22.
    record.capabilityBytes[2] = 0x40;  // bit 22
    EXPECT_EQ(s.Read(29454, 0, record), "");
    EXPECT_EQ(s.Read(29508, 0, record), "1");
}

// Most properties keep the error the call had; the current key clears it.
TEST(FileProperties, ErrorSoFarIsKeptExceptByTheCurrentKey) {
    PropertySources s;
    PropertyAnswer answer;
    // The error so far goes in as the argument before the answer and comes back as the return
    // value. File and field reads both hand 37 through.
    EXPECT_EQ(ReadProperty(s.file, "29455", 0, Asc$DrvReg, 37, answer), 37);
    EXPECT_EQ(ReadProperty(s.file, "29462", 2, Asc$DrvReg, 37, answer), 37);
    // No current key is set here, so the error is cleared even when there is no address to answer.
    EXPECT_EQ(ReadProperty(s.file, "29440", 0, Asc$DrvReg, 37, answer), kOk);
}

// A numeric answer lives in the calling thread's number buffer: an answer
// made on another thread meanwhile does not overwrite it.
TEST(FileProperties, NumericAnswersOfOtherThreadsDoNotOverwrite) {
    PropertySources s;
    PropertyAnswer answer;
    // This answer stays unread until the other thread has made its own, which is the point of the
    // test.
    ASSERT_EQ(ReadProperty(s.file, "29455", 0, Asc$DrvReg, kOk, answer), kOk);
    std::thread other([] {
        PropertySources t([](qk7::FileSpec& f) {
            // Seven fields make the other thread answer 7. It has to differ from the 3 of this
            // thread, or a shared buffer would go unnoticed.
            f.fields = qk7::TextFields({{"A", 1}, {"B", 1}, {"C", 1}, {"D", 1}, {"E", 1}, {"F", 1}, {"G", 1}});
        });
        EXPECT_EQ(t.Read(29458, 0), "7");
    });
    // The join makes sure the other answer has been written before the first one is compared.
    other.join();
    EXPECT_EQ(PropertySources::Text(answer), "3");
}

// For these two numbers the index is the code being asked about, not a field. 29512 looks among
// the operations and 29513 among the types, so 0x47 is found by the first and not by the second.
// Code 0x147 has the low byte 0x47, which is supported: cutting the code down to a byte would
// wrongly answer 1.
TEST(SupportProperties, AskTheRegistrationRecordsLists) {
    RunCases({
        {"SETPROP is supported", 29512, 0x47, Nothing, Is("1")},
        {"GETPROP is supported", 29512, 0x48, Nothing, Is("1")},
        {"the first operation", 29512, 0x01, Nothing, Is("1")},
        {"the last operation", 29512, 0x66, Nothing, Is("1")},
        {"PREVIOUS is not", 29512, 0x1F, Nothing, Is("")},
        {"a type code is no operation", 29512, 0x12, Nothing, Is("")},
        {"code 0 is nothing", 29512, 0, Nothing, Is("")},
        {"a code beyond a byte", 29512, 0x147, Nothing, Is("")},
        {"group type", 29513, 0x16, Nothing, Is("1")},
        {"text type", 29513, 0x12, Nothing, Is("1")},
        {"an operation is no type", 29513, 0x47, Nothing, Is("")},
        {"type 0", 29513, 0, Nothing, Is("")},
    });
}

// Positive indexes count fields from 1, so index 2 is fields[1], and an index past the fourth
// field answers empty without an error. 31851 is the exception: its index counts keys, so index 3
// is keyBlocks[2] and index 4 is already past the end. Field 4 starts at the offset of field 1,
// which is why its overlay answer is 1.
TEST(FieldProperties, AnswerFromTheFieldMap) {
    RunCases({
        {"label", 29463, 1, Nothing, Is("CUSTOMER")},
        {"name equal to the label", 29462, 1, Nothing, Is("")},
        {"external name", 29462, 2, Nothing, Is("CUST_NAME")},
        {"size", 31929, 3, Nothing, Is("10")},
        {"group member count", 29458, 1, Nothing, Is("2")},
        {"plain field counts 1", 29458, 2, Nothing, Is("1")},
        {"dimension", 29475, 3, Nothing, Is("5")},
        {"no dimension", 29475, 2, Nothing, Is("0")},
        {"overlays the first field at its offset", 29476, 4, Nothing, Is("1")},
        {"overlays none", 29476, 2, Nothing, Is("0")},
        {"last field", 29463, 4, Nothing, Is("ALIAS")},
        {"beyond the fields", 29463, 5, Nothing, Is("")},
        {"far beyond the fields", 29458, INT_MAX, Nothing, Is("")},
        {"value of a field", 31935, 2, Nothing, Is("")},
        {"value with index 0", 31935, 0, Nothing, Is("")},
        {"file-only number", 29455, 1, Nothing, Is("")},
        {"unknown number", 12345, 1, Nothing, Is("")},
        {"null label", 29463, 2,
         Host([](PropertySources& s) {
             // The label is released before its pointer is cleared, as nothing would point to that
             // memory afterwards.
             _free(s.fields[1].label);
             s.fields[1].label = nullptr;
         }),
         Is("")},
        {"key reference", 31851, 1, Nothing, [](PropertySources& s) { return s.Address(&s.keyBlocks[0]); }},
        {"last key reference", 31851, 3, Nothing, [](PropertySources& s) { return s.Address(&s.keyBlocks[2]); }},
        {"key reference beyond the keys", 31851, 4, Nothing, Is("")},
    });
}

// Index -n means the nth entry without the flag, counted from the front. Two of the five entries
// are flagged and skipped, so -3 lands on keyTable[4] and -4 finds nothing. INT_MIN has no
// positive counterpart in 32 bits, so code that simply negates the index would overflow; the read
// must answer empty.
TEST(EntryProperties, NegativeIndexesSkipFlaggedEntries) {
    RunCases({
        {"size of the first unflagged entry", 31929, -1, Nothing, Is("8")},
        {"name", 29462, -1, Nothing, Is("FIRST")},
        {"label of the second", 29463, -2, Nothing, Is("Second")},
        {"third", 29462, -3, Nothing, Is("THIRD")},
        {"flag 1", 29473, -1, Nothing, Is("1")},
        {"no flag 1", 29473, -2, Nothing, Is("")},
        {"value", 31935, -1, Nothing, Is("abcdefgh")},
        {"value 2", 31744, -2, Nothing, Is("xyz")},
        {"value without memory", 31935, -3,
         Host([](PropertySources& s) { s.file.keyTable[4].data = nullptr; }),  // a host entry with no memory
         Is("")},
        {"beyond the unflagged entries", 29462, -4, Nothing, Is("")},
        {"most negative index", 29462, INT_MIN, Nothing, Is("")},
        {"file-only number", 29455, -1, Nothing, Is("")},
        {"support number with a negative index", 29512, -1, Nothing, Is("")},
        {"no key table", 29462, -1, Declared([](qk7::FileSpec& f) { f.keyTable.clear(); }), Is("")},
    });
}

// The value answer is the entry's own memory, dataSize bytes long.
TEST(EntryProperties, ValueAnswersTheEntrysMemory) {
    PropertySources s;
    PropertyAnswer answer;
    EXPECT_EQ(ReadProperty(s.file, "31935", -1, Asc$DrvReg, kOk, answer), kOk);
    // Compares the two addresses, not the characters: a copy with the same content would fail.
    EXPECT_EQ(answer.text, s.firstValue);
    EXPECT_EQ(answer.length, 8);
}

// One read from key 0. The flags go into the declaration, and the component is passed as the
// index, counted from 1.
struct KeyCase {
    const char* what;
    int32_t number;
    int32_t component;
    uint8_t keyFlags;
    const char* expected;
};

// The cases with a clear flag set the other low bits, so reading a wrong bit would answer 1. For
// example 0x3B is 0x3F without 0x04, and 0x1E lacks both bit 0 and bit 5, either of which is
// enough for 29467. Bit 5 also decides between INDEX and KEY. Component 0, a negative one and one
// past the second answer empty.
TEST(KeyProperties, AnswerFromTheKeyAndItsComponents) {
    const KeyCase cases[] = {
        {"component count", 29466, 0, 0, "2"},
        {"flag 0 from bit 0", 29467, 0, 0x01, "1"},
        {"flag 0 from bit 5", 29467, 0, 0x20, "1"},
        {"flag 0 clear", 29467, 0, 0x1E, ""},
        {"label", 29463, 0, 0, "ByName"},
        {"name", 29462, 0, 0, "BYNAME"},
        {"flag 2", 29469, 0, 0x04, "1"},
        {"flag 2 clear", 29469, 0, 0x3B, ""},
        {"flag 1", 29468, 0, 0x02, "1"},
        {"flag 1 clear", 29468, 0, 0x3D, ""},
        {"flag 4", 29470, 0, 0x10, "1"},
        {"flag 4 clear", 29470, 0, 0x2F, ""},
        {"index", 31745, 0, 0x20, "INDEX"},
        {"key", 31745, 0, 0x1F, "KEY"},
        {"ascending component", 29472, 1, 0, ""},
        {"descending component", 29472, 2, 0, "1"},
        {"component field", 29471, 1, 0, "2"},
        {"second component field", 29471, 2, 0, "4"},
        {"order of component 0", 29472, 0, 0, ""},
        {"field of component 0", 29471, 0, 0, ""},
        {"order beyond the components", 29472, 3, 0, ""},
        {"field beyond the components", 29471, 3, 0, ""},
        {"negative component", 29471, -1, 0, ""},
        {"unknown number", 12345, 1, 0xFF, ""},
    };
    for (const KeyCase& c : cases) {
        // The flags are set in the declaration, before the FILE is opened, so the driver's key
        // gets them the normal way. Capturing c by reference is fine because it outlives s in each
        // round.
        PropertySources s([&c](qk7::FileSpec& f) { f.keys[0].flags = c.keyFlags; });
        EXPECT_EQ(s.ReadKey(0, c.number, c.component), c.expected) << c.what;
        EXPECT_EQ(s.lastError, kOk) << c.what;
    }
}

TEST(KeyProperties, NullTextsAndMissingComponentsAnswerEmpty) {
    PropertySources s;  // key 1 has empty names and no components
    EXPECT_EQ(s.ReadKey(1, 29462, 0), "");
    EXPECT_EQ(s.ReadKey(1, 29463, 0), "");
    // A count of zero is answered as the text 0, while a missing name or component is answered as
    // empty.
    EXPECT_EQ(s.ReadKey(1, 29466, 0), "0");
    EXPECT_EQ(s.ReadKey(1, 29471, 1), "");
    PropertyAnswer answer;
    // A null key is accepted: the call returns kOk and leaves the answer null.
    EXPECT_EQ(ReadKeyProperty(nullptr, "29466", 1, answer), kOk);
    EXPECT_EQ(answer.text, nullptr);
}

// Writing a key property is accepted with kOk but has no effect. The test sends a name write
// through the operation and then compares the key byte for byte with a copy taken before.
TEST(KeyProperties, WritingChangesNothing) {
    PropertySources s([](qk7::FileSpec& f) { f.keys[0].flags = 0x21; });
    Drv_KCB before;
    // Copies the raw bytes, pointers included, so replacing a text by a new one would show as a
    // changed pointer.
    std::memcpy(&before, &s.keys[0], sizeof before);
    Call call{};
    call.file = &s.file;
    call.callKey = &s.keys[0];
    char value[] = "NEWNAME";
    char number[] = "29462";
    // Same order as for SETPROP: the value is text1 and the property number text2. The lengths 7
    // and 5 leave out the closing zero byte.
    call.text1 = {value, 7};
    call.text2 = {number, 5};
    const uint32_t component = 1;
    call.arguments = &component;
    EXPECT_EQ(OpSetPropKey(call), kOk);
    EXPECT_EQ(std::memcmp(&before, &s.keys[0], sizeof before), 0);
    // The byte comparison covers only the key's own memory. Reading the name back also catches a
    // text that was overwritten in place behind an unchanged pointer.
    EXPECT_EQ(s.ReadKey(0, 29462, 0), "BYNAME");
}

}  // namespace
