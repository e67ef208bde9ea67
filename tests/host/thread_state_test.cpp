// Per-thread state (host/thread_state.h): each thread gets an object of its
// own, kept between calls, and the object is destroyed when its thread ends.
// Also the runtime's per-thread state used by threads that then end: under
// Windows' threads library a thread_local with a destructor freed memory
// twice there, and the C runtime's heap check shows it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "file/scratch_buffer.h"
#include "host/thread_state.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"

#if defined(_WIN32)
#include <malloc.h>  // _heapchk
#endif

namespace {

std::atomic<int> made{0};
std::atomic<int> destroyed{0};
std::atomic<int> destroyedUnsound{0};  // destructions of memory no longer the object's

constexpr uint32_t kSeal = 0x5EA1ED00u;

struct Counted {
    uint32_t seal = kSeal;  // first, where a freed block's allocator bookkeeping lands
    std::string text;       // something that owns memory, as the runtime's state does
    int uses = 0;
    Counted() { ++made; }
    ~Counted() {
        ++destroyed;
        if (seal != kSeal) ++destroyedUnsound;
        seal = 0;
    }
};
ThreadState<Counted> counted;

TEST(ThreadState, EachThreadHasItsOwnObjectDestroyedWhenTheThreadEnds) {
    const int madeBefore = made.load();
    const int destroyedBefore = destroyed.load();
    constexpr int kThreads = 8;
    constexpr int kUses = 100;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            Counted& mine = counted.Get();
            mine.text.assign(64, char('a' + t));  // beyond any short-string room
            for (int i = 0; i < kUses; ++i) ++counted.Get().uses;
            if (&counted.Get() != &mine || mine.uses != kUses || mine.text != std::string(64, char('a' + t)))
                ++wrong;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(made.load() - madeBefore, kThreads);
    EXPECT_EQ(destroyed.load() - destroyedBefore, kThreads);
    EXPECT_EQ(destroyedUnsound.load(), 0);
}

TEST(ThreadState, AThreadThatNeverAsksMakesNoObject) {
    const int madeBefore = made.load();
    std::thread([] {}).join();
    EXPECT_EQ(made.load(), madeBefore);
}

// Threads that push and pop texts, record host calls and build results,
// then end, many times over: what they leave must be released once, and the
// heap must stay sound.
TEST(ThreadState, ThreadsThatUseTheRuntimeAndEndLeaveASoundHeap) {
    qk7::RecordHostCalls(true);
    for (int round = 0; round < 20; ++round) {
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([t] {
                for (int i = 0; i < 20; ++i) Vex$PushCString("a text long enough to be on the heap");
                (void)qk7::PopResult();
                (void)Reserve(300 + 64 * uint32_t(t));
                qk7::ClearRecordedHostCalls();
                Vex$PushCString("left on the stack when the thread ends");
            });
        }
        for (std::thread& t : threads) t.join();
    }
    qk7::RecordHostCalls(false);
    qk7::ClearRecordedHostCalls();
    EXPECT_EQ(qk7::StringStackDepth(), 0u);  // the threads' texts were their own
#if defined(_WIN32)
    EXPECT_EQ(_heapchk(), _HEAPOK);
#endif
}

}  // namespace
