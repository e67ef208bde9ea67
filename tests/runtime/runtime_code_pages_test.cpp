// OEM/ANSI conversion of a record's text fields, as its class descriptor
// describes them.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "host/host_api.h"
#include "qk7run/runtime.h"

namespace {

// The tests convert record buffers in place by calling Vex$OEMTOANSIdesc and Vex$ANSITOOEMdesc
// directly. What is converted follows from the record descriptor that a FileDeclaration makes out
// of a FileSpec: its text fields, or the whole record when no fields are given. This driver only
// fills the place FileDeclaration has for one. The pages in use are shared by all threads and
// outlast a test, so the fixture sets CP437 and CP1252 before and after each one.
uint32_t NoDriver(int32_t, FileBlock*, const uint32_t*) { return 0; }

// Two text fields with a 4-byte binary field between them.
qk7::FileSpec TwoTextFieldsAndANumber() {
    // The fields fill the 12 bytes without gaps: text in 0 to 3, the number in 4 to 7, text in 8
    // to 11. The text fields keep FieldSpec's default type.
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 12;
    qk7::FieldSpec first;
    first.label = "FIRST";
    first.offset = 0;
    first.elementSize = 4;
    qk7::FieldSpec number;
    number.label = "NUMBER";
    number.type = 0x03;  // a binary type: left alone
    number.offset = 4;
    number.elementSize = 4;
    qk7::FieldSpec second = first;
    second.label = "SECOND";
    second.offset = 8;
    fileSpec.fields = {first, number, second};
    return fileSpec;
}

class CodePageTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(qk7::SetCodePages("CP437", "CP1252")); }
    void TearDown() override { ASSERT_TRUE(qk7::SetCodePages("CP437", "CP1252")); }
};

TEST_F(CodePageTest, KnownBytesConvertBothWaysFieldByField) {
    qk7::FileDeclaration file(TwoTextFieldsAndANumber(), NoDriver);
    const void* descriptor = file.block()->recordDescriptor;
    // CP437 0x81 u-umlaut is CP1252 0xFC; CP437 0x9C pound sign is CP1252 0xA3.
    const std::string oem = std::string("a\x81") + "b\x9C" + "\x81\x9C\x81\x9C" + "\x81xy\x9C";
    // The literals are split because a hex escape takes every hex digit that follows: written in
    // one piece, the b after \xFC would become part of the escape.
    const std::string ansi = std::string("a\xFC") + "b\xA3" + "\x81\x9C\x81\x9C" + "\xFCxy\xA3";
    std::string record = oem;
    EXPECT_EQ(Vex$OEMTOANSIdesc(record.data(), descriptor), 0);
    EXPECT_EQ(record, ansi);  // the number in the middle is untouched
    EXPECT_EQ(Vex$ANSITOOEMdesc(record.data(), descriptor), 0);
    EXPECT_EQ(record, oem);
}

TEST_F(CodePageTest, ByteWithoutCounterpartBecomesAQuestionMark) {
    // Without fields the record counts as text over its whole length of 3 bytes.
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 3;
    qk7::FileDeclaration file(fileSpec, NoDriver);
    // CP437 0xC4 is a box-drawing line, which CP1252 lacks; CP1252 0x81 is undefined.
    std::string record = "\xC4" "A ";
    EXPECT_EQ(Vex$OEMTOANSIdesc(record.data(), file.block()->recordDescriptor), 0);
    EXPECT_EQ(record, "?A ");
    record = "\x81" "A ";
    EXPECT_EQ(Vex$ANSITOOEMdesc(record.data(), file.block()->recordDescriptor), 0);
    EXPECT_EQ(record, "?A ");
}

TEST_F(CodePageTest, OverlaidTextIsConvertedOnce) {
    // A second pass would spoil the first two bytes: 0x81 becomes 0xFC, and 0xFC read again as
    // CP437 is a superscript n, which CP1252 lacks, so they would end as question marks.
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 4;
    qk7::FieldSpec whole;
    whole.label = "WHOLE";
    whole.elementSize = 4;
    qk7::FieldSpec again = whole;  // the same bytes under a second name
    again.label = "AGAIN";
    again.elementSize = 2;
    fileSpec.fields = {whole, again};
    qk7::FileDeclaration file(fileSpec, NoDriver);
    std::string record = "\x81\x81\x81\x81";
    EXPECT_EQ(Vex$OEMTOANSIdesc(record.data(), file.block()->recordDescriptor), 0);
    EXPECT_EQ(record, "\xFC\xFC\xFC\xFC");
}

TEST_F(CodePageTest, DimensionedFieldConvertsEveryElementAndNothingBeyondTheRecord) {
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 6;
    qk7::FieldSpec cells;
    cells.label = "CELLS";
    cells.elementSize = 2;
    // Two elements of 2 bytes cover offsets 0 to 3. The copy at offset 4 would reach to 7, but the
    // record ends at 5, so only bytes 4 and 5 of it are converted.
    cells.dimensions = {2};
    qk7::FieldSpec tail = cells;  // claims 4 bytes from offset 4 of a 6-byte record
    tail.label = "TAIL";
    tail.offset = 4;
    fileSpec.fields = {cells, tail};
    qk7::FileDeclaration file(fileSpec, NoDriver);
    std::string buffer = std::string("\x81\x81\x81\x81\x81\x81") + "\x81\x81";  // 2 bytes past the record
    EXPECT_EQ(Vex$OEMTOANSIdesc(buffer.data(), file.block()->recordDescriptor), 0);
    EXPECT_EQ(buffer, std::string(6, '\xFC') + "\x81\x81");
}

TEST_F(CodePageTest, OtherCodePagesAndUnknownNames) {
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 1;
    qk7::FileDeclaration file(fileSpec, NoDriver);
    EXPECT_FALSE(qk7::SetCodePages("NO-SUCH-PAGE", "CP1252"));
    std::string record = "\x81";
    (void)Vex$OEMTOANSIdesc(record.data(), file.block()->recordDescriptor);
    EXPECT_EQ(record, "\xFC");  // the tables in use stay
    // The file was declared before this change, and its descriptor still converts with the new
    // pages: the tables are looked up at the time of the call.
    ASSERT_TRUE(qk7::SetCodePages("CP850", "ISO-8859-1"));
    record = "\x9B";  // CP850 o-slash
    (void)Vex$OEMTOANSIdesc(record.data(), file.block()->recordDescriptor);
    // Under CP437 0x9B is the cent sign, which would give 0xA2, so 0xF8 can only come from the new
    // tables.
    EXPECT_EQ(record, "\xF8");
}

TEST_F(CodePageTest, NullRecordOrDescriptorConvertsNothing) {
    std::string record = "\x81";
    // A missing descriptor or record gives the same 0 as a conversion that worked, so the return
    // value does not tell them apart.
    EXPECT_EQ(Vex$OEMTOANSIdesc(record.data(), nullptr), 0);
    EXPECT_EQ(record, "\x81");
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 1;
    qk7::FileDeclaration file(fileSpec, NoDriver);
    EXPECT_EQ(Vex$OEMTOANSIdesc(nullptr, file.block()->recordDescriptor), 0);
}

TEST_F(CodePageTest, ThreadsConvertWithTheSameTables) {
    qk7::FileSpec fileSpec;
    fileSpec.recordLength = 64;
    qk7::FileDeclaration file(fileSpec, NoDriver);
    const void* descriptor = file.block()->recordDescriptor;
    std::vector<std::thread> threads;
    // One counter per thread, written by that thread alone and read only after the joins.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; the rest can be captured by
        // reference since the threads are joined before it goes away.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                std::string record(64, '\x81');
                (void)Vex$OEMTOANSIdesc(record.data(), descriptor);
                // Adds 1 for each record that came out right, so a thread without a single bad
                // conversion ends at 200.
                good[t] += record == std::string(64, '\xFC');
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 200);
}

}  // namespace
