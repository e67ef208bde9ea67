// Ticks, pauses and the numbers the host gives to threads and the program.
#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "host/host_api.h"

namespace {

TEST(HostClock, CountsHundredthsAcrossAPause) {
    const uint32_t before = _clock();
    Vex$DELAY(50);  // at least 5 ticks
    const uint32_t after = _clock();
    // The difference is unsigned, so it holds even if the counter wraps during the pause: from
    // 0xFFFFFFFE to 3 is 5 ticks.
    EXPECT_GE(after - before, 5u);
}

TEST(HostThreadNumber, IsSmallStableAndDifferentPerThread) {
    const uint32_t mine = Vex$THREAD();
    EXPECT_GE(mine, 1u);
    EXPECT_EQ(Vex$THREAD(), mine);
    // Each thread writes only its own element, so no lock is needed. A 0 marks a thread that got
    // two different numbers.
    std::vector<uint32_t> numbers(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < numbers.size(); ++i)
        threads.emplace_back([&numbers, i] { numbers[i] = Vex$THREAD() == Vex$THREAD() ? Vex$THREAD() : 0; });
    for (auto& thread : threads) thread.join();
    std::set<uint32_t> distinct(numbers.begin(), numbers.end());
    distinct.insert(mine);
    // Four threads and this one make 5 numbers, so a number is not reused after its thread ends.
    EXPECT_EQ(distinct.size(), numbers.size() + 1);
    EXPECT_EQ(distinct.count(0), 0u);
    EXPECT_LE(*distinct.rbegin(), 5u + mine);  // handed out one after another
}

TEST(HostLogoutNumber, IsTheProcessId) {
    FileBlock file{};
    EXPECT_EQ(Vex$getLogoutNumber(&file), int32_t(getpid()));
}

}  // namespace
