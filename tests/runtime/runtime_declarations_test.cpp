// FILE declarations: the FileBlock, class descriptor, key arrays and record
// buffer a driver reads, and the way statements reach the driver entry.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/driver_registration.h"
#include "host/host_api.h"
#include "qk7run/host_state.h"
#include "qk7run/runtime.h"
#include "runtime/src/core/detail.h"

namespace {

// Members of the packed host records are taken by value, never bound by reference.
template <class T>
T Val(T value) {
    return value;
}

using qk7::FieldSpec;
using qk7::FileDeclaration;
using qk7::FileSpec;

// Builds one field entry for a FileSpec. Without the last two arguments it is a plain field;
// dimensions make it an array whose elementSize is that of one element, and nested counts the
// entries following a group that belong to it.
FieldSpec Field(const char* label, uint8_t type, uint32_t offset, uint32_t elementSize,
                std::vector<uint32_t> dimensions = {}, uint32_t nested = 0) {
    FieldSpec f;
    f.label = label;
    f.type = type;
    f.offset = offset;
    f.elementSize = elementSize;
    f.dimensions = std::move(dimensions);
    f.nestedCount = nested;
    return f;
}

TEST(Declaration, DescriptorDescribesTheRecordAndItsFields) {
    FileSpec fileSpec;
    fileSpec.recordLength = 135;
    // CUSTOMER overlays ID and CODE, 5 + 10 = 15 bytes from offset 0, and counts them as its 2
    // nested entries. TABLE starts at 15 with 3 * 4 elements of 10 bytes, so it ends at 135,
    // exactly the record length.
    fileSpec.fields = {Field("CUSTOMER", kFieldGroup, 0, 15, {}, 2), Field("ID", kFieldText, 0, 5),
                   Field("CODE", kFieldText, 5, 10), Field("TABLE", kFieldText, 15, 10, {3, 4})};
    fileSpec.fields[2].externalName = "cust_code";
    fileSpec.fields[2].picture = "@s10";
    FileDeclaration decl(fileSpec, nullptr);

    // Entry 0 of the descriptor is the record itself, so the declared fields move up by one:
    // fileSpec.fields[2], CODE, is read as FieldDesc(3).
    ClassDesc view(decl.block()->recordDescriptor, 0);
    ASSERT_EQ(view->NFields(), 4u);
    const FieldDescriptor* record = view->FieldDesc(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->type, kFieldGroup);
    EXPECT_EQ(record->elementSize, 135u);
    // The record counts every declared entry, the members of CUSTOMER included, not just the two
    // at the top level.
    EXPECT_EQ(record->nestedCount, 4u);

    const FieldDescriptor* code = view->FieldDesc(3);
    ASSERT_NE(code, nullptr);
    EXPECT_STREQ(code->label, "CODE");
    EXPECT_STREQ(code->externalName, "cust_code");
    EXPECT_STREQ(code->picture, "@s10");
    EXPECT_EQ(code->offset, 5u);
    EXPECT_EQ(code->elementSize, 10u);
    EXPECT_EQ(code->dimensionCount, 0);
    EXPECT_STREQ(view->FieldDesc(2)->externalName, "") << "an external name is empty, never null";

    const FieldDescriptor* table = view->FieldDesc(4);
    ASSERT_EQ(table->dimensionCount, 2);
    EXPECT_EQ(table->dimensions[0], 3u);
    EXPECT_EQ(table->dimensions[1], 4u);
    EXPECT_EQ(view->FieldDesc(1)->nestedCount, 2u);
    // Four fields occupy the indexes 1 to 4. An index past the last answers null, so a caller can
    // walk the fields until it gets one.
    EXPECT_EQ(view->FieldDesc(5), nullptr);
}

TEST(Declaration, WithoutFieldsTheRecordIsOneTextField) {
    FileSpec fileSpec;
    fileSpec.recordLength = 40;
    fileSpec.recordIsGroup = false;
    FileDeclaration decl(fileSpec, nullptr);
    ClassDesc view(decl.block()->recordDescriptor, 0);
    EXPECT_EQ(view->FieldDesc(0)->type, kFieldText) << "the error path's record that is no group";
    // With an empty field list the declaration makes up a single field, labelled RECORD and as
    // long as the record, so a driver still finds something to map.
    ASSERT_EQ(view->NFields(), 1u);
    EXPECT_STREQ(view->FieldDesc(1)->label, "RECORD");
    EXPECT_EQ(view->FieldDesc(1)->type, kFieldText);
    EXPECT_EQ(view->FieldDesc(1)->elementSize, 40u);
    // The buffer is blank from construction on; nothing has filled or cleared it here.
    EXPECT_EQ(decl.RecordText(), std::string(40, ' '));
}

// Entry 0 can be read even without a descriptor, so code may test its type for a group before it
// knows whether there are fields. Real field indexes still answer null.
TEST(Declaration, NullDescriptorIsNoGroupAndHasNoFields) {
    ClassDesc view(nullptr, 0);
    ASSERT_NE(view->FieldDesc(0), nullptr);
    EXPECT_NE(view->FieldDesc(0)->type, kFieldGroup);
    EXPECT_EQ(view->NFields(), 0u);
    EXPECT_EQ(view->FieldDesc(1), nullptr);
}

TEST(Declaration, FileBlockTextsInEachForm) {
    // Only the counted form stores the real length, 8 for "data.txt". The other two store a marker
    // constant in the length member, which tells the reader how to find the end of the text.
    struct Case {
        qk7::TextForm form;
        int32_t expectedLength;
    } cases[] = {{qk7::TextForm::kCounted, 8}, {qk7::TextForm::kZeroTerminated, kTextZeroTerminated},
                 {qk7::TextForm::kLengthPrefixed, kTextCounted}};
    for (const Case& c : cases) {
        FileSpec fileSpec;
        fileSpec.name = "data.txt";
        fileSpec.driverString = "/TAB=4";
        fileSpec.owner = "";
        fileSpec.textForm = c.form;
        FileDeclaration decl(fileSpec, nullptr);
        FileBlock* b = decl.block();
        EXPECT_EQ(Val(b->nameLength), c.expectedLength);
        // The text and its length member have to be passed together, since the length also selects
        // the form. The result is a separate heap string that the caller releases with _free, done
        // here before the pointer is used again.
        char* name = _drv_MakeCSTRING(b->nameText, b->nameLength);
        char* options = _drv_MakeCSTRING(b->driverStringText, b->driverStringLength);
        EXPECT_STREQ(name, "data.txt");
        EXPECT_STREQ(options, "/TAB=4");
        _free(name);
        _free(options);

        // The block pointer b was taken before these calls and stays valid: new texts change the
        // members of the same block. The owner goes from empty to six characters, so a text may
        // also grow.
        decl.SetName("other.txt");
        decl.SetOwner("secret");
        name = _drv_MakeCSTRING(b->nameText, b->nameLength);
        char* owner = _drv_MakeCSTRING(b->ownerText, b->ownerLength);
        EXPECT_STREQ(name, "other.txt");
        EXPECT_STREQ(owner, "secret");
        _free(name);
        _free(owner);
    }
    FileSpec longName;
    longName.name = std::string(300, 'n');
    longName.textForm = qk7::TextForm::kLengthPrefixed;
    FileDeclaration decl(longName, nullptr);
    // The 300 characters are cut to what the prefix can count. The cast matters where char is
    // signed, as the byte would otherwise compare as -1.
    EXPECT_EQ(uint8_t(decl.block()->nameText[0]), 255) << "a one-byte count holds at most 255";
}

TEST(Declaration, BlockCarriesAttributesListsAndLengths) {
    FileSpec fileSpec;
    fileSpec.attributes = kDeclCreate | kDeclOem;
    fileSpec.recordLength = 16;
    fileSpec.declCount2 = 3;
    // The override changes only what the driver reads in the block. The declaration goes on using
    // 16 as the size of its buffer, which the two length checks below tell apart.
    fileSpec.recordLengthOverride = 0x80000000u;
    FileDeclaration decl(fileSpec, nullptr);
    FileBlock* b = decl.block();
    EXPECT_EQ(Val(b->attributes), kDeclCreate | kDeclOem);
    EXPECT_EQ(Val(b->declCount1), 0);
    EXPECT_EQ(Val(b->declList1), nullptr);
    EXPECT_EQ(Val(b->declCount2), 3);
    EXPECT_NE(Val(b->declList2), nullptr);
    EXPECT_EQ(Val(b->recordLength), 0x80000000u);
    EXPECT_EQ(decl.recordLength(), 16u);
    EXPECT_EQ(Val(b->driverState), nullptr);
    EXPECT_EQ(qk7::DeclarationOf(b), &decl);
    EXPECT_EQ(Val(b->hostObject), &decl);
    // A zeroed block that no declaration owns has to be recognised as foreign, and the lookup
    // answers null for it.
    FileBlock stranger{};
    EXPECT_EQ(qk7::DeclarationOf(&stranger), nullptr);

    // Short text is padded with blanks to the record length, 5 + 11 = 16; the 20 characters
    // further down are cut to 16.
    decl.FillRecord("hello");
    EXPECT_EQ(decl.RecordText(), "hello           ");
    decl.FillRecord(std::string(20, 'x'));
    EXPECT_EQ(decl.RecordText(), std::string(16, 'x'));
}

TEST(Declaration, ClearBlanksTextAndZeroesTheRest) {
    FileSpec fileSpec;
    fileSpec.recordLength = 12;
    fileSpec.fields = {Field("NAME", kFieldText, 0, 4), Field("COUNT", 0x06, 4, 4), Field("TAIL", kFieldText, 8, 4)};
    FileDeclaration decl(fileSpec, nullptr);
    const void* descriptor = decl.block()->recordDescriptor;
    // Mode 0 goes by field type: blanks for the two text fields, zero bytes for COUNT at offsets 4
    // to 7. Modes 1 and -1 ignore the types and fill all 12 bytes with 0xFF or with zero.
    struct Case {
        int32_t mode;
        // The explicit length 12 is needed because the literal contains zero bytes; without it the
        // string would end after the first four blanks.
        std::string expected;
    } cases[] = {{0, std::string("    \0\0\0\0    ", 12)},
                 {1, std::string(12, '\xFF')},
                 {-1, std::string(12, '\0')}};
    for (const Case& c : cases) {
        // Refilled for every mode, so that a byte the clear missed shows up as a letter and not as
        // the previous mode's result.
        decl.FillRecord("abcdefghijkl");
        Vex$CLEAR(decl.record(), descriptor, c.mode);
        EXPECT_EQ(decl.RecordText(), c.expected) << c.mode;
    }
}

TEST(Declaration, ClearNeverWritesBeyondTheRecord) {
    FileSpec fileSpec;
    fileSpec.recordLength = 6;
    // B claims the bytes 4 to 13 of a record of only 6. The clear has to cut it to 2 bytes, and
    // the mark at index 6 shows whether it did.
    fileSpec.fields = {Field("A", kFieldText, 0, 4), Field("B", kFieldText, 4, 10)};
    FileDeclaration decl(fileSpec, nullptr);
    decl.record()[6] = '#';  // the byte after the record
    Vex$CLEAR(decl.record(), decl.block()->recordDescriptor, 0);
    EXPECT_EQ(decl.RecordText(), std::string(6, ' '));
    EXPECT_EQ(decl.record()[6], '#');
}

// Two keys over three text fields, which fill the record with 10 + 5 + 5 bytes. A component is a
// field number counted from 1 and an order value, so {2, 1} means field B. SECOND also names field
// 9, which does not exist, to exercise the unresolved case.
FileSpec SpecWithKeys() {
    FileSpec fileSpec;
    fileSpec.recordLength = 20;
    fileSpec.fields = qk7::TextFields({{"A", 10}, {"B", 5}, {"C", 5}});
    fileSpec.keys = {{"BYNAME", "by name", {{2, 1}, {3, 2}}, 0x21}, {"SECOND", "", {{1, 1}, {9, 1}}, 0}};
    // The third member is the size of the entry's data, whatever the text's length: "abc" is
    // padded to 6 bytes and "toolong" cut to 2.
    fileSpec.keyTable = {{"E1", "entry one", 6, 0x4, "abc"}, {"E2", "", 2, 0, "toolong"}};
    return fileSpec;
}

TEST(Declaration, KeysAndKeyTableAreLinkedBothWays) {
    FileDeclaration decl(SpecWithKeys(), nullptr);
    ASSERT_EQ(decl.keyCount(), 2u);
    EXPECT_EQ(decl.key(2), nullptr);
    for (uint32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(Val(decl.key(k)->keyControl), decl.keyControl(k));
        EXPECT_EQ(Val(decl.keyControl(k)->keyBlock), decl.key(k));
        EXPECT_EQ(qk7::detail::DeclarationOfKey(decl.key(k)), &decl);
    }
    // The control blocks lie back to back, 33 bytes apart without padding, so a driver given the
    // first one can step to the next by that size.
    EXPECT_EQ(reinterpret_cast<char*>(decl.keyControl(1)) - reinterpret_cast<char*>(decl.keyControl(0)), 33);
    const Drv_KCB* first = decl.keyControl(0);
    EXPECT_STREQ(Val(first->keyName), "BYNAME");
    EXPECT_STREQ(Val(first->keyLabel), "by name");
    EXPECT_EQ(Val(first->keyFlags), 0x21);
    ASSERT_EQ(Val(first->componentCount), 2u);
    EXPECT_EQ(Val(first->components[1].order), 2u);
    EXPECT_EQ(Val(first->components[0].field), nullptr) << "no field map before the driver has attached";
}

// The host hands the driver its key arrays after the attaching call, and the
// key components then point at the driver's own field map entries.
TEST(Declaration, UpdateAfterAttachStoresKeyArraysAndResolvesComponents) {
    FileDeclaration decl(SpecWithKeys(), nullptr);
    DriverRegistration registration{};
    // The driver chooses the size of its field map entries, so the host has to step by this value
    // and not by the size of a type of its own.
    registration.fieldBlockSize = 50;
    std::vector<char> fieldMap(3 * 50);
    Drv_FCB block{};
    block.fileBlock = decl.block();
    block.driverRecord = &registration;
    block.fieldMap = reinterpret_cast<FieldMapEntry*>(fieldMap.data());
    block.fieldCount = 3;

    // The same operation is sent twice and only the last argument differs: 0 is an ordinary call,
    // 1 the attaching one.
    _drv_update_state(&block, nullptr, 0x17, 0, 0);
    EXPECT_EQ(Val(block.keyBlocks), nullptr) << "only the attaching call hands over the arrays";

    _drv_update_state(&block, nullptr, 0x17, 0, 1);
    EXPECT_EQ(Val(block.keyBlocks), decl.keyControl(0));
    EXPECT_EQ(Val(block.keyCount), 2u);
    ASSERT_NE(Val(block.keyTable), nullptr);
    EXPECT_EQ(Val(block.keyTableCount), 2u);
    EXPECT_STREQ(Val(block.keyTable[0].label), "entry one");
    EXPECT_EQ(std::string(block.keyTable[0].data, block.keyTable[0].dataSize), "abc   ");
    EXPECT_EQ(std::string(block.keyTable[1].data, block.keyTable[1].dataSize), "to");
    EXPECT_EQ(Val(block.keyTable[0].flags), 0x4u);

    const Drv_KCB* first = decl.keyControl(0);
    // Field 2 resolves to entry (2 - 1) * 50 = 50 bytes into the map and field 3 to 100. Field 1
    // of the second key is the start of the map.
    EXPECT_EQ(Val(reinterpret_cast<char*>(first->components[0].field)), fieldMap.data() + 50);
    EXPECT_EQ(Val(reinterpret_cast<char*>(first->components[1].field)), fieldMap.data() + 100);
    const Drv_KCB* second = decl.keyControl(1);
    EXPECT_EQ(Val(reinterpret_cast<char*>(second->components[0].field)), fieldMap.data());
    EXPECT_EQ(Val(second->components[1].field), nullptr) << "field 9 of a record of 3 fields";

    // Deactivating has to clear the resolved pointers, because they lead into memory the driver
    // owns.
    Vex$deactivate_drv(decl.block());
    EXPECT_EQ(Val(first->components[0].field), nullptr) << "the field map is gone with the driver's block";
}

// A driver entry of the test's own that records what each call brought.
struct Seen {
    int32_t operation;
    FileBlock* file;
    std::vector<uint32_t> arguments;
    std::vector<std::string> texts;
    int32_t statementError;
};
std::vector<Seen> seen;

// Reads six arguments whatever the statement passed, so the sender has to supply at least that
// many. It empties the string stack, noting texts in the order they come off, and returns the
// operation plus 1000 so that a test can see the result is passed through.
uint32_t RecordingEntry(int32_t operation, FileBlock* file, const uint32_t* arguments) {
    Seen s{operation, file, std::vector<uint32_t>(arguments, arguments + 6), {}, _Vex$ErrCodeVal()};
    while (qk7::StringStackDepth() > 0) s.texts.push_back(qk7::PopResult());
    seen.push_back(s);
    return uint32_t(operation) + 1000;
}

TEST(Declaration, SendPushesTextsLastOnTopAndPadsTheArguments) {
    seen.clear();
    FileDeclaration decl(FileSpec{}, &RecordingEntry);
    EXPECT_EQ(decl.entry(), &RecordingEntry);
    Vex$seterror(33);  // an earlier statement's error
    // The entry's answer comes back unchanged: 0x47 is 71, so 1071 is expected. Two arguments are
    // given, and the other four the entry reads must be zero.
    EXPECT_EQ(decl.Send(0x47, {7, 8}, {"value", "29462"}), 0x47u + 1000);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].file, decl.block());
    EXPECT_EQ(seen[0].arguments, (std::vector<uint32_t>{7, 8, 0, 0, 0, 0}));
    EXPECT_EQ(seen[0].texts, (std::vector<std::string>{"29462", "value"})) << "popped top first";
    EXPECT_EQ(seen[0].statementError, 0) << "each Send is a statement of its own";
    Vex$clearerror();

    std::vector<uint32_t> many(20, 5);
    (void)decl.Send(0x18, many);  // more entries than the small list holds
    EXPECT_EQ(seen.back().arguments, std::vector<uint32_t>(6, 5));
}

TEST(Declaration, DestructorDetachesAnAttachedDriverBlock) {
    seen.clear();
    Vex$seterror(33);
    // Stands in for a driver's own block. The destructor calls the entry only if driverState is
    // set, as the unattached declaration at the end shows.
    char fakeState[214] = {};
    FileBlock* address = nullptr;
    {
        FileDeclaration decl(FileSpec{}, &RecordingEntry);
        address = decl.block();
        Vex$SetErrorFile(address);
        decl.block()->driverState = reinterpret_cast<AsciiFile*>(fakeState);
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].operation, 0x68);
    // The FileBlock is gone by now, so address serves for comparison and lookup only and must not
    // be dereferenced.
    EXPECT_EQ(seen[0].file, address);
    EXPECT_EQ(seen[0].arguments[0], 0u);
    EXPECT_EQ(qk7::CurrentError(), 33) << "the program's error is left as it was";
    EXPECT_EQ(qk7::CurrentErrorFile(), nullptr) << "no error names a FileBlock that is gone";
    EXPECT_EQ(qk7::DeclarationOf(address), nullptr);
    Vex$clearerror();

    seen.clear();
    { FileDeclaration unattached(FileSpec{}, &RecordingEntry); }
    EXPECT_TRUE(seen.empty()) << "nothing to detach";
}

}  // namespace
