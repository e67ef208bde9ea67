// The result scratch buffer: growth to n | 255, release, one block per thread,
// freed when its thread ends and, for every thread, at unload.
#include <gtest/gtest.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of the bytes its allocator has handed out.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "file/scratch_buffer.h"

namespace {

TEST(ScratchBuffer, GrowsToTheSizeWithItsLowBitsSet) {
    ReleaseScratch();
    char* first = Reserve(4);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ScratchSize(), 255u);
    EXPECT_EQ(Reserve(100), first);
    EXPECT_EQ(Reserve(255), first);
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
        theirSize = ScratchSize();
        ReleaseScratch();
    });
    other.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirSize, 511u);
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

// Bytes the C library's allocator has handed out and not got back.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();  // the sanitizer's allocator keeps its own count
#elif defined(_WIN32)
    // The C runtime's heap, walked block by block.
    size_t used = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY) used += entry._size;
    return used;
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;  // small blocks, and large ones mapped apart
#endif
}

// Whether the allocator's counts can be read here.
bool HeapIsCounted() {
    const size_t before = HeapInUse();
    auto* probe = static_cast<volatile char*>(std::malloc(1 << 20));
    if (probe == nullptr) return false;
    probe[0] = 1;  // used, so the allocation is really made
    const bool counted = HeapInUse() >= before + (1 << 20);
    std::free(const_cast<char*>(probe));
    return counted;
}

TEST(ScratchBuffer, AThreadThatEndsLeavesNoBlockBehind) {
    if (!HeapIsCounted()) GTEST_SKIP() << "this allocator does not report the bytes in use";
    constexpr int kThreads = 200;
    constexpr uint32_t kSize = 4000;  // grown to 4095 bytes
    auto oneRequest = [] {
        if (Reserve(kSize) == nullptr) ADD_FAILURE() << "no scratch block";
    };
    std::thread(oneRequest).join();  // the allocator's own first-use costs
    const size_t before = HeapInUse();
    for (int k = 0; k < kThreads; ++k) std::thread(oneRequest).join();
    const size_t after = HeapInUse();
    // A block kept per thread would be 200 x 4095 bytes.
    EXPECT_LT(after, before + kSize) << "grew by " << (after - before) << " bytes";
}

TEST(ScratchBuffer, ShutdownFreesTheBlocksOfEveryThread) {
    if (!HeapIsCounted()) GTEST_SKIP() << "this allocator does not report the bytes in use";
    constexpr uint32_t kSize = 1u << 20;
    std::mutex lock;
    std::condition_variable changed;
    bool reserved = false;
    bool shutDown = false;
    uint32_t sizeAfterShutdown = 1;
    const size_t before = HeapInUse();
    std::thread holder([&] {
        if (Reserve(kSize) == nullptr) ADD_FAILURE() << "no scratch block";
        std::unique_lock<std::mutex> guard(lock);
        reserved = true;
        changed.notify_all();
        changed.wait(guard, [&] { return shutDown; });
        sizeAfterShutdown = ScratchSize();
    });  // ends after the shutdown: its block must not be freed twice
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return reserved; });
    }
    EXPECT_GE(HeapInUse(), before + kSize);
    ScratchBufferRoutine(1);
    EXPECT_LT(HeapInUse(), before + kSize / 2);
    {
        std::lock_guard<std::mutex> guard(lock);
        shutDown = true;
        changed.notify_all();
    }
    holder.join();
    EXPECT_EQ(sizeAfterShutdown, 0u);
    ScratchBufferRoutine(0);
}

}  // namespace
