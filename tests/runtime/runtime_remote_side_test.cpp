// The runtime's own remote side: the hook variables, and what each hook takes
// from the driver, records and answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "qk7run/remote_side.h"
#include "qk7run/runtime.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;

namespace {

// The hooks, the record of calls and the string stack are shared by the whole process, so each
// test starts and ends with them cleared. Tests that index the recorded calls count on the record
// being empty after SetUp.
class RemoteSideTest : public ::testing::Test {
protected:
    void SetUp() override {
        qk7::ClearStringStack();
        qk7::RemoteSideOptions options;
        options.knownLocations = {"remote://a", "remote://b"};
        options.answerCode = 0;
        options.stateWord = 0x41;
        qk7::InstallRemoteSide(options);
        qk7::ClearRemoteCalls();
    }
    void TearDown() override {
        qk7::UninstallRemoteSide();
        qk7::ClearRemoteCalls();
        qk7::ClearStringStack();
    }
    // The location is pushed last and so lies on top; the hook takes it first, which is why the
    // record lists the location before ASCII.
    static int32_t FindDriver(const char* location) {
        Vex$PushCString("ASCII");
        Vex$PushCString(location);
        return _FindRemoteDriver();
    }
    // The tests use only the address of this block, as the identity of a file.
    FileBlock file_{};
};

// This test stays outside the fixture because SetUp would install the hooks before the first null
// checks.
TEST(RemoteHooks, AreNullUntilInstalledAndAfterUninstall) {
    EXPECT_EQ(_FindRemoteDriver, nullptr);
    EXPECT_EQ(_FindRemoteFile, nullptr);
    EXPECT_EQ(_CallRemoteFile, nullptr);
    EXPECT_EQ(_DestroyRemoteFile, nullptr);
    qk7::InstallRemoteSide();
    EXPECT_NE(_FindRemoteDriver, nullptr);
    EXPECT_NE(_CallRemoteFile, nullptr);
    qk7::UninstallRemoteSide();
    EXPECT_EQ(_FindRemoteDriver, nullptr);
    EXPECT_EQ(_DestroyRemoteFile, nullptr);
}

TEST_F(RemoteSideTest, FindDriverTakesBothTextsAndKnowsItsLocations) {
    const int32_t b = FindDriver("remote://b");
    EXPECT_NE(b, 0);
    EXPECT_NE(FindDriver("remote://a"), b);
    EXPECT_EQ(FindDriver("remote://elsewhere"), 0);
    // Three lookups pushed six strings. A depth of 0 shows that the refused location also had both
    // of its texts taken off the stack.
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
    const auto calls = qk7::RemoteCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].hook, "FindRemoteDriver");
    EXPECT_EQ(calls[0].texts, (std::vector<std::string>{"remote://b", "ASCII"}));
}

TEST_F(RemoteSideTest, FindFileAnswersOneHandlePerFileAndThreadUntilDestroyed) {
    const int32_t driver = FindDriver("remote://a");
    // A handle belongs to the combination of driver, file and thread: repeating all three answers
    // h1 again, while thread 3 gets a handle of its own.
    const int32_t h1 = _FindRemoteFile(driver, &file_, 0);
    EXPECT_NE(h1, 0);
    EXPECT_EQ(_FindRemoteFile(driver, &file_, 0), h1);
    const int32_t h2 = _FindRemoteFile(driver, &file_, 3);
    EXPECT_NE(h2, 0);
    EXPECT_NE(h2, h1);
    EXPECT_EQ(_FindRemoteFile(0, &file_, 0), 0);  // not a driver it gave out
    _DestroyRemoteFile(driver, &file_, 0);
    // After the destroy the same combination gets a new handle; the old number is not handed out
    // again here.
    EXPECT_NE(_FindRemoteFile(driver, &file_, 0), h1);
    const auto calls = qk7::RemoteCalls();
    // Index 0 is the driver lookup and 1 to 4 are the file lookups, including the refused one with
    // driver 0, so the destroy is at index 5.
    ASSERT_GE(calls.size(), 6u);
    EXPECT_EQ(calls[1].hook, "FindRemoteFile");
    // Recorded values are 32 bits wide, so the expected address is narrowed in the same way.
    EXPECT_EQ(calls[1].values, (std::vector<uint32_t>{uint32_t(driver), uint32_t(uintptr_t(&file_)), 0u}));
    EXPECT_EQ(calls[5].hook, "DestroyRemoteFile");
    EXPECT_EQ(calls[5].values, (std::vector<uint32_t>{uint32_t(driver), uint32_t(uintptr_t(&file_)), 0u}));
}

TEST_F(RemoteSideTest, FindFileAnswersNothingWhenTheSideFindsNoFiles) {
    qk7::RemoteSideOptions options;
    options.findsFiles = false;
    // Installing again replaces the options of the fixture without an uninstall between. The
    // location here is not in the fixture's list yet gets a driver, so the 0 below comes from
    // findsFiles alone.
    qk7::InstallRemoteSide(options);
    const int32_t driver = FindDriver("remote://here");
    ASSERT_NE(driver, 0);
    EXPECT_EQ(_FindRemoteFile(driver, &file_, 0), 0);
}

TEST_F(RemoteSideTest, CallReadsEachOperationsArguments) {
    // No lookup gave out this handle; the call hook accepts it and records it as it stands.
    const int32_t h = 0x5151;
    const char* text = nullptr;
    int32_t length = 0;
    EXPECT_EQ(_CallRemoteFile(h, 0x07), 0);                  // CLOSE
    EXPECT_EQ(_CallRemoteFile(h, 0x68, 9u), 0);              // CLOSE_DETACH
    EXPECT_EQ(_CallRemoteFile(h, 0x19, kReadWriteDenyNone), 0);            // OPEN
    EXPECT_EQ(_CallRemoteFile(h, 0x30, kReadDenyNone), 0);            // SHARE
    EXPECT_EQ(_CallRemoteFile(h, 0x3D, 0, &text, &length), 0);  // POSITION
    // The answer comes back as a pointer and a length, and the string is built from both, so the
    // check does not depend on a terminator.
    EXPECT_EQ(std::string(text, size_t(length)), "REMOTE:POSITION");
    // The data holds zero bytes, so its length of 4 travels with it; read as a C string it would
    // end after the first byte.
    EXPECT_EQ(_CallRemoteFile(h, 0x3F, 0, "\x01\x00\x00\x00", 4), 0);  // RESET
    EXPECT_EQ(_CallRemoteFile(h, 0x3C, "TAB=2", 0, &text, &length), 0);  // SEND
    EXPECT_EQ(std::string(text, size_t(length)), "REMOTE:SEND");
    // The hook takes the number from the top first and then the value, so the record shows 29460
    // before ON.
    Vex$PushString("ON", 2);     // the value, under
    Vex$PushString("29460", 5);  // the property number, on top
    uint32_t stateWord = 0;
    EXPECT_EQ(_CallRemoteFile(h, 0x47, 29460, 2u, &stateWord), 0);  // SETPROP
    EXPECT_EQ(stateWord, 0x41u);
    EXPECT_EQ(qk7::StringStackDepth(), 0u);

    struct Expected {
        int32_t operation;
        std::vector<uint32_t> values;
        std::vector<std::string> texts;
    };
    // Rows follow the order of the calls above. The values start with the handle and go on with
    // the numeric arguments, including the length 4 of RESET; input strings go to the texts, and
    // the pointers that receive answers are not recorded.
    const Expected expected[] = {
        {0x07, {h}, {}},
        {0x68, {h, 9}, {}},
        {0x19, {h, kReadWriteDenyNone}, {}},
        {0x30, {h, kReadDenyNone}, {}},
        {0x3D, {h, 0}, {}},
        {0x3F, {h, 0, 4}, {std::string("\x01\x00\x00\x00", 4)}},
        {0x3C, {h, 0}, {"TAB=2"}},
        {0x47, {h, 29460, 2}, {"29460", "ON"}},
    };
    const auto calls = qk7::RemoteCalls();
    // The sizes must agree before the loop, since it indexes the expected rows by the position of
    // the call.
    ASSERT_EQ(calls.size(), std::size(expected));
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].hook, "CallRemoteFile") << i;
        EXPECT_EQ(calls[i].operation, expected[i].operation) << i;
        EXPECT_EQ(calls[i].values, expected[i].values) << i;
        EXPECT_EQ(calls[i].texts, expected[i].texts) << i;
    }
}

TEST_F(RemoteSideTest, EveryForwardedOperationAnswersTheChosenCode) {
    qk7::RemoteSideOptions options;
    options.answerCode = 33;
    options.stateWord = 0x7;
    qk7::InstallRemoteSide(options);
    EXPECT_EQ(_CallRemoteFile(1, 0x18), 33);
    uint32_t stateWord = 0;
    // SETPROP takes two strings off the stack even when its value is empty, so both are pushed,
    // the property number last.
    Vex$PushString("", 0);
    Vex$PushString("1", 1);
    EXPECT_EQ(_CallRemoteFile(1, 0x47, 1, 0u, &stateWord), 33);
    EXPECT_EQ(stateWord, 0x7u);  // stored also with an error
}

TEST_F(RemoteSideTest, ClearForgetsTheRecordedCalls) {
    (void)_CallRemoteFile(1, 0x29);
    // The count is exactly 1 because SetUp cleared the record after installing the hooks.
    EXPECT_EQ(qk7::RemoteCalls().size(), 1u);
    qk7::ClearRemoteCalls();
    EXPECT_TRUE(qk7::RemoteCalls().empty());
}

}  // namespace
