// The host's error state: posting, the statement's own outcome, capture and
// restore, and the message of every code.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "runtime/src/core/detail.h"
#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/runtime.h"

namespace {

// The error state outlives a single test, so it is cleared on both sides. The two blocks are never
// opened; the tests only compare their addresses.
class HostErrors : public ::testing::Test {
protected:
    void SetUp() override { Vex$clearerror(); }
    void TearDown() override { Vex$clearerror(); }
    FileBlock file_{};
    FileBlock other_{};
};

TEST_F(HostErrors, PostedErrorStaysCurrentUntilCleared) {
    Vex$seterror(kErrNoRecord);
    Vex$SetErrorFile(&file_);
    EXPECT_EQ(Vex$ERRCODE(), kErrNoRecord);
    EXPECT_EQ(qk7::CurrentError(), kErrNoRecord);
    EXPECT_EQ(qk7::CurrentErrorFile(), &file_);
    qk7::detail::BeginStatement();  // a new statement does not clear the program's error
    EXPECT_EQ(Vex$ERRCODE(), kErrNoRecord);
    Vex$clearerror();
    EXPECT_EQ(Vex$ERRCODE(), 0);
    EXPECT_EQ(qk7::CurrentErrorFile(), nullptr);
}

// Vex$ERRCODE answers the program's error, however old, while _Vex$ErrCodeVal answers 0 until the
// running statement posts one. BeginStatement draws the line between the two.
TEST_F(HostErrors, ErrCodeValAnswersOnlyWhatTheRunningStatementPosted) {
    Vex$seterror(kErrLocked);  // left over from an earlier statement
    qk7::detail::BeginStatement();
    EXPECT_EQ(_Vex$ErrCodeVal(), 0);
    Vex$seterror(kErrNoRecord);
    EXPECT_EQ(_Vex$ErrCodeVal(), kErrNoRecord);
    qk7::detail::BeginStatement();
    EXPECT_EQ(_Vex$ErrCodeVal(), 0);
    Vex$seterror(kErrAccessDenied);
    Vex$clearerror();  // posted, then cleared by the same statement: it succeeded
    EXPECT_EQ(_Vex$ErrCodeVal(), 0);
}

TEST_F(HostErrors, ErrcodeblockRestoresCodeAndFile) {
    Vex$seterror(kErrNoRecord);
    Vex$SetErrorFile(&file_);
    // The constructor takes the code and the file together. Restoring is possible on a const
    // object and does not use up what was saved.
    const errcodeblock saved;
    Vex$seterror(kErrAccessDenied);
    Vex$SetErrorFile(&other_);
    saved.restore();
    EXPECT_EQ(Vex$ERRCODE(), kErrNoRecord);
    EXPECT_EQ(qk7::CurrentErrorFile(), &file_);
    Vex$clearerror();
    saved.restore();  // restorable more than once
    EXPECT_EQ(Vex$ERRCODE(), kErrNoRecord);
}

TEST_F(HostErrors, EachThreadHasItsOwnError) {
    Vex$seterror(kErrNoRecord);
    // Starts at a value no check expects, so that the 0 found later must have been written by the
    // thread.
    int32_t seen = -5;
    std::thread other([&] {
        seen = Vex$ERRCODE();
        Vex$seterror(kErrLocked);
    });
    // Joining first makes it valid to read seen, and ensures that the other thread has already
    // posted kErrLocked when this thread's own error is checked.
    other.join();
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(Vex$ERRCODE(), kErrNoRecord);
}

TEST(ErrorMessages, EveryCodeHasItsOwnText) {
    const int32_t codes[] = {
        kErrFileNotFound, kErrPathNotFound, kErrAccessDenied, kErrNoMemory, kErrLocked, kErrFileNotOpen,
        kErrNoRecord, kErrRecordMoved, kErrNoFileName, kErrBadDeclaration, kErrNotCreatable,
        kErrBadRecordLayout, kErrNoSnapshot, kErrBadFieldType, kErrNotSupported, kErrRemoteActive,
        kErrNoRemoteDriver, kErrNoRemoteFile, kErrTooManyOpenFiles, kErrInvalidHandle, kErrDeviceIo,
        kErrSystem, kErrBadName, kErrFileAlreadyOpen, kErrDiskFull, kErrFileTooLarge, kErrFileExists,
    };
    std::set<std::string> texts;
    for (int32_t code : codes) {
        const std::string text = qk7::ErrorMessage(code);
        EXPECT_FALSE(text.empty()) << code;
        // An unknown code gets a text built from its number, as 1234 does below. A real message
        // therefore must not contain "Error " followed by a blank anywhere.
        EXPECT_EQ(text.find("Error "), std::string::npos) << code << " has only the generic text";
        texts.insert(text);
    }
    // The set drops duplicates, so it is as large as the list only if all texts differ. Listing
    // one code twice would fail here too.
    EXPECT_EQ(texts.size(), std::size(codes)) << "two codes share a message";
    EXPECT_STREQ(qk7::ErrorMessage(0), "");
    // Silent success counts as no error and has an empty message like 0, which is why it is
    // missing from the list above.
    EXPECT_STREQ(qk7::ErrorMessage(kSilentSuccess), "");
    EXPECT_STREQ(qk7::ErrorMessage(1234), "Error 1234");
}

}  // namespace
