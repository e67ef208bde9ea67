// Each host function records itself under its own name, so that a test can
// read the order of the host calls a driver makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"

namespace {

// Runs every host function in the table once with recording on and looks for its name among the
// recorded calls. The rows run from top to bottom and share the string stack and the three blocks
// declared first: the pops follow two pushes, and activating and opening the file come before
// deactivating and closing it. A last step checks an exact list, to show that nested work inside a
// host function is not recorded. Recording and the string stack outlast the test, so both are
// reset at the end.
TEST(CallLog, HostFunctionsRecordTheirOwnNames) {
    // These outlive the table because the lambdas capture them by reference.
    FileBlock file{};
    Drv_FCB block{};
    HostQueue queue{"ITMNAME", nullptr};
    struct Case {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"Vex$PushString", [] { Vex$PushString("a", 1); }},
        {"Vex$PushCString", [] { Vex$PushCString("a"); }},
        {"Vex$PopString", [] { char area[2]; Vex$PopString(area, 2); }},
        {"Vex$PopTemp", [] { TempString t{}; Vex$PopTemp(&t); Vex$freestr(&t); }},  // the popped text is ours to free
        {"Vex$freestr", [] { TempString t{}; Vex$freestr(&t); }},
        {"Vex$seterror", [] { Vex$seterror(0); }},
        {"Vex$SetErrorFile", [] { Vex$SetErrorFile(nullptr); }},
        {"Vex$clearerror", [] { Vex$clearerror(); }},
        {"Vex$ERRCODE", [] { (void)Vex$ERRCODE(); }},
        {"_Vex$ErrCodeVal", [] { (void)_Vex$ErrCodeVal(); }},
        {"_malloc", [] { _free(_malloc(1)); }},
        {"_free", [] { _free(nullptr); }},
        {"_drv_MakeCSTRING", [] { _free(_drv_MakeCSTRING("a", 1)); }},
        {"_drv_Strup", [] { _free(_drv_Strup("a")); }},
        {"_drv_GetTypeName", [] { (void)_drv_GetTypeName(0x12); }},
        {"_drv_check_state", [&] { (void)_drv_check_state(&block, nullptr, 0x18, nullptr, 0); }},
        {"_drv_update_state", [&] { _drv_update_state(&block, nullptr, 0x18, 0, 0); }},
        {"Vex$activate_drv", [&] { Vex$activate_drv(&file, 0, 0, 0, 1, 1, 0); }},
        {"Vex$deactivate_drv", [&] { Vex$deactivate_drv(&file); }},
        {"Vex$ThreadedFileOpen", [&] { Vex$ThreadedFileOpen(&file); }},
        {"Vex$ThreadedFileClose", [&] { Vex$ThreadedFileClose(&file); }},
        {"Vex$CLEAR", [] { Vex$CLEAR(nullptr, nullptr, 0); }},
        {"Vex$FREEqueue", [&] { Vex$FREEqueue(&queue); }},
        {"Vex$init", [] { Vex$init(); }},
        {"ClassDesc::ClassDesc", [] { ClassDesc view(nullptr, 0); (void)view; }},
        {"class_descriptor::NFields", [] { ClassDesc view(nullptr, 0); (void)view->NFields(); }},
        {"class_descriptor::FieldDesc", [] { ClassDesc view(nullptr, 0); (void)view->FieldDesc(0); }},
        {"DynStr::PushString", [] { DynStr s("x", 1); s.PushString(); }},
        {"DynStr::PopString", [] { DynStr s; s.PopString(); }},
        {"DynStr::Append", [] { DynStr s; s.Append("x", 1); }},
        {"errcodeblock::restore", [] { errcodeblock e; e.restore(); }},
    };
    // Switched on only now, so that building the table leaves nothing in the log.
    qk7::RecordHostCalls(true);
    for (const Case& c : cases) {
        // Cleared for each row, or a name recorded by an earlier row could satisfy a later one.
        qk7::ClearRecordedHostCalls();
        c.call();
        const std::vector<std::string> calls = qk7::RecordedHostCalls();
        // Looks for the name anywhere, since a row may make more than one host call: the _malloc
        // row also records _free.
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.name), calls.end()) << c.name;
    }
    qk7::ClearRecordedHostCalls();
    char* copy = _drv_MakeCSTRING("abc", 3);
    _free(copy);
    // Here the whole list has to match. _drv_MakeCSTRING has to get memory for its copy, yet no
    // _malloc stands between the two names.
    EXPECT_EQ(qk7::RecordedHostCalls(), (std::vector<std::string>{"_drv_MakeCSTRING", "_free"}))
        << "a helper's own allocation is not a call of the driver's";
    qk7::RecordHostCalls(false);
    qk7::ClearRecordedHostCalls();
    qk7::ClearStringStack();
}

}  // namespace
