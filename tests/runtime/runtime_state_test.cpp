// The host's check of a file's state before an operation and its
// bookkeeping after one.
#include <gtest/gtest.h>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/host_state.h"
#include "qk7run/test_controls.h"

namespace {

// Members of the packed host records are taken by value, never bound by reference.
template <class T>
T Val(T value) {
    return value;
}

// The check and the update answer a common call after one test and take their
// full path (which records the call) for any other, a watched one among them:
// every case runs both ways and must come out the same.
class WatchedOrNot : public ::testing::TestWithParam<bool> {
protected:
    // Clears the log before recording is set, so the counts at the end of each test hold only that
    // test's calls. With the parameter false, recording stays off and the log must stay empty.
    void SetUp() override {
        qk7::ClearRecordedHostCalls();
        qk7::RecordHostCalls(GetParam());
    }
    // Turns recording off whatever the parameter was, so a watched case hands neither the switch
    // nor its records to the next test.
    void TearDown() override {
        qk7::RecordHostCalls(false);
        qk7::ClearRecordedHostCalls();
    }
};
// Gives each instance a readable suffix, Watched or Unwatched, where gtest would otherwise print a
// bare index. Suffixes must be unique within a suite and made of plain name characters.
std::string WatchName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Watched" : "Unwatched"; }

// One operation code and the two answers it must get: for a block whose state flags are all zero,
// and for one with the open bit set. An answer of 0 lets the operation go ahead; the name serves
// only to label failures.
struct CheckCase {
    int32_t operation;
    const char* name;
    int32_t whenClosed;
    int32_t whenOpen;
};

// The rows fall into three groups: operations that need an open file, operations that need a
// closed one, and operations allowed in either state. So 0x18 is refused on a closed block, 0x19
// on an open one, and 0x07 on neither. The expected record count is computed from the table's
// size, so a new row needs no change elsewhere.
constexpr CheckCase kChecks[] = {
    {0x18, "NEXT", kErrFileNotOpen, 0},       {0x10, "GET", kErrFileNotOpen, 0},
    {0x35, "GET_LENGTH", kErrFileNotOpen, 0}, {0x42, "REGET", kErrFileNotOpen, 0},
    {0x0E, "EOF", kErrFileNotOpen, 0},        {0x34, "BYTES", kErrFileNotOpen, 0},
    {0x01, "ADD", kErrFileNotOpen, 0},        {0x04, "APPEND", kErrFileNotOpen, 0},
    {0x33, "ADD_LENGTH", kErrFileNotOpen, 0}, {0x3B, "APPEND_LENGTH", kErrFileNotOpen, 0},
    {0x1E, "PUT", kErrFileNotOpen, 0},        {0x36, "PUT_POINTER", kErrFileNotOpen, 0},
    {0x37, "PUT_LENGTH", kErrFileNotOpen, 0}, {0x0D, "EMPTY", kErrFileNotOpen, 0},
    {0x14, "LOCK", kErrFileNotOpen, 0},       {0x15, "LOCK_WAIT", kErrFileNotOpen, 0},
    {0x32, "UNLOCK", kErrFileNotOpen, 0},
    {0x19, "OPEN", 0, kErrFileAlreadyOpen},   {0x30, "SHARE", 0, kErrFileAlreadyOpen},
    {0x0A, "CREATE", 0, kErrFileAlreadyOpen}, {0x25, "REMOVE", 0, kErrFileAlreadyOpen},
    {0x26, "RENAME", 0, kErrFileAlreadyOpen},
    {0x29, "SET", 0, 0},         {0x2B, "SET_POINTER", 0, 0}, {0x3F, "RESET", 0, 0},
    {0x1B, "POINTER", 0, 0},     {0x3D, "POSITION", 0, 0},    {0x1D, "FLUSH", 0, 0},
    {0x07, "CLOSE", 0, 0},       {0x68, "CLOSE_DETACH", 0, 0}, {0x48, "GETPROP", 0, 0},
    {0x47, "SETPROP", 0, 0},     {0x3C, "SEND", 0, 0},        {0x09, "COPY", 0, 0},
    {0x17, "NAME", 0, 0},
};

using HostStateCheck = WatchedOrNot;
using HostStateUpdate = WatchedOrNot;

// Builds fresh blocks for every row, so no answer can depend on an earlier operation. The closed
// call passes no text and the open call a text of one byte.
TEST_P(HostStateCheck, RefusesByOpenStateAndOperation) {
    for (const CheckCase& c : kChecks) {
        Drv_FCB closed{};
        Drv_FCB open{};
        open.stateFlags = kStateOpen | kStateWritable;
        EXPECT_EQ(_drv_check_state(&closed, nullptr, c.operation, nullptr, 0), c.whenClosed) << c.name;
        EXPECT_EQ(_drv_check_state(&open, nullptr, c.operation, "x", 1), c.whenOpen) << c.name;
    }
    // Without a block there is no state to refuse by: 0x18 answers 0 here, though a closed block
    // refuses it.
    EXPECT_EQ(_drv_check_state(nullptr, nullptr, 0x18, nullptr, 0), 0);
    // Two calls for each of the 35 rows and one without a block make 71 records when watched.
    // Refused calls count like the others.
    EXPECT_EQ(qk7::RecordedHostCalls().size(), GetParam() ? 2 * std::size(kChecks) + 1 : 0);
}

// The error decides for an open but not for a close: OPEN and SHARE set the bit only on 0 or
// kSilentSuccess, while CLOSE and CLOSE_DETACH clear it even when they report a failure.
TEST_P(HostStateUpdate, OpenSetsAndCloseClearsTheOpenBit) {
    // Both flag words are compared whole, so a case also fails when an unrelated bit changes.
    // CLOSE on open plus writable must leave exactly writable, and the level toggle must outlive
    // the bits that end with the open.
    struct Case {
        const char* what;
        uint32_t before;
        int32_t operation;
        int32_t error;
        uint32_t after;
    } cases[] = {
        {"OPEN succeeds", 0, 0x19, 0, kStateOpen},
        {"SHARE succeeds", 0, 0x30, 0, kStateOpen},
        {"OPEN silent success", 0, 0x19, kSilentSuccess, kStateOpen},
        {"OPEN fails", 0, 0x19, kErrFileNotFound, 0},
        {"SHARE fails", 0, 0x30, kErrAccessDenied, 0},
        {"CLOSE", kStateOpen | kStateWritable, 0x07, 0, kStateWritable},
        {"CLOSE that failed still closes", kStateOpen, 0x07, kErrDiskFull, 0},
        {"CLOSE_DETACH", kStateOpen, 0x68, kErrAccessDenied, 0},
        {"CLOSE ends the per-open host bits",
         kStateOpen | kStateStream | kStateLocked | kStateWatch | kStateWatchAfter | kStateHold | kStateHoldTimed |
             kStateLevelToggle,
         0x07, 0, kStateLevelToggle},
        {"NEXT changes nothing", kStateOpen | kStateStream, 0x18, kErrNoRecord, kStateOpen | kStateStream},
        {"ADD on open file", kStateOpen, 0x01, 0, kStateOpen},
    };
    for (const auto& c : cases) {
        Drv_FCB block{};
        block.stateFlags = c.before;
        _drv_update_state(&block, nullptr, c.operation, c.error, 0);
        EXPECT_EQ(Val(block.stateFlags), c.after) << c.what;
    }
    _drv_update_state(nullptr, nullptr, 0x19, 0, 1);  // no FILE: nothing to update
    // The 11 cases and the call without a block make 12 records when watched; that last call is
    // recorded although it updates nothing.
    EXPECT_EQ(qk7::RecordedHostCalls().size(), GetParam() ? std::size(cases) + 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Both, HostStateCheck, ::testing::Bool(), WatchName);
INSTANTIATE_TEST_SUITE_P(Both, HostStateUpdate, ::testing::Bool(), WatchName);

// Activity is kept for each block separately: activating one must not make the other look active,
// and deactivating must work whether or not an activation came before.
TEST(HostStateNote, ActivateAndDeactivateAreNotedPerFileBlock) {
    FileBlock a{}, b{};
    EXPECT_FALSE(qk7::DriverActive(&a));
    Vex$activate_drv(&a, 0, 0, 0, 1, 1, 0);
    EXPECT_TRUE(qk7::DriverActive(&a));
    EXPECT_FALSE(qk7::DriverActive(&b));
    Vex$deactivate_drv(&a);
    EXPECT_FALSE(qk7::DriverActive(&a));
    Vex$deactivate_drv(&b);  // deactivating a FILE never activated is harmless
    EXPECT_FALSE(qk7::DriverActive(&b));
    // Activation is not noted in this field: the block began zeroed, and the pointer is still null
    // after both calls.
    EXPECT_EQ(Val(a.driverState), nullptr);
}

}  // namespace
