// The result scratch buffer: growth to n | 255, release, one block per thread.
#include <gtest/gtest.h>

#include <thread>

#include "file/scratch_buffer.h"

namespace {

TEST(ScratchBuffer, GrowsToTheSizeWithItsLowBitsSet) {
    // The block belongs to the thread and may be left from an earlier test, so the sizes below
    // need a fresh start.
    ReleaseScratch();
    char* first = Reserve(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScratchSize(), 255u);
    EXPECT_EQ(Reserve(100), first);
    EXPECT_EQ(Reserve(255), first);
    // 256 | 255 is 511, so the block must grow. Its address is not compared, since growing may
    // move it.
    ASSERT_NE(Reserve(256), nullptr);
    EXPECT_EQ(ScratchSize(), 511u);
    ReleaseScratch();
    EXPECT_EQ(ScratchSize(), 0u);
    ASSERT_NE(Reserve(16), nullptr);  // allocated afresh
    EXPECT_EQ(ScratchSize(), 255u);
    ReleaseScratch();
}

TEST(ScratchBuffer, EachThreadHasItsOwnBlock) {
    ReleaseScratch();
    char* mine = Reserve(4);
    ASSERT_NE(mine, nullptr);
    mine[0] = 'm';
    char* theirs = nullptr;
    uint32_t theirSize = 0;
    std::thread other([&] {
        theirs = Reserve(300);
        if (theirs != nullptr) theirs[0] = 't';
        // ScratchSize answers for the calling thread, so the size is taken in here, before the
        // release: 300 | 255 is 511.
        theirSize = ScratchSize();
        ReleaseScratch();
    });
    other.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirSize, 511u);
    // The other thread's growth and release must leave this thread's size and contents as they
    // were.
    EXPECT_EQ(ScratchSize(), 255u);
    EXPECT_EQ(mine[0], 'm');
    ReleaseScratch();
}

TEST(ScratchBuffer, ModuleRoutineStartsEmptyAndReleasesAtShutdown) {
    ASSERT_NE(Reserve(4), nullptr);
    ScratchBufferRoutine(1);
    EXPECT_EQ(ScratchSize(), 0u);
    ScratchBufferRoutine(0);
    EXPECT_EQ(ScratchSize(), 0u);
    EXPECT_NE(Reserve(4), nullptr);
    ReleaseScratch();
}

}  // namespace
