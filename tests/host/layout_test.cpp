// The records shared with the host, byte for byte.
#include <gtest/gtest.h>

#include <cstring>

#include "call/registration.h"
#include "file/ascii_file.h"

// Reads the record through its named members, so it proves values but not where they lie;
// BytesAtTheirOffsets pins the places. Sizes are compared with literals, so a changed block size
// fails here.
TEST(RegistrationRecord, HoldsNamesSizesAndEntry) {
    const DriverRegistration& r = Asc$DrvReg;
    EXPECT_EQ(sizeof(r), 188u);
    EXPECT_STREQ(r.driverName, "ASCII");
    EXPECT_STREQ(r.moduleName, "QK7ASCX.DLL");
    EXPECT_STREQ(r.description, "ASCII (Text)");
    EXPECT_STREQ(r.companionModule, "QK7ASCSX.DLL");
    EXPECT_LE(std::strlen(r.noticeText), 40u);
    EXPECT_EQ(r.entry, &ASCII);
    EXPECT_EQ(r.fieldBlockSize, 50u);
    EXPECT_EQ(r.keyBlockSize, 33u);
    EXPECT_EQ(r.keyEntrySize, 24u);
    EXPECT_EQ(r.fileBlockSize, 214u);
}

TEST(RegistrationRecord, BytesAtTheirOffsets) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&Asc$DrvReg);
    // Fills offsets 110 to 133: it starts where the four-byte entry at 106 ends, and the zero run
    // checked from 134 follows directly.
    const uint8_t capabilities[24] = {0x01, 0x00, 0x80, 0x00, 0x00, 0xFF, 0xFE, 0xFE, 0xFE, 0xFF, 0xFE, 0xFF,
                                      0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF};
    EXPECT_EQ(std::memcmp(bytes + 110, capabilities, 24), 0);
    for (int i = 134; i < 142; ++i) EXPECT_EQ(bytes[i], 0) << i;
    for (int i = 158; i < 170; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[187], 0);
    // Offset 106 is not a multiple of four, so the bytes are copied out instead of read through a
    // cast pointer. Equality needs an address of ASCII that fits 32 bits.
    uint32_t entry;
    std::memcpy(&entry, bytes + 106, 4);
    EXPECT_EQ(entry, reinterpret_cast<uintptr_t>(&ASCII));
    // Text fields are zero-padded to their full width.
    for (int i = 5; i < 21; ++i) EXPECT_EQ(bytes[i], 0) << i;
}

TEST(RegistrationRecord, SupportListsAreCountedEndToEnd) {
    const uint8_t* lists = Asc$DrvReg.supportLists;
    ASSERT_EQ(lists[0], 37);
    const uint8_t expected[37] = {0x01, 0x33, 0x04, 0x3B, 0x34, 0x0E, 0x07, 0x09, 0x0A, 0x0D, 0x1D, 0x35, 0x10,
                                  0x48, 0x14, 0x15, 0x17, 0x18, 0x19, 0x1B, 0x3D, 0x1E, 0x36, 0x37, 0x42, 0x25,
                                  0x26, 0x3F, 0x3C, 0x29, 0x2B, 0x47, 0x30, 0x32, 0x62, 0x63, 0x66};
    EXPECT_EQ(std::memcmp(lists + 1, expected, 37), 0);
    // A list is a count byte followed by that many codes: 37 codes fill 1 to 37, so the next count
    // is at 38.
    EXPECT_EQ(lists[38], 2);
    EXPECT_EQ(lists[39], 0x12);
    EXPECT_EQ(lists[40], 0x16);
    // The OR is zero only if all three bytes are.
    EXPECT_EQ(lists[41] | lists[42] | lists[43], 0);
}
