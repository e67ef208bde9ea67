// Replacing a byte buffer that a block owns: reused while the length stays,
// replaced when it changes, and never left holding a stale copy when the heap
// says no.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "file/owned_bytes.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"

namespace {

struct Block {
    AsciiFile file{};
    ~Block() { DropPendingPosition(file); }
    std::string Pending() const { return std::string(file.pendingPosition, file.pendingPositionLength); }
};

void FailNextAllocation() { qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, 0); }

TEST(OwnedBytes, CopiesIntoABufferOfItsOwn) {
    Block b;
    const char text[] = "\x05\x00\x00\x00";
    ASSERT_TRUE(KeepPendingPosition(b.file, text, 4));
    ASSERT_NE(b.file.pendingPosition, nullptr);
    EXPECT_NE(b.file.pendingPosition, text);
    EXPECT_EQ(b.Pending(), std::string(text, 4));
}

TEST(OwnedBytes, ReusesTheBufferWhileTheLengthStays) {
    Block b;
    ASSERT_TRUE(KeepPendingPosition(b.file, "abcd", 4));
    const char* first = b.file.pendingPosition;
    qk7::ResetPrimitiveCounts();
    FailNextAllocation();  // an allocation would fail: there must be none
    ASSERT_TRUE(KeepPendingPosition(b.file, "wxyz", 4));
    EXPECT_EQ(b.file.pendingPosition, first);
    EXPECT_EQ(b.Pending(), "wxyz");
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kHeap), 0u);
    qk7::ClearFaults();
}

TEST(OwnedBytes, AnEmptyCopyIsStillABuffer) {
    Block b;
    ASSERT_TRUE(KeepPendingPosition(b.file, "abcd", 4));
    ASSERT_TRUE(KeepPendingPosition(b.file, nullptr, 0));
    EXPECT_NE(b.file.pendingPosition, nullptr);  // "pending at no record" differs from "nothing pending"
    EXPECT_EQ(b.file.pendingPositionLength, 0u);
}

// Whatever the block held before, a failed allocation leaves it with no
// buffer at all (and frees the old one: the sanitizer build sees a leak).
TEST(OwnedBytes, AFailedAllocationLeavesNoBufferAndNoStaleCopy) {
    struct Case {
        const char* name;
        const char* before;  // null: no buffer before
        uint32_t beforeLength;
        uint32_t length;
    };
    const Case cases[] = {
        {"no buffer before", nullptr, 0, 4},
        {"a longer copy", "ab", 2, 4},
        {"a shorter copy", "abcd", 4, 2},
        {"an empty copy", "abcd", 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Block b;
        if (c.before != nullptr) {
            ASSERT_TRUE(KeepPendingPosition(b.file, c.before, c.beforeLength));
        }
        FailNextAllocation();
        EXPECT_FALSE(KeepPendingPosition(b.file, "wxyz", c.length));
        qk7::ClearFaults();
        EXPECT_EQ(b.file.pendingPosition, nullptr);
        EXPECT_EQ(b.file.pendingPositionLength, 0u);
    }
}

TEST(OwnedBytes, EachPositionCopyIsItsOwnBuffer) {
    AsciiFile file{};
    ASSERT_TRUE(KeepSavedPosition(file, "save", 4));
    ASSERT_TRUE(KeepResetPosition(file, "rs", 2));
    ASSERT_TRUE(KeepPendingPosition(file, "pend", 4));
    EXPECT_EQ(std::string(file.savedPosition, file.savedPositionLength), "save");
    EXPECT_EQ(std::string(file.positionArgument, file.positionArgumentLength), "rs");
    EXPECT_EQ(std::string(file.pendingPosition, file.pendingPositionLength), "pend");
    ReleaseOwnedBytes<&AsciiFile::savedPosition, &AsciiFile::savedPositionLength>(file);
    ReleaseOwnedBytes<&AsciiFile::positionArgument, &AsciiFile::positionArgumentLength>(file);
    DropPendingPosition(file);
    EXPECT_EQ(file.savedPosition, nullptr);
    EXPECT_EQ(file.positionArgument, nullptr);
    EXPECT_EQ(file.pendingPosition, nullptr);
}

}  // namespace
