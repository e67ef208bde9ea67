// The host heap and its fault point: the N-th allocation a driver asks for
// can be made to answer "no memory".
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"

namespace {

class Heap : public ::testing::Test {
protected:
    // An armed fault outlives the test that set it and would make later allocations fail.
    void TearDown() override { qk7::ClearFaults(); }
};

TEST_F(Heap, AllocatesZeroedAndGrownMemory) {
    // 16 elements of 4 bytes give the 64 bytes checked below.
    auto* zeroed = static_cast<unsigned char*>(_calloc(16, 4));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(zeroed[i], 0) << i;
    std::memcpy(zeroed, "kept", 4);
    auto* grown = static_cast<char*>(_realloc(zeroed, 4096));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::string(grown, 4), "kept");
    _free(grown);
    char* copy = _strdup("text");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "text");
    _free(copy);
    // A null source gives an empty string in its own heap block, which must be freed like any
    // other copy.
    char* empty = _strdup(nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    _free(empty);
    _free(nullptr);
}

// Every way a driver gets heap memory goes through the one fault point.
TEST_F(Heap, EveryAllocatorFailsWhenItsCallIsTheNth) {
    struct Case {
        const char* what;
        std::function<void*()> allocate;
    } cases[] = {
        {"_malloc", [] { return _malloc(10); }},
        {"_calloc", [] { return _calloc(2, 5); }},
        {"_realloc of null", [] { return _realloc(nullptr, 10); }},
        {"_strdup", [] { return static_cast<void*>(_strdup("abc")); }},
        {"_drv_MakeCSTRING", [] { return static_cast<void*>(_drv_MakeCSTRING("abc", 3)); }},
        {"_drv_Strup", [] { return static_cast<void*>(_drv_Strup("abc")); }},
    };
    for (const Case& c : cases) {
        // Armed anew for each allocator, which restarts the count: the first call passes, the
        // second fails, and the third shows that the fault fires once.
        qk7::InjectFault(qk7::Primitive::kHeap, 2, qk7::FaultKind::kError, 8);
        void* first = c.allocate();
        void* second = c.allocate();
        void* third = c.allocate();
        EXPECT_NE(first, nullptr) << c.what;
        EXPECT_EQ(second, nullptr) << c.what;
        EXPECT_NE(third, nullptr) << c.what << ": only the 2nd call fails";
        _free(first);
        _free(third);
    }
}

TEST_F(Heap, StickyFaultFailsEveryLaterAllocationAndReleaseIsNotCounted) {
    qk7::ResetPrimitiveCounts();
    void* kept = _malloc(8);
    ASSERT_NE(kept, nullptr);
    // The last argument makes the fault sticky: from the first call on, each allocation fails
    // until the faults are cleared.
    qk7::InjectFault(qk7::Primitive::kHeap, 1, qk7::FaultKind::kError, 8, true);
    EXPECT_EQ(_malloc(8), nullptr);
    EXPECT_EQ(_strdup("x"), nullptr);
    EXPECT_EQ(_realloc(kept, 64), nullptr);
    _free(kept);  // a failed growth left the old memory in place; releasing never fails
    // One successful _malloc and three refused calls make 4. Refused calls are counted, and the
    // _free is not.
    EXPECT_EQ(qk7::PrimitiveCount(qk7::Primitive::kHeap), 4u);
}

}  // namespace
