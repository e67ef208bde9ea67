// The host's HashTable: bytewise keys, HAdd answering the present element,
// HDelete and the destructor destroying elements.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "host/host_api.h"

namespace {

// Elements now alive, counted over all tables, so a test can tell an element that was merely
// unlinked from one that was destroyed.
int liveElements = 0;

struct CountedElement : HashElement {
    CountedElement() { ++liveElements; }
    // The table deletes through HashElement pointers, so the count falls just because this
    // destructor is virtual.
    ~CountedElement() override { --liveElements; }
    int value = 0;
};

class CountingTable : public HashTable {
public:
    CountingTable() : HashTable(8) {}
    HashElement* NewElement() override { return new CountedElement; }
};

// Two 32-bit fields make 8 bytes without padding, the size passed to the tables. Comparing raw
// bytes therefore compares exactly these fields.
struct Key {
    uint32_t file;
    uint32_t thread;
};

class HashTableTest : public ::testing::Test {
protected:
    // The counter is global and outlives each test.
    void SetUp() override { liveElements = 0; }
};

TEST_F(HashTableTest, AddFindsThePresentElementAndKeysCompareBytewise) {
    CountingTable table;
    const Key a{0x1000, 0};
    const Key b{0x1000, 2};  // same file, another thread: another key
    auto* first = static_cast<CountedElement*>(table.HAdd(&a));
    ASSERT_NE(first, nullptr);
    first->value = 11;
    // A second add makes no new element and keeps the stored value, so the 11 is still there
    // below.
    EXPECT_EQ(table.HAdd(&a), first);
    auto* second = static_cast<CountedElement*>(table.HAdd(&b));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(liveElements, 2);
    EXPECT_EQ(table.HFind(&a), first);
    EXPECT_EQ(static_cast<CountedElement*>(table.HFind(&a))->value, 11);
    const Key missing{0x1001, 0};
    EXPECT_EQ(table.HFind(&missing), nullptr);
}

TEST_F(HashTableTest, DeleteUnlinksAndDestroysOnlyThatElement) {
    CountingTable table;
    std::vector<Key> keys;
    for (uint32_t i = 0; i < 200; ++i) keys.push_back({i * 64, i % 3});  // many share a bucket
    for (const Key& key : keys) ASSERT_NE(table.HAdd(&key), nullptr);
    // Deletes the even indexes, 100 of the 200, so that chains lose elements while their
    // neighbours must stay reachable.
    for (size_t i = 0; i < keys.size(); i += 2) table.HDelete(table.HFind(&keys[i]));
    EXPECT_EQ(table.Count(), 100u);
    EXPECT_EQ(liveElements, 100);
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(table.HFind(&keys[i]) != nullptr, i % 2 == 1) << i;
}

TEST_F(HashTableTest, DeleteOfAForeignOrNullElementChangesNothing) {
    CountingTable table;
    CountingTable other;
    const Key key{7, 7};
    HashElement* mine = table.HAdd(&key);
    // Both tables hold the same key, so the delete has to go by the element itself; by key it
    // would remove the wrong one.
    HashElement* foreign = other.HAdd(&key);
    table.HDelete(foreign);
    table.HDelete(nullptr);
    EXPECT_EQ(table.HFind(&key), mine);
    EXPECT_EQ(other.HFind(&key), foreign);
    EXPECT_EQ(liveElements, 2);
}

TEST_F(HashTableTest, DestructorDestroysTheElementsStillInTheTable) {
    {
        CountingTable table;
        for (uint32_t i = 0; i < 10; ++i) {
            const Key key{i, 0};
            table.HAdd(&key);
        }
        // Leaving the block runs the table's destructor, which must free all ten.
        EXPECT_EQ(liveElements, 10);
    }
    EXPECT_EQ(liveElements, 0);
}

TEST_F(HashTableTest, FailedNewElementAddsNothing) {
    struct NoMemoryTable : HashTable {
        NoMemoryTable() : HashTable(8) {}
        // Stands for an allocation that failed; HAdd must pass the null on and leave no empty
        // entry behind.
        HashElement* NewElement() override { return nullptr; }
    } table;
    const Key key{1, 1};
    EXPECT_EQ(table.HAdd(&key), nullptr);
    EXPECT_EQ(table.Count(), 0u);
    EXPECT_EQ(table.HFind(&key), nullptr);
}

}  // namespace
