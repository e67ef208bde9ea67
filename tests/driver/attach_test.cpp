// Attaching a FILE's block: the record's field map, the refusals of records
// a text line cannot hold, the defaults, and clean failure without memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "support/attached_file.h"
#include "file/file_state.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "runtime/src/statements/record_descriptor.h"

using qk7::FieldSpec;
using qk7::FileSpec;
using testing_support::AttachedFile;

namespace {

// The offset counts from the start of the record, also for members of a group. The type is not set
// here, so the rows that expect T count on text being the default of FieldSpec.
FieldSpec Text(const std::string& label, uint32_t offset, uint32_t size) {
    FieldSpec f;
    f.label = label;
    f.offset = offset;
    f.elementSize = size;
    return f;
}

// The members are not stored inside the group: they are the descriptors that follow it in the
// list. The count takes in every level below, so in NestedGroups the outer group has 4: the inner
// group, its two members and g2.
FieldSpec Group(const std::string& label, uint32_t offset, uint32_t size, uint32_t members) {
    FieldSpec f = Text(label, offset, size);
    f.type = kFieldGroup;
    f.nestedCount = members;
    return f;
}

// Works on its own copy, so it can wrap a call to Text inside a table row.
FieldSpec Typed(FieldSpec f, uint8_t type) {
    f.type = type;
    return f;
}

// What one map entry must say; its index is its place in the table.
struct Expected {
    uint8_t type;
    uint32_t offset;
    uint32_t size;
    // 1 for a field that lies over an earlier one, and also for the members of a group that does.
    uint32_t overlay;
    // The number of the field lain over, counted from 1, with 0 for none. In OverlayInsideGroup a
    // is 1, the group 2 and g1 3, so g2, which starts where g1 does, must say 3.
    uint32_t overlays;
    uint32_t memberCount;
};

constexpr uint8_t T = kFieldText;
constexpr uint8_t G = kFieldGroup;

struct LayoutCase {
    const char* name;
    std::vector<FieldSpec> fields;
    ErrorCode result;
    std::vector<Expected> map;  // checked when result is 0
};

// A field must start where the fields before it on its level end, or where an earlier field of
// that level starts; anything else is refused. With a at 0 to 10 and b at 10 to 15, a third field
// may start at 15, 0 or 10, but not at 3 or 20. An overlay does not move the end: in
// OverlayOfSecondField c covers 10 to 12, and d still goes on at 15. Types are checked only
// outside overlays, and after the position, so a bad type behind a gap is reported as the gap.
std::vector<LayoutCase> LayoutCases() {
    return {
        {"ConsecutiveFields", {Text("a", 0, 10), Text("b", 10, 5)}, kOk,
         {{T, 0, 10, 0, 0, 0}, {T, 10, 5, 0, 0, 0}}},
        {"OverlayOfFirstField", {Text("a", 0, 10), Text("b", 10, 5), Text("c", 0, 4)}, kOk,
         {{T, 0, 10, 0, 0, 0}, {T, 10, 5, 0, 0, 0}, {T, 0, 4, 1, 1, 0}}},
        {"OverlayOfSecondField", {Text("a", 0, 10), Text("b", 10, 5), Text("c", 10, 2), Text("d", 15, 1)}, kOk,
         {{T, 0, 10, 0, 0, 0}, {T, 10, 5, 0, 0, 0}, {T, 10, 2, 1, 2, 0}, {T, 15, 1, 0, 0, 0}}},
        {"OverlapAtNoFieldStart", {Text("a", 0, 10), Text("b", 10, 5), Text("c", 3, 2)}, kErrBadRecordLayout, {}},
        {"Gap", {Text("a", 0, 10), Text("b", 10, 5), Text("c", 20, 2)}, kErrBadRecordLayout, {}},
        {"FirstFieldNotAtZero", {Text("a", 1, 10)}, kErrBadRecordLayout, {}},
        {"Group", {Group("g", 0, 10, 2), Text("g1", 0, 4), Text("g2", 4, 6), Text("x", 10, 5)}, kOk,
         {{G, 0, 10, 0, 0, 2}, {T, 0, 4, 0, 0, 0}, {T, 4, 6, 0, 0, 0}, {T, 10, 5, 0, 0, 0}}},
        {"GapInsideGroup", {Group("g", 0, 10, 2), Text("g1", 0, 4), Text("g2", 5, 5)}, kErrBadRecordLayout, {}},
        {"NestedGroups",
         {Group("g", 0, 12, 4), Group("h", 0, 6, 2), Text("h1", 0, 3), Text("h2", 3, 3), Text("g2", 6, 6),
          Text("y", 12, 2)},
         kOk,
         {{G, 0, 12, 0, 0, 4},
          {G, 0, 6, 0, 0, 2},
          {T, 0, 3, 0, 0, 0},
          {T, 3, 3, 0, 0, 0},
          {T, 6, 6, 0, 0, 0},
          {T, 12, 2, 0, 0, 0}}},
        // Members of a group lying over a field inherit the overlay but lie
        // over nothing of their own level.
        {"OverlayingGroup", {Text("a", 0, 10), Group("g", 0, 10, 2), Text("m1", 0, 5), Text("m2", 5, 5)}, kOk,
         {{T, 0, 10, 0, 0, 0}, {G, 0, 10, 1, 1, 2}, {T, 0, 5, 1, 0, 0}, {T, 5, 5, 1, 0, 0}}},
        // Field numbers count every descriptor: inside a group they go on
        // from the group's own number.
        {"OverlayInsideGroup", {Text("a", 0, 2), Group("g", 2, 4, 2), Text("g1", 2, 4), Text("g2", 2, 2)}, kOk,
         {{T, 0, 2, 0, 0, 0}, {G, 2, 4, 0, 0, 2}, {T, 2, 4, 0, 0, 0}, {T, 2, 2, 1, 3, 0}}},
        // The walk steps over a group with its members to reach field 4.
        {"OverlayAfterGroup",
         {Group("g", 0, 4, 2), Text("g1", 0, 2), Text("g2", 2, 2), Text("b", 4, 4), Text("c", 4, 2)}, kOk,
         {{G, 0, 4, 0, 0, 2}, {T, 0, 2, 0, 0, 0}, {T, 2, 2, 0, 0, 0}, {T, 4, 4, 0, 0, 0}, {T, 4, 2, 1, 4, 0}}},
        // A member cannot lie over a field outside its group.
        {"MemberOverOuterField", {Text("a", 0, 2), Group("g", 2, 2, 1), Text("g1", 0, 2)}, kErrBadRecordLayout, {}},
        {"BadTypeAlone", {Text("a", 0, 10), Typed(Text("n", 10, 4), 0x01)}, kErrBadFieldType, {}},
        {"BadTypeInOverlay", {Text("a", 0, 10), Typed(Text("n", 0, 4), 0x01)}, kOk,
         {{T, 0, 10, 0, 0, 0}, {0x01, 0, 4, 1, 1, 0}}},
        {"BadTypeInOverlayingGroup",
         {Text("a", 0, 10), Group("g", 0, 10, 1), Typed(Text("n", 0, 10), 0x05)}, kOk,
         {{T, 0, 10, 0, 0, 0}, {G, 0, 10, 1, 1, 1}, {0x05, 0, 10, 1, 0, 0}}},
        {"BadTypeAfterGapIsAGap", {Text("a", 0, 10), Typed(Text("n", 12, 4), 0x01)}, kErrBadRecordLayout, {}},
        // A group that claims more members than the record has.
        {"GroupBeyondRecord", {Group("g", 0, 4, 3), Text("g1", 0, 4)}, kErrBadRecordLayout, {}},
    };
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutTest, MapsOrRefusesTheRecord) {
    const LayoutCase& c = GetParam();
    FileSpec fileSpec;
    fileSpec.name = "layout.txt";
    // Longer than the fields of any case, so the accepted layouts also show that fields need not
    // fill the record.
    fileSpec.recordLength = 40;
    fileSpec.fields = c.fields;
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), +c.result);
    // A refused record has no map worth comparing, so those cases end with the error code.
    if (c.result != kOk) return;
    const AsciiFile& file = attached.file();
    // The loop below takes its end from the driver's count but also indexes the expected rows, so
    // the two must agree before it starts.
    ASSERT_EQ(+file.fieldCount, c.map.size());
    ASSERT_NE(+file.fieldMap, nullptr);
    for (uint32_t k = 0; k < file.fieldCount; ++k) {
        const FieldMapEntry& e = file.fieldMap[k];
        const Expected& x = c.map[k];
        SCOPED_TRACE("entry " + std::to_string(k));
        // The unary plus passes gtest a value instead of a reference to the member, and turns
        // one-byte members into int, so that a failure prints numbers and not characters.
        EXPECT_EQ(+e.index, k);
        EXPECT_EQ(+e.type, +x.type);
        EXPECT_EQ(+e.offset, +x.offset);
        EXPECT_EQ(+e.size, +x.size);
        EXPECT_EQ(+e.overlay, +x.overlay);
        EXPECT_EQ(+e.overlays, +x.overlays);
        EXPECT_EQ(+e.memberCount, +x.memberCount);
        // The cases set no external names, so each entry must carry its label as its name.
        EXPECT_STREQ(e.name, c.fields[k].label.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Records, LayoutTest, testing::ValuesIn(LayoutCases()),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Three by four gives 12 elements, and 12 times 10 bytes gives a size of 120, the whole record.
// The element size stays that of a single element.
TEST(FieldMap, DimensionsMultiplyIntoElementsAndSize) {
    FieldSpec grid = Text("grid", 0, 10);
    grid.dimensions = {3, 4};
    grid.picture = "@s10";
    FileSpec fileSpec;
    fileSpec.recordLength = 120;
    fileSpec.fields = {grid};
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    const FieldMapEntry& e = attached.file().fieldMap[0];
    EXPECT_EQ(+e.elementCount, 12u);
    EXPECT_EQ(+e.size, 120u);
    EXPECT_EQ(+e.elementSize, 10u);
    EXPECT_STREQ(e.picture, "@s10");
}

TEST(FieldMap, ZeroDimensionGivesAnEmptyField) {
    FieldSpec none = Text("none", 0, 10);
    // Two times zero is no elements at all. The map then gives 0 for the element size as well,
    // although 10 was declared.
    none.dimensions = {2, 0};
    FileSpec fileSpec;
    fileSpec.recordLength = 10;
    fileSpec.fields = {none, Text("after", 0, 10)};
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    const FieldMapEntry* map = attached.file().fieldMap;
    EXPECT_EQ(+map[0].elementCount, 0u);
    EXPECT_EQ(+map[0].size, 0u);
    EXPECT_EQ(+map[0].elementSize, 0u);
    // It claims no bytes, so the next field starts where it does.
    EXPECT_EQ(+map[1].overlay, 0u);
}

// An external name wins over the label, and labelIsName tells which of the two was used. Without
// one, externalName is an empty string and not null.
TEST(FieldMap, NameIsExternalNameOrLabel) {
    FieldSpec named = Text("Lbl", 0, 4);
    named.externalName = "Ext";
    FileSpec fileSpec;
    fileSpec.recordLength = 8;
    fileSpec.fields = {named, Text("Plain", 4, 4)};
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    const FieldMapEntry* map = attached.file().fieldMap;
    EXPECT_STREQ(map[0].name, "Ext");
    EXPECT_STREQ(map[0].label, "Lbl");
    EXPECT_STREQ(map[0].externalName, "Ext");
    EXPECT_EQ(+map[0].labelIsName, 0);
    EXPECT_STREQ(map[1].name, "Plain");
    EXPECT_STREQ(map[1].externalName, "");
    EXPECT_EQ(+map[1].labelIsName, 1);
    // The name is a copy of its own, not the label's memory.
    EXPECT_NE(+map[1].name, +map[1].label);
}

TEST(Attach, RecordWithoutFieldsHasNoMap) {
    // Declarations always give a record one field; the runtime's own
    // descriptor can have none.
    FieldSpec record = Group("RECORD", 0, 16, 0);
    // The block will point at this descriptor, so it has to live until the detach. It is declared
    // before the declaration and is therefore destroyed after it.
    const qk7::detail::RecordDescriptor empty(record, {});
    FileSpec fileSpec;
    fileSpec.recordLength = 16;
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    const void* own = declaration.block()->recordDescriptor;
    // The descriptor is exchanged between declaring and attaching, which is why this test calls
    // AttachState itself and does not use AttachedFile.
    declaration.block()->recordDescriptor = &empty;
    ASSERT_EQ(AttachState(declaration.block(), &Asc$DrvReg), kOk);
    EXPECT_EQ(+declaration.block()->driverState->fieldCount, 0u);
    EXPECT_EQ(+declaration.block()->driverState->fieldMap, nullptr);
    (void)DetachState(declaration.block());
    // The declaration gets its own descriptor back before its destructor runs.
    declaration.block()->recordDescriptor = own;
}

TEST(Attach, RecordThatIsNoGroupIsRefused) {
    FileSpec fileSpec;
    // The fields are left at their defaults; the record's own type is enough for the refusal.
    fileSpec.recordIsGroup = false;
    AttachedFile attached(fileSpec);
    EXPECT_EQ(attached.attachResult(), kErrBadRecordLayout);
}

// 47 detaches at once; the other refusals leave the block for the frame.
struct RefusalCase {
    const char* name;
    // Zero in the rows that are not about the length.
    uint32_t recordLengthOverride;
    uint8_t declCount1;
    uint8_t declCount2;
    std::vector<FieldSpec> fields;
    ErrorCode result;
    // Whether the block still hangs on the declaration when AttachState returns. If it does, the
    // caller has to detach it, after a refusal just as after success.
    bool stillAttached;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusesInOrderAndTellsTheHost) {
    const RefusalCase& c = GetParam();
    FileSpec fileSpec;
    fileSpec.recordLength = 20;
    fileSpec.recordLengthOverride = c.recordLengthOverride;
    fileSpec.declCount1 = c.declCount1;
    fileSpec.declCount2 = c.declCount2;
    fileSpec.fields = c.fields;
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    qk7::ClearRecordedHostCalls();
    // Recording is on only during the attach, so calls made while declaring the file or cleaning
    // up cannot end up in the list.
    qk7::RecordHostCalls(true);
    const ErrorCode result = AttachState(declaration.block(), &Asc$DrvReg);
    qk7::RecordHostCalls(false);
    EXPECT_EQ(result, +c.result);
    EXPECT_EQ(declaration.block()->driverState != nullptr, +c.stillAttached);
    const std::vector<std::string> calls = qk7::RecordedHostCalls();
    // This must be fatal, because back on an empty vector is undefined.
    ASSERT_FALSE(calls.empty());
    // The host hears of the activation last in every case, refused or not.
    EXPECT_EQ(calls.back(), "Vex$activate_drv");
    if (declaration.block()->driverState != nullptr) (void)DetachState(declaration.block());
}

// 0x80000000 is the first length that needs a 32nd bit and 0x7FFFFFFF the longest one accepted.
// Two rows carry two mistakes each to fix the order of the checks: the length comes before the
// layout, and the layout before the declaration lists. The gap is between byte 5, where a ends,
// and byte 9, where b starts.
std::vector<RefusalCase> RefusalCases() {
    const std::vector<FieldSpec> good = {Text("a", 0, 20)};
    const std::vector<FieldSpec> gap = {Text("a", 0, 5), Text("b", 9, 5)};
    return {
        {"RecordLengthAbove31Bits", 0x80000000u, 0, 0, good, kErrBadDeclaration, false},
        {"LongestRecordAccepted", 0x7FFFFFFFu, 0, 0, good, kOk, true},
        {"FirstDeclarationList", 0, 1, 0, good, kErrBadDeclaration, false},
        {"SecondDeclarationList", 0, 0, 3, good, kErrBadDeclaration, false},
        {"RecordLengthBeforeLayout", 0x80000000u, 0, 0, gap, kErrBadDeclaration, false},
        {"LayoutBeforeDeclarationLists", 0, 1, 0, gap, kErrBadRecordLayout, true},
    };
}

INSTANTIATE_TEST_SUITE_P(Declarations, RefusalTest, testing::ValuesIn(RefusalCases()),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Bit 5 of the block's attributes: copied from the FileBlock's mask like the
// others, though nothing in the driver reads it.
constexpr uint8_t kAttributeBit5 = 0x20;

TEST(Attach, CopiesTheDeclarationAndSetsTextDefaults) {
    FileSpec fileSpec;
    fileSpec.name = "data.txt";
    fileSpec.owner = "owner";
    fileSpec.driverString = "/TAB=2";
    fileSpec.textForm = qk7::TextForm::kLengthPrefixed;
    fileSpec.recordLength = 30;
    fileSpec.attributes = kDeclCreate | kDeclAttribute5 | 0x01 | 0x80;  // 0x01 and 0x80 are not copied
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    const AsciiFile& file = attached.file();
    EXPECT_STREQ(file.fileName, "data.txt");
    EXPECT_STREQ(file.ownerName, "owner");
    EXPECT_STREQ(file.driverString, "/TAB=2");
    EXPECT_EQ(+file.attributes, kAttribCreate | kAttributeBit5);
    EXPECT_EQ(+file.recordLength, 30u);
    // The block works on the declaration's own record and not on a copy of it.
    EXPECT_EQ(+file.recordBuffer, attached.declaration().record());
    EXPECT_EQ(+file.fileBlock, attached.block());
    EXPECT_EQ(+file.driverRecord, &Asc$DrvReg);
    EXPECT_EQ(+file.clip, 1);
    EXPECT_EQ(+file.tabSize, 8);  // the driver string waits for OPEN
    // This must hold before the comparison below reads two bytes.
    ASSERT_EQ(+file.endOfRecordLength, 2u);
    EXPECT_EQ(std::memcmp(file.endOfRecord, "\r\n", 2), 0);
    EXPECT_EQ(+file.flags, 0);
    EXPECT_EQ(+file.bufferedFile, nullptr);
    EXPECT_EQ(+file.bufferMemory, nullptr);
    // The work buffer is made only for a file declared with kDeclOem, which this one is not.
    EXPECT_EQ(+file.oemCopy, nullptr);
}

TEST(Attach, AttributeMasksBecomeBits) {
    const std::pair<uint8_t, uint8_t> masks[] = {
        {kDeclAttribute0, kAttrib0}, {kDeclCreate, kAttribCreate},   {kDeclAttribute2, kAttrib2},
        {kDeclPerThread, kAttribPerThread}, {kDeclOem, kAttribOem}, {kDeclAttribute5, kAttributeBit5},
    };
    // Each mask is tried alone and the whole byte compared, so a mask that set a second bit would
    // fail too.
    for (const auto& [mask, bit] : masks) {
        FileSpec fileSpec;
        fileSpec.attributes = mask;
        AttachedFile attached(fileSpec);
        ASSERT_EQ(attached.attachResult(), kOk);
        EXPECT_EQ(+attached.file().attributes, bit) << int(mask);
    }
}

TEST(Attach, OemFileGetsARecordSizedWorkBuffer) {
    FileSpec fileSpec;
    fileSpec.recordLength = 64;
    fileSpec.attributes = kDeclOem;
    AttachedFile attached(fileSpec);
    ASSERT_EQ(attached.attachResult(), kOk);
    const AsciiFile& file = attached.file();
    ASSERT_NE(+file.oemCopy, nullptr);
    // The range is exactly the record length, and every byte of it must start as zero.
    EXPECT_TRUE(std::all_of(file.oemCopy, file.oemCopy + 64, [](char c) { return c == 0; }));
}

// Every allocation that attach makes, failing in turn, answers 8; the frame
// then detaches what was built (LeakSanitizer builds see anything left over).
TEST(Attach, EachFailingAllocationAnswersNoMemory) {
    // The declaration asks for everything that attach allocates on request: an external name, a
    // picture, all three file names and the OEM buffer. A part left out here would never have its
    // allocation fail.
    FieldSpec named = Text("a", 0, 10);
    named.externalName = "A";
    named.picture = "@s10";
    FileSpec fileSpec;
    fileSpec.name = "n.txt";
    fileSpec.owner = "o";
    fileSpec.driverString = "/CLIP=OFF";
    fileSpec.recordLength = 20;
    fileSpec.attributes = kDeclOem;
    fileSpec.fields = {named, Group("g", 10, 10, 1), Text("b", 10, 10)};
    qk7::FileDeclaration declaration(fileSpec, &ASCII);

    int failures = 0;
    qk7::ResetPrimitiveCounts();
    // Round n lets the nth allocation fail. The limit of 100 only keeps a broken attach from
    // looping for ever; the loop should end at the break.
    for (uint64_t nth = 1; nth < 100; ++nth) {
        qk7::InjectFault(qk7::Primitive::kHeap, nth, qk7::FaultKind::kError, 0);
        const ErrorCode result = AttachState(declaration.block(), &Asc$DrvReg);
        // The count tells whether the attach got as far as the chosen allocation. With 18
        // allocations, round 19 counts only 18, the fault has not struck, and the successful
        // attach ends the loop.
        const bool fired = qk7::PrimitiveCount(qk7::Primitive::kHeap) >= nth;
        qk7::ClearFaults();
        if (result == kOk && !fired) break;  // every allocation has had its turn
        // An attach that answered kOk although its allocation failed does not reach the break, so
        // it is caught here.
        EXPECT_EQ(result, kErrNoMemory) << "allocation " << nth;
        ++failures;
        // When the very first allocation fails there is no block, and so nothing to detach.
        if (declaration.block()->driverState != nullptr) (void)DetachState(declaration.block());
        EXPECT_EQ(+declaration.block()->driverState, nullptr);
        // The count is compared with nth, so each round has to start from zero. Resetting after
        // the detach also keeps the cleanup out of the next count.
        qk7::ResetPrimitiveCounts();
    }
    // Block, three names, map, three strings per field and two pictures,
    // OEM work buffer, end of record.
    EXPECT_EQ(failures, 18);
    // The last round succeeded and left its block attached; this also shows that the loop did not
    // just run into its limit.
    ASSERT_NE(+declaration.block()->driverState, nullptr);
    (void)DetachState(declaration.block());
}

TEST(Detach, WithoutABlockOnlyTellsTheHost) {
    FileSpec fileSpec;
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    EXPECT_EQ(DetachState(declaration.block()), kOk);
    qk7::RecordHostCalls(false);
    // The whole list is compared, so a second call to the host would fail the test, while
    // detaching twice is no error.
    EXPECT_EQ(qk7::RecordedHostCalls(), std::vector<std::string>{"Vex$deactivate_drv"});
}

TEST(Detach, ReleasesTheBlockAndTellsTheHost) {
    FileSpec fileSpec;
    qk7::FileDeclaration declaration(fileSpec, &ASCII);
    ASSERT_EQ(AttachState(declaration.block(), &Asc$DrvReg), kOk);
    // The attach has made host calls of its own, so the list is cleared only after it.
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    EXPECT_EQ(DetachState(declaration.block()), kOk);
    qk7::RecordHostCalls(false);
    EXPECT_EQ(+declaration.block()->driverState, nullptr);
    const std::vector<std::string> calls = qk7::RecordedHostCalls();
    ASSERT_FALSE(calls.empty());
    // Only the last call is fixed: the host is told once the block has been dealt with, whatever
    // calls came before.
    EXPECT_EQ(calls.back(), "Vex$deactivate_drv");
}

}  // namespace
