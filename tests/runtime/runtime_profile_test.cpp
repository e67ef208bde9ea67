// The profile calls over the INI file named by QK_PROFILE, and the walk over
// a driver string's "/" options.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "support/test_support.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The environment variable belongs to the whole process, so TearDown removes it; otherwise a later
// test would look for a file in a temporary directory of this one.
class ProfileTest : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("QK_PROFILE"); }
    // Calling this again in the same test overwrites the same path, so a loop over several
    // contents relies on each profile call reading the file anew.
    void UseProfile(const std::string& contents) {
        WriteFile(dir_.File("profile.ini"), contents);
        setenv("QK_PROFILE", dir_.File("profile.ini").c_str(), 1);
    }
    // Pass a size of at least 1. The buffer starts without a zero byte, so strlen can only match
    // the returned length once the call has written its terminator; with size 0 it writes nothing.
    static std::string String(const char* key, const char* fallback, uint32_t size = 261) {
        std::vector<char> buffer(size + 1, 'Z');
        const uint32_t length = GetProfileStringA("QKASCII", key, fallback, buffer.data(), size);
        EXPECT_EQ(std::strlen(buffer.data()), length) << key;
        return buffer.data();
    }
    TempDir dir_;
};

TEST_F(ProfileTest, WithoutVariableOrFileEveryKeyIsMissing) {
    unsetenv("QK_PROFILE");
    EXPECT_EQ(GetProfileIntA("QKASCII", "Profile", 7), 7);
    EXPECT_EQ(String("TraceFile", "ASCII.LOG"), "ASCII.LOG");
    setenv("QK_PROFILE", dir_.File("absent.ini").c_str(), 1);
    EXPECT_EQ(GetProfileIntA("QKASCII", "Profile", -4), -4);
    EXPECT_EQ(String("TraceFile", "ASCII.LOG"), "ASCII.LOG");
}

TEST_F(ProfileTest, NamesCompareWithoutCase) {
    // The section other comes first with the same key, so a lookup that ignored section names
    // would answer 9 instead of 3.
    UseProfile("[other]\nProfile=9\n[qkascii]\nPROFILE=3\ntracefile=trace.log\n");
    EXPECT_EQ(GetProfileIntA("QKASCII", "Profile", 0), 3);
    EXPECT_EQ(GetProfileIntA("QkAscii", "profile", 0), 3);
    EXPECT_EQ(String("TraceFile", "ASCII.LOG"), "trace.log");
    EXPECT_EQ(GetProfileIntA("other", "PROFILE", 0), 9);
    EXPECT_EQ(GetProfileIntA("QKASCII", "Details", 5), 5);  // absent key
}

TEST_F(ProfileTest, IntegerIsReadAsTheWindowsCallReadsIt) {
    struct Case {
        const char* value;
        int32_t expected;  // the fallback is 77
    };
    // Reading skips a leading blank, takes a sign and stops at the first character that is not a
    // digit, so 42abc gives 42. Without a digit the fallback 77 comes back, and a number beyond 32
    // bits is held at the nearest limit.
    const Case cases[] = {
        {"12", 12}, {" -3", -3}, {"+8", 8}, {"x", 77}, {"256", 256}, {"", 77},
        {"-", 77},  {"42abc", 42}, {"99999999999", INT32_MAX}, {"-99999999999", INT32_MIN},
    };
    for (const Case& c : cases) {
        UseProfile(std::string("[QKASCII]\nProfile=") + c.value + "\n");
        EXPECT_EQ(GetProfileIntA("QKASCII", "Profile", 77), c.expected) << '"' << c.value << '"';
    }
}

TEST_F(ProfileTest, StringIsCutToTheBufferAndEmptyValueIsNotTheFallback) {
    UseProfile("[QKASCII]\nTraceFile=abcdefgh\nDetails=\n");
    // The size counts the terminator: 5 leaves room for four characters, 1 for none.
    EXPECT_EQ(String("TraceFile", "x", 5), "abcd");
    EXPECT_EQ(String("TraceFile", "x", 1), "");
    EXPECT_EQ(String("Details", "fallback"), "");
    // A null fallback for a missing key reads as an empty string.
    EXPECT_EQ(String("Missing", nullptr), "");
    // With size 0 not even a terminator is stored, which the unchanged Q shows.
    char untouched = 'Q';
    EXPECT_EQ(GetProfileStringA("QKASCII", "TraceFile", "x", &untouched, 0), 0u);
    EXPECT_EQ(untouched, 'Q');
}

TEST_F(ProfileTest, FirstOccurrenceOfAKeyWins) {
    UseProfile("[QKASCII]\nProfile=1\nProfile=2\n");
    EXPECT_EQ(GetProfileIntA("QKASCII", "Profile", 0), 1);
}

// Walks the whole driver string as the driver does: start at 50, stop when
// the counter comes back 0.
std::vector<std::string> Walk(const char* driverString) {
    Drv_FCB block{};
    // The copy gives the block writable characters that outlive every call of the walk. A null
    // argument stays null in the block, so it is tested apart from an empty string.
    std::string text = driverString != nullptr ? driverString : "";
    block.driverString = driverString != nullptr ? text.data() : nullptr;
    std::vector<std::string> options;
    int32_t counter = 50;
    // The guard turns a walk that never ends into a failure, so a tested string must hold fewer
    // than 100 options.
    for (int guard = 0; guard < 100; ++guard) {
        char buffer[50];
        std::memset(buffer, 'Z', sizeof buffer);
        _drv_NextDrvStr(&block, buffer, &counter);
        EXPECT_LT(std::strlen(buffer), 50u);
        // The end is told by the counter and not by an empty buffer, because an option may itself
        // be empty.
        if (counter == 0) {
            EXPECT_STREQ(buffer, "");
            return options;
        }
        options.push_back(buffer);
    }
    ADD_FAILURE() << "the walk did not end";
    return options;
}

TEST(NextDriverString, WalksEveryOptionAndThenEnds) {
    using Options = std::vector<std::string>;
    EXPECT_EQ(Walk("ignored/TAB=2/clip=off/ALLOWDETAILS"), (Options{"TAB=2", "clip=off", "ALLOWDETAILS"}));
    // Each slash opens an option, so four slashes give four entries, two of them empty.
    EXPECT_EQ(Walk("/A//B/"), (Options{"A", "", "B", ""}));
    EXPECT_EQ(Walk("no options here"), Options{});
    EXPECT_EQ(Walk(""), Options{});
    EXPECT_EQ(Walk(nullptr), Options{});
}

TEST(NextDriverString, CutsALongOptionTo49Characters) {
    const std::string longOption(60, 'L');
    const std::string text = "/" + longOption + "/NEXT";
    const auto options = Walk(text.c_str());
    ASSERT_EQ(options.size(), 2u);
    // Of the 60 characters 49 fit beside the terminator in the 50-byte buffer, and the other 11
    // are dropped.
    EXPECT_EQ(options[0], std::string(49, 'L'));
    EXPECT_EQ(options[1], "NEXT");  // the cut does not lose the following option
}

TEST(NextDriverString, CounterBelowTheStartEndsTheWalk) {
    std::string text = "/TAB=2";
    Drv_FCB block{};
    block.driverString = text.data();
    // The old text and the valid option in the string show that the counter of 3 alone ends the
    // walk and that the buffer is emptied.
    char buffer[50] = "old";
    int32_t counter = 3;
    _drv_NextDrvStr(&block, buffer, &counter);
    EXPECT_EQ(counter, 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
