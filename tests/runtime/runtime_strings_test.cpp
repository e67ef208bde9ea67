// The string stack, DynStr and the driver's text helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "host/host_api.h"
#include "qk7run/runtime.h"

namespace {

// The stack outlives a single test, since tests run one after another on the same thread. Clearing
// it on both sides keeps a text left by a failed test from upsetting the depth checks of the next.
class StringStack : public ::testing::Test {
protected:
    void SetUp() override { qk7::ClearStringStack(); }
    void TearDown() override { qk7::ClearStringStack(); }
};

// The bytes are a std::string built with an explicit size where they contain zeros, which a plain
// literal would cut short. The length is either a byte count or one of the kText constants.
struct PushCase {
    const char* what;
    std::string bytes;  // what is handed to Vex$PushString
    int32_t length;
    std::string expected;
};

TEST_F(StringStack, PushHonoursTheLengthConventions) {
    // The literal after \x03 is split because a hex escape takes every hex digit that follows, and
    // abcdef are all hex digits. The row with first byte 200 catches a length read as a signed
    // char, which would come out as -56.
    const PushCase cases[] = {
        {"counted, embedded zero", std::string("ab\0cd", 5), 5, std::string("ab\0cd", 5)},
        {"counted, shorter than the bytes", "abcdef", 3, "abc"},
        {"zero terminated", std::string("xyz\0tail", 8), kTextZeroTerminated, "xyz"},
        {"first byte is the length", std::string("\x03" "abcdef", 7), kTextCounted, "abc"},
        {"first byte 200", std::string(1, char(200)) + std::string(200, 'q'), kTextCounted, std::string(200, 'q')},
        {"empty counted", "", 0, ""},
        {"unknown negative length", "abc", -7, ""},
    };
    for (const PushCase& c : cases) {
        Vex$PushString(c.bytes.data(), c.length);
        // The depth must be 1 even for the empty and unknown-length rows: such a push adds an
        // empty text, it is not skipped. The pop below brings the depth back to 0 for the next
        // row.
        ASSERT_EQ(qk7::StringStackDepth(), 1u) << c.what;
        EXPECT_EQ(qk7::PopResult(), c.expected) << c.what;
    }
    // A null pointer counts as an empty text even when the length claims 5 bytes.
    Vex$PushString(nullptr, 5);
    EXPECT_EQ(qk7::PopResult(), "");
    Vex$PushCString("plain");
    EXPECT_EQ(qk7::PopResult(), "plain");
}

// Texts come off in reverse order of pushing. Each popped TempString owns its text until
// Vex$freestr, which also resets the pointer and the length.
TEST_F(StringStack, PopTempTakesTheTopAndOwnsItUntilFreed) {
    Vex$PushCString("under");
    Vex$PushCString("top");
    TempString first{}, second{}, third{};
    Vex$PopTemp(&first);
    Vex$PopTemp(&second);
    ASSERT_NE(first.text, nullptr);
    EXPECT_EQ(std::string(first.text, first.length), "top");
    EXPECT_EQ(std::string(second.text, second.length), "under");
    // The popped text no longer belongs to the stack: pushing more leaves it intact.
    Vex$PushCString("later");
    EXPECT_EQ(std::string(first.text, first.length), "top");
    Vex$freestr(&first);
    Vex$freestr(&second);
    EXPECT_EQ(first.text, nullptr);
    EXPECT_EQ(first.length, 0);
    EXPECT_EQ(qk7::PopResult(), "later");
    // The stack is empty by now, so the pop yields a null text, and freeing that must be accepted
    // too.
    Vex$PopTemp(&third);
    EXPECT_EQ(third.text, nullptr) << "an empty stack pops nothing";
    EXPECT_EQ(third.length, 0);
    Vex$freestr(&third);
}

// Length is 0 both for an empty text and for an empty stack, so only the text pointer tells them
// apart: non-null here, null when there was nothing to pop.
TEST_F(StringStack, AnEmptyPushedTextIsPoppedAsATextNotAsNothing) {
    Vex$PushString("", 0);
    TempString t{};
    Vex$PopTemp(&t);
    EXPECT_NE(t.text, nullptr);
    EXPECT_EQ(t.length, 0);
    Vex$freestr(&t);
}

// The target is a fixed-width area: a longer text is cut, a shorter one is filled with blanks, and
// an empty stack gives blanks only.
TEST_F(StringStack, PopStringCutsAndBlankPads) {
    struct Case {
        const char* pushed;  // null: nothing pushed
        std::string expected;
    } cases[] = {
        {"abc", "abc  "},
        {"abcdefgh", "abcde"},
        {"abcde", "abcde"},
        {"", "     "},
        {nullptr, "     "},
    };
    for (const Case& c : cases) {
        if (c.pushed != nullptr) Vex$PushCString(c.pushed);
        // Six marks, of which the pop may overwrite five. The sixth must survive, so "abc" gives
        // "abc  #"; a terminating zero written after the field would show up here.
        char area[7] = "######";
        Vex$PopString(area, 5);
        EXPECT_EQ(std::string(area, 6), c.expected + "#") << (c.pushed ? c.pushed : "(empty stack)");
        // A cut text is still removed whole; the "fgh" that did not fit is not left on the stack.
        EXPECT_EQ(qk7::StringStackDepth(), 0u);
    }
}

TEST_F(StringStack, EachThreadHasItsOwnStack) {
    Vex$PushCString("main");
    // Starts at 99 so that a 0 can only have come from the thread. The results are read after the
    // join, when the thread can no longer write them.
    size_t otherDepth = 99;
    std::string otherTop;
    std::thread other([&] {
        otherDepth = qk7::StringStackDepth();
        Vex$PushCString("other");
        otherTop = qk7::PopResult();
    });
    other.join();
    EXPECT_EQ(otherDepth, 0u);
    EXPECT_EQ(otherTop, "other");
    EXPECT_EQ(qk7::PopResult(), "main");
}

TEST_F(StringStack, DynStrMovesTextsToAndFromTheStack) {
    DynStr empty;
    EXPECT_EQ(empty.length(), 0u);
    EXPECT_STREQ(empty, "");

    // The first byte, 2, limits the text to "xy". The temporary string is gone after this
    // statement, so the checks below also need the object to hold its own copy.
    DynStr copy(std::string("\x02xyz", 4).c_str(), kTextCounted);
    EXPECT_EQ(std::string(copy, copy.length()), "xy");
    copy.Append("+1", 2);
    // Appending a null pointer adds nothing, whatever length comes with it.
    copy.Append(nullptr, 9);
    EXPECT_EQ(std::string(copy, copy.length()), "xy+1");
    // Pushing does not empty the object: both pushes put "xy+1" on the stack, as the pops further
    // down confirm.
    copy.PushString();
    copy.PushString();
    EXPECT_EQ(qk7::StringStackDepth(), 2u);

    DynStr popped;
    popped.PopString();
    EXPECT_EQ(std::string(popped, popped.length()), "xy+1");
    const std::string position("\x01\x00\x00\x00", 4);
    Vex$PushString(position.data(), 4);
    popped.PopString();  // replaces the contents, binary bytes kept
    EXPECT_EQ(std::string(popped, popped.length()), position);
    popped.PopString();
    EXPECT_EQ(std::string(popped, popped.length()), "xy+1");
    popped.PopString();  // empty stack: empty contents
    EXPECT_EQ(popped.length(), 0u);
    EXPECT_STREQ(popped, "");
}

struct CopyCase {
    const char* what;
    std::string bytes;
    int32_t length;
    std::string expected;
};

// The length conventions are those of Vex$PushString, but the result is a new zero-terminated
// block that the caller releases with _free. Odd input gives an empty string, never null.
TEST(DriverTexts, MakeCStringCopiesEveryDescriptorForm) {
    const CopyCase cases[] = {
        {"counted", "name.txtXX", 8, "name.txt"},
        {"zero terminated", "name.txt", kTextZeroTerminated, "name.txt"},
        {"length prefixed", std::string("\x04" "nameXX", 7), kTextCounted, "name"},
        {"counted zero", "abc", 0, ""},
        {"unknown negative", "abc", -3, ""},
    };
    for (const CopyCase& c : cases) {
        char* copy = _drv_MakeCSTRING(c.bytes.data(), c.length);
        ASSERT_NE(copy, nullptr) << c.what;
        EXPECT_EQ(std::string(copy), c.expected) << c.what;
        // Handing back the input pointer would pass the text comparison in the zero-terminated
        // row, and _free would then be given memory it does not own.
        EXPECT_NE(copy, c.bytes.data()) << c.what;
        _free(copy);
    }
    char* none = _drv_MakeCSTRING(nullptr, 12);
    ASSERT_NE(none, nullptr);
    EXPECT_STREQ(none, "");
    _free(none);
}

// Only the letters a to z change; the byte \xe4 passes through as it was. A null input gives an
// empty string that must be freed like any other.
TEST(DriverTexts, StrupMakesANewCapitalisedCopy) {
    char original[] = "Quick-Scan on/1\xe4";
    char* upper = _drv_Strup(original);
    ASSERT_NE(upper, nullptr);
    EXPECT_NE(upper, original);
    EXPECT_STREQ(upper, "QUICK-SCAN ON/1\xe4");
    EXPECT_STREQ(original, "Quick-Scan on/1\xe4") << "the original is never changed";
    _free(upper);
    char* empty = _drv_Strup(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    _free(empty);
}

// A code without a name of its own becomes TYPE and its decimal value: 0xEE is 14 * 16 + 14, hence
// TYPE238.
TEST(DriverTexts, TypeNames) {
    EXPECT_STREQ(_drv_GetTypeName(0x12), "STRING");
    EXPECT_STREQ(_drv_GetTypeName(0x16), "GROUP");
    EXPECT_STREQ(_drv_GetTypeName(0xEE), "TYPE238");
    EXPECT_STREQ(_drv_GetTypeName(0), "TYPE0");
}

}  // namespace
