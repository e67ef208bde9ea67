// Module start-up and shutdown, queues, and loading a driver library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "qk7run/runtime.h"

namespace {

// Members of the packed host records are taken by value, never bound by reference.
template <class T>
T Val(T value) {
    return value;
}

// The routines are plain functions without a context argument, so they log to this shared list;
// the test clears it first.
std::vector<std::string> order;
void First(int shutdown) { order.push_back(shutdown ? "first stop" : "first start"); }
void Second(int shutdown) { order.push_back(shutdown ? "second stop" : "second start"); }
void Third(int shutdown) { order.push_back(shutdown ? "third stop" : "third start"); }

TEST(ModuleLife, StartsInOrderAndStopsInReverse) {
    order.clear();
    const ModuleRoutine routines[] = {&First, &Second, &Third};
    // The 3 must match the number of routines in the array.
    const ModuleDescriptor module{"TEST.DLL", 3, routines};
    // The two variables are told apart by their addresses, which are what start and stop are
    // given.
    int instance = 0, otherInstance = 0;
    __sysinit(&module, &instance);
    EXPECT_EQ(order, (std::vector<std::string>{"first start", "second start", "third start"}));
    __systerm(&otherInstance);  // an instance never started stops nothing
    EXPECT_EQ(order.size(), 3u);
    __systerm(&instance);
    EXPECT_EQ(order, (std::vector<std::string>{"first start", "second start", "third start", "third stop",
                                               "second stop", "first stop"}));
    // The second stop finds nothing started under this address, so the log stays at 6 entries.
    __systerm(&instance);  // stopped once only
    EXPECT_EQ(order.size(), 6u);
}

void RuntimeRoutine(int shutdown) {
    // Registers with the runtime at start only; at shutdown there is nothing to do.
    if (shutdown == 0) Vex$init();
}

TEST(ModuleLife, InitCountsModulesStarted) {
    // The count belongs to the whole process and may already include other modules, so the test
    // compares the difference.
    const uint32_t before = qk7::InitialisedModules();
    const ModuleRoutine routines[] = {&RuntimeRoutine};
    const ModuleDescriptor module{"A.DLL", 1, routines};
    int a = 0, b = 0;
    __sysinit(&module, &a);
    // The same descriptor under a second instance counts as another module.
    __sysinit(&module, &b);
    EXPECT_EQ(qk7::InitialisedModules(), before + 2);
    __systerm(&a);
    __systerm(&b);
}

TEST(ModuleLife, FreeQueueReleasesItsItemsOnce) {
    HostQueue queue{"ITMNAME", _malloc(64)};
    Vex$FREEqueue(&queue);
    // The pointer is cleared after the release; that is what lets the second call do nothing
    // instead of freeing the block twice.
    EXPECT_EQ(queue.items, nullptr);
    Vex$FREEqueue(&queue);
    EXPECT_EQ(queue.items, nullptr);
    EXPECT_STREQ(queue.fieldName, "ITMNAME");
}

#if defined(_WIN32)
const std::string kDriverPath = std::string(QK_BINARY_DIR) + "/QK7ASCX.DLL";
#else
const std::string kDriverPath = std::string(QK_BINARY_DIR) + "/libqk7ascx.so";
#endif

TEST(LoadedDriverTest, LoadsTheDriverAndReadsItsLists) {
    qk7::LoadedDriver driver(kDriverPath, "Asc$DrvReg", "ASCII");
    // Must stop the test on failure, since the record is dereferenced next.
    ASSERT_TRUE(driver.ok()) << driver.error();
    EXPECT_TRUE(driver.error().empty());
    const DriverRegistration& r = *driver.record();
    EXPECT_NE(Val(r.entry), nullptr);
    const std::vector<uint8_t> operations = qk7::SupportedOperations(r);
    // supportLists holds two lists in a row, each led by its length: the operation count, the
    // operations, the type count, the types.
    ASSERT_EQ(operations.size(), r.supportLists[0]);
    EXPECT_EQ(operations.front(), r.supportLists[1]);
    const std::vector<uint8_t> types = qk7::SupportedTypes(r);
    // The type count follows the last operation. With 2 operations it is at index 3, and the types
    // begin at index 4.
    ASSERT_EQ(types.size(), r.supportLists[1 + operations.size()]);
    EXPECT_EQ(types, (std::vector<uint8_t>(r.supportLists + 2 + operations.size(),
                                           r.supportLists + 2 + operations.size() + types.size())));
}

TEST(LoadedDriverTest, SaysWhyALoadFailed) {
    // Each case breaks one thing: the library's path, the exported symbol, or the driver name.
    // inError is the text the message must contain to point at it.
    struct Case {
        std::string path, symbol, name, inError;
    } cases[] = {
        {"/nonexistent/libnothing.so", "Asc$DrvReg", "ASCII", "libnothing.so"},
        {kDriverPath, "No$SuchRecord", "ASCII", "No$SuchRecord"},
        {kDriverPath, "Asc$DrvReg", "OTHER", "OTHER"},
    };
    for (const Case& c : cases) {
        qk7::LoadedDriver driver(c.path, c.symbol, c.name);
        EXPECT_FALSE(driver.ok()) << c.inError;
        EXPECT_EQ(driver.record(), nullptr);
        EXPECT_NE(driver.error().find(c.inError), std::string::npos) << driver.error();
    }
}

TEST(LoadedDriverTest, ARecordWithoutListsSupportsNothing) {
    // The record is zeroed, so supportLists is null and both functions must answer with an empty
    // list.
    DriverRegistration r{};
    EXPECT_TRUE(qk7::SupportedOperations(r).empty());
    EXPECT_TRUE(qk7::SupportedTypes(r).empty());
    // Read as 2 operations (0x01, 0x07), then 1 type (0x12). The zeros after it lie outside both
    // lists and must not appear.
    const uint8_t lists[] = {2, 0x01, 0x07, 1, 0x12, 0, 0, 0};
    r.supportLists = lists;
    EXPECT_EQ(qk7::SupportedOperations(r), (std::vector<uint8_t>{0x01, 0x07}));
    EXPECT_EQ(qk7::SupportedTypes(r), (std::vector<uint8_t>{0x12}));
}

}  // namespace
