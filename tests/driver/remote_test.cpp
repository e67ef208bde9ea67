// Remote FILEs through the ASCII entry: registration through property 29510,
// the lookup at the start of every call, the operations forwarded to the
// remote side with their argument lists, the refused ones, and the registry
// shared by calls on many threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "file/ascii_file.h"
#include "qk7run/remote_side.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "remote/registry.h"
#include "support/test_support.h"
#include "support/worker_thread.h"
#include "support/open_modes.h"

namespace {

using namespace testing_support::open_modes;
using qk7::FileDeclaration;
using qk7::FileSpec;
using qk7::RemoteCall;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WorkerThread;
using testing_support::WriteFile;

constexpr const char* kLocation = "remote://here";
constexpr const char* kContents = "one\r\ntwo\r\n";

class RemoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test links the driver's core without its library entry, so the
        // module start-up that builds the registry is run here (once is enough).
        RemoteRegistryRoutine(0);
        qk7::ClearStringStack();
        Install({});
    }
    void TearDown() override {
        files_.clear();  // their CLOSE_DETACH still reaches the remote side
        qk7::UninstallRemoteSide();
        qk7::ClearRemoteCalls();
        SetRegistrationActive(false);  // one flag for the process, left set by design
        qk7::ClearStringStack();
    }
    void Install(const qk7::RemoteSideOptions& options) {
        qk7::InstallRemoteSide(options);
        qk7::ClearRemoteCalls();
    }
    // A FILE over a text file of its own; an empty name declares a FILE without a name.
    FileDeclaration& Declare(const std::string& name, uint8_t attributes = kDeclCreate) {
        const std::string path = name.empty() ? std::string() : dir_.File(name);
        if (!path.empty()) WriteFile(path, kContents);
        FileSpec fileSpec;
        fileSpec.name = path;
        fileSpec.recordLength = 10;
        fileSpec.attributes = attributes;
        files_.push_back(std::make_unique<FileDeclaration>(fileSpec, &ASCII));
        return *files_.back();
    }
    // One statement on the FILE; its outcome is the error it posted.
    static ErrorCode Run(FileDeclaration& file, int32_t operation, const std::vector<uint32_t>& arguments = {},
                         const std::vector<std::string>& texts = {}) {
        (void)file.Send(operation, arguments, texts);  // the statement's error tells more than the value
        return _Vex$ErrCodeVal();
    }
    static ErrorCode Register(FileDeclaration& file, const std::string& location) {
        return Run(file, op::kSetProp, {0}, {"29510", location});
    }
    static AsciiFile* Block(FileDeclaration& file) { return file.block()->driverState; }
    static bool MarkedRemote(FileDeclaration& file) { return (file.block()->driverFlags & kFileRemote) != 0; }
    static uint32_t Entries() { return Registry()->Count(); }
    // The entry the calling thread's key finds for the FILE.
    static RemoteEntry* EntryOf(FileDeclaration& file) {
        const RemoteKey key = MakeRemoteKey(file.block());
        return static_cast<RemoteEntry*>(Registry()->HFind(&key));
    }
    static std::vector<RemoteCall> Calls(const std::string& hook) {
        std::vector<RemoteCall> calls;
        for (RemoteCall& call : qk7::RemoteCalls())
            if (call.hook == hook) calls.push_back(std::move(call));
        return calls;
    }

    TempDir dir_;
    std::vector<std::unique_ptr<FileDeclaration>> files_;
};

// --- Registration -----------------------------------------------------------

TEST_F(RemoteTest, RegistrationMarksTheFileAndRemembersWhereItLives) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    EXPECT_TRUE(MarkedRemote(file));
    EXPECT_TRUE(RegistrationActive());
    ASSERT_EQ(Entries(), 1u);
    RemoteEntry* entry = EntryOf(file);
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->remoteSpec, kLocation);
    EXPECT_STREQ(entry->driverName, "ASCII");

    const auto drivers = Calls("FindRemoteDriver");
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0].texts, (std::vector<std::string>{kLocation, "ASCII"}));  // location on top
    const auto files = Calls("FindRemoteFile");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].values, (std::vector<uint32_t>{0x100, uint32_t(uintptr_t(file.block())), 0}));
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
}

TEST_F(RemoteTest, FailedRegistrationLeavesTheFileLocalWithNothingBehind) {
    struct Case {
        const char* what;
        bool hooks;
        const char* location;
        bool findsFiles;
        ErrorCode expected;
    };
    const Case cases[] = {
        {"no hooks installed", false, kLocation, true, kErrNotSupported},
        {"unknown location", true, "remote://nowhere", true, kErrNoRemoteDriver},
        {"no remote file", true, kLocation, false, kErrNoRemoteFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qk7::RemoteSideOptions options;
        options.findsFiles = c.findsFiles;
        Install(options);
        if (!c.hooks) qk7::UninstallRemoteSide();
        FileDeclaration& file = Declare("a.txt");
        ASSERT_EQ(Run(file, op::kName), kOk);  // attached, so the remote name can be seen
        Block(file)->remoteName = _strdup("left by the host");

        EXPECT_EQ(Register(file, c.location), c.expected);
        EXPECT_FALSE(MarkedRemote(file));
        EXPECT_FALSE(RegistrationActive());
        EXPECT_EQ(Entries(), 0u);
        EXPECT_EQ(Block(file)->remoteName, nullptr);
        // Still local: it opens and reads its own text file.
        EXPECT_EQ(Run(file, op::kOpen, {kReadWriteDenyNone}), kOk);
        EXPECT_EQ(Run(file, op::kSet), kOk);
        EXPECT_EQ(Run(file, op::kNext), kOk);
        EXPECT_EQ(file.RecordText().substr(0, 3), "one");
        files_.clear();
    }
}

TEST_F(RemoteTest, EmptyValueOnALocalFileDoesNothing) {
    FileDeclaration& file = Declare("a.txt");
    EXPECT_EQ(Register(file, ""), kOk);
    EXPECT_FALSE(MarkedRemote(file));
    EXPECT_FALSE(RegistrationActive());
    EXPECT_EQ(Entries(), 0u);
    EXPECT_TRUE(qk7::RemoteCalls().empty());
}

TEST_F(RemoteTest, SecondRegistrationAnswers96AndTheFirstStands) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    EXPECT_EQ(Register(file, "remote://other"), kErrNoRemoteFile);
    EXPECT_TRUE(MarkedRemote(file));
    ASSERT_NE(EntryOf(file), nullptr);
    EXPECT_STREQ(EntryOf(file)->remoteSpec, kLocation);
    EXPECT_TRUE(Calls("DestroyRemoteFile").empty());
}

TEST_F(RemoteTest, EmptyValueEndsTheRegistration) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    Block(file)->remoteName = _strdup("left by the host");
    EXPECT_EQ(Register(file, ""), kOk);
    EXPECT_FALSE(MarkedRemote(file));
    EXPECT_FALSE(RegistrationActive());
    EXPECT_EQ(Entries(), 0u);
    EXPECT_EQ(Block(file)->remoteName, nullptr);
    const auto destroyed = Calls("DestroyRemoteFile");
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].values, (std::vector<uint32_t>{0x100, uint32_t(uintptr_t(file.block())), 0}));
    EXPECT_TRUE(Calls("CallRemoteFile").empty());  // the registration property is never forwarded
}

TEST_F(RemoteTest, LocalOpenIsRefusedWhileARegistrationIsInForce) {
    FileDeclaration& remote = Declare("a.txt");
    FileDeclaration& local = Declare("b.txt");
    ASSERT_EQ(Register(remote, kLocation), kOk);
    for (int32_t open : {op::kOpen, op::kShare}) {
        EXPECT_EQ(Run(local, open, {kReadWriteDenyNone}), kErrRemoteActive);
        EXPECT_EQ(Block(local)->stateFlags & kStateOpen, 0u);
        EXPECT_EQ(Block(local)->bufferedFile, nullptr);
    }
    // The empty-name check comes first.
    FileDeclaration& unnamed = Declare("");
    EXPECT_EQ(Run(unnamed, op::kOpen, {kReadWriteDenyNone}), kErrNoFileName);

    ASSERT_EQ(Register(remote, ""), kOk);
    EXPECT_EQ(Run(local, op::kOpen, {kReadWriteDenyNone}), kOk);
}

// --- Lookup at the start of every call --------------------------------------

TEST_F(RemoteTest, LookupFailuresEndEveryCallOfARemoteFile) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);

    qk7::RemoteSideOptions options;
    options.findsFiles = false;
    Install(options);
    EXPECT_EQ(Run(file, op::kNext), kErrNoRemoteFile);
    options.findsFiles = true;
    options.knownLocations = {"remote://moved"};
    Install(options);
    EXPECT_EQ(Run(file, op::kNext), kErrNoRemoteDriver);
    // Not even the deregistration runs while the lookup fails.
    EXPECT_EQ(Register(file, ""), kErrNoRemoteDriver);
    EXPECT_TRUE(MarkedRemote(file));
    qk7::UninstallRemoteSide();
    EXPECT_EQ(Run(file, op::kNext), kErrNotSupported);
    // A call that owes a text still pushes one.
    EXPECT_EQ(Run(file, op::kPosition), kErrNotSupported);
    EXPECT_EQ(qk7::StringStackDepth(), 1u);
    EXPECT_EQ(qk7::PopResult(), "");
    EXPECT_TRUE(Calls("CallRemoteFile").empty());
    Install({});
}

// The host hands a snapshot back for good: it is freed even when the remote
// lookup fails and the call answers that failure.
TEST_F(RemoteTest, DiscardingASnapshotFreesItWhenTheLookupFails) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    const uint32_t snapshot = file.Send(op::kSnapshotState);
    ASSERT_EQ(_Vex$ErrCodeVal(), kOk);
    ASSERT_NE(snapshot, 0u);

    qk7::RemoteSideOptions options;
    options.knownLocations = {"remote://moved"};
    Install(options);  // the file's driver is no longer found
    qk7::ClearRecordedHostCalls();
    qk7::RecordHostCalls(true);
    EXPECT_EQ(Run(file, op::kDiscardSnapshot, {snapshot}), kErrNoRemoteDriver);
    qk7::RecordHostCalls(false);
    const std::vector<std::string> calls = qk7::RecordedHostCalls();
    // The snapshot's copy of the record goes back to the heap with it.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "_free"), calls.end());
    Install({});
}

// --- Refused and forwarded operations ----------------------------------------

TEST_F(RemoteTest, RefusedOperationsAnswer80AndLeaveTheLocalFileAlone) {
    struct Case {
        int32_t operation;
        std::vector<uint32_t> arguments;
        std::vector<std::string> texts;
        bool open;  // the host's state check wants REMOVE on a closed FILE, the writes on an open one
    };
    const std::string copyTarget = dir_.File("copy.txt");
    const Case cases[] = {
        {op::kAdd, {}, {}, true},
        {op::kPut, {1}, {}, true},
        {op::kFlush, {}, {}, true},
        {op::kCopy, {}, {copyTarget}, false},
        {op::kRemove, {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        FileDeclaration& file = Declare("a.txt");
        ASSERT_EQ(Register(file, kLocation), kOk);
        if (c.open) {
            ASSERT_EQ(Run(file, op::kOpen, {kReadWriteDenyNone}), kOk);
        }
        file.FillRecord("written");
        qk7::ClearRemoteCalls();

        EXPECT_EQ(Run(file, c.operation, c.arguments, c.texts), kErrNotSupported);
        EXPECT_EQ(ReadFile(dir_.File("a.txt")), kContents);
        EXPECT_FALSE(testing_support::FileExists(copyTarget));
        EXPECT_TRUE(Calls("CallRemoteFile").empty());
        EXPECT_EQ(Block(file)->bufferedFile, nullptr);  // nothing local was opened either
        files_.clear();
    }
}

TEST_F(RemoteTest, ForwardedOperationsCarryTheirArgumentLists) {
    qk7::RemoteSideOptions options;
    options.stateWord = kStateOpen | kStateWritable;
    Install(options);
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);

    const std::string position("\x05\x00\x00\x00", 4);
    struct Case {
        int32_t operation;
        std::vector<uint32_t> arguments;
        std::vector<std::string> texts;
        std::vector<uint32_t> values;       // after the remote handle
        std::vector<std::string> received;  // texts the remote side took
        const char* answer;                 // the text the call owes, or null
    };
    // In an order the host's state checks allow.
    const Case cases[] = {
        {op::kCreate, {}, {}, {}, {}, nullptr},
        {op::kOpen, {kReadWriteDenyNone}, {}, {kReadWriteDenyNone}, {}, nullptr},
        {op::kSet, {}, {}, {}, {}, nullptr},
        {op::kNext, {}, {}, {}, {}, nullptr},
        {op::kPosition, {}, {}, {0}, {}, "REMOTE:POSITION"},
        {op::kReset, {}, {position}, {0, 4}, {position}, nullptr},
        {op::kSend, {}, {"TAB=2"}, {0}, {"TAB=2"}, "REMOTE:SEND"},
        {op::kSetProp, {2}, {"29460", "ON"}, {29460, 2}, {"29460", "ON"}, nullptr},
        {op::kClose, {}, {}, {}, {}, nullptr},
        {op::kShare, {kReadDenyNone}, {}, {kReadDenyNone}, {}, nullptr},
        {op::kCloseDetach, {7}, {}, {7}, {}, nullptr},
    };
    uint32_t remoteHandle = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        qk7::ClearRemoteCalls();
        EXPECT_EQ(Run(file, c.operation, c.arguments, c.texts), kOk);
        const auto forwarded = Calls("CallRemoteFile");
        ASSERT_EQ(forwarded.size(), 1u);
        EXPECT_EQ(forwarded[0].operation, c.operation);
        ASSERT_FALSE(forwarded[0].values.empty());
        if (remoteHandle == 0) remoteHandle = forwarded[0].values[0];
        EXPECT_NE(remoteHandle, 0u);
        EXPECT_EQ(forwarded[0].values[0], remoteHandle);
        const std::vector<uint32_t> rest(forwarded[0].values.begin() + 1, forwarded[0].values.end());
        EXPECT_EQ(rest, c.values);
        EXPECT_EQ(forwarded[0].texts, c.received);
        if (c.answer != nullptr) {
            EXPECT_EQ(qk7::PopResult(), c.answer);
        }
        EXPECT_EQ(qk7::StringStackDepth(), 0u);
    }
    // Every operation the vocabulary forwards is among the cases.
    std::set<int32_t> covered;
    for (const Case& c : cases) covered.insert(c.operation);
    for (const op::Row& row : op::kRows) {
        if (row.remote == op::Remote::kNone) continue;
        EXPECT_EQ(covered.count(row.code), 1u) << "host/operations.h forwards " << row.name << ": add it to the cases above";
    }
}

TEST_F(RemoteTest, ForwardedOpenKeepsTheLocalBookkeeping) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    ASSERT_EQ(Run(file, op::kOpen, {kReadWriteDenyAll}), kOk);
    EXPECT_EQ(Block(file)->openMode, kReadWriteDenyAll);
    EXPECT_NE(Block(file)->stateFlags & kStateOpen, 0u);
    EXPECT_NE(Block(file)->stateFlags & kStateWritable, 0u);
    EXPECT_NE(Block(file)->stateFlags & kStateDenies, 0u);
    EXPECT_EQ(Block(file)->bufferedFile, nullptr);  // the local text file stays closed
    // A RESET goes to the remote side: no local copy of its text is kept.
    ASSERT_EQ(Run(file, op::kReset, {}, {std::string("\x01\x00\x00\x00", 4)}), kOk);
    EXPECT_EQ(Block(file)->positionArgument, nullptr);
    EXPECT_EQ(Block(file)->currentKey, nullptr);
}

TEST_F(RemoteTest, LocalChecksComeBeforeForwarding) {
    FileDeclaration& file = Declare("a.txt", 0);  // no create attribute
    ASSERT_EQ(Register(file, kLocation), kOk);
    qk7::ClearRemoteCalls();
    EXPECT_EQ(Run(file, op::kCreate), kErrNotCreatable);
    FileDeclaration& unnamed = Declare("");
    ASSERT_EQ(Register(unnamed, kLocation), kOk);
    qk7::ClearRemoteCalls();
    EXPECT_EQ(Run(unnamed, op::kOpen, {kReadWriteDenyNone}), kErrNoFileName);
    EXPECT_TRUE(Calls("CallRemoteFile").empty());
}

TEST_F(RemoteTest, ForwardedSetPropTakesTheStateWordEvenWhenItFails) {
    qk7::RemoteSideOptions options;
    options.answerCode = kErrNoRecord;
    options.stateWord = kStateOpen | kStateWatchAfter;
    Install(options);
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    EXPECT_EQ(Run(file, op::kSetProp, {0}, {"29460", "ON"}), kErrNoRecord);
    EXPECT_EQ(Block(file)->stateFlags, kStateOpen | kStateWatchAfter);
}

TEST_F(RemoteTest, SendRegisterIsAnsweredLocally) {
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    ASSERT_EQ(Run(file, op::kOpen, {kReadWriteDenyNone}), kOk);  // open, so the block stays attached
    qk7::ClearRemoteCalls();
    const uint32_t address = file.Send(op::kSend, {}, {"REGISTER"});
    EXPECT_EQ(address, uint32_t(uintptr_t(&Asc$DrvReg)));
    EXPECT_EQ(qk7::PopResult(), std::to_string(address));
    EXPECT_TRUE(Calls("CallRemoteFile").empty());
}

TEST_F(RemoteTest, CloseDetachDropsTheRegistrationWhateverTheRemoteSideAnswered) {
    qk7::RemoteSideOptions options;
    options.answerCode = kErrAccessDenied;
    Install(options);
    FileDeclaration& file = Declare("a.txt");
    ASSERT_EQ(Register(file, kLocation), kOk);
    EXPECT_EQ(Run(file, op::kCloseDetach, {3}), kErrAccessDenied);
    EXPECT_FALSE(MarkedRemote(file));
    EXPECT_EQ(Entries(), 0u);
    EXPECT_EQ(Block(file), nullptr);
    EXPECT_EQ(Calls("DestroyRemoteFile").size(), 1u);
    EXPECT_TRUE(RegistrationActive());  // only the property ends it
    // The FILE is local again.
    SetRegistrationActive(false);
    EXPECT_EQ(Run(file, op::kOpen, {kReadWriteDenyNone}), kOk);
    EXPECT_NE(Block(file)->bufferedFile, nullptr);
}

// --- Threads ----------------------------------------------------------------

TEST_F(RemoteTest, PerThreadFileOfAnotherThreadFailsWith96AndTouchesNothing) {
    FileDeclaration& file = Declare("a.txt", kDeclPerThread);
    WorkerThread owner;
    ASSERT_EQ(owner.Run([&] { return Register(file, kLocation); }), kOk);
    qk7::ClearRemoteCalls();

    // This thread's key finds no entry: nothing is pushed, no hook is asked.
    EXPECT_EQ(Run(file, op::kNext), kErrNoRemoteFile);
    EXPECT_EQ(Run(file, op::kOpen, {kReadWriteDenyNone}), kErrNoRemoteFile);
    EXPECT_EQ(Register(file, ""), kErrNoRemoteFile);
    EXPECT_TRUE(qk7::RemoteCalls().empty());
    EXPECT_EQ(qk7::StringStackDepth(), 0u);
    EXPECT_TRUE(MarkedRemote(file));
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(Block(file)->bufferedFile, nullptr);

    // The owner still reaches its remote file and ends the registration.
    EXPECT_EQ(owner.Run([&] { return Run(file, op::kSet); }), kOk);
    EXPECT_EQ(owner.Run([&] { return Register(file, ""); }), kOk);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(RemoteTest, PerThreadFileHasOneEntryPerThread) {
    FileDeclaration& file = Declare("a.txt", kDeclPerThread);
    WorkerThread first;
    WorkerThread second;
    const uint32_t firstThread = first.Run([] { return Vex$THREAD(); });
    const uint32_t secondThread = second.Run([] { return Vex$THREAD(); });
    ASSERT_NE(firstThread, secondThread);

    ASSERT_EQ(first.Run([&] { return Register(file, kLocation); }), kOk);
    // This runtime keeps one FileBlock for all threads; a threaded host shows
    // each thread its own view of the FILE, in which the second thread's FILE
    // is not yet remote.
    file.block()->driverFlags &= uint8_t(~kFileRemote);
    ASSERT_EQ(second.Run([&] { return Register(file, "remote://here"); }), kOk);
    EXPECT_EQ(Entries(), 2u);
    EXPECT_NE(first.Run([&] { return EntryOf(file); }), second.Run([&] { return EntryOf(file); }));

    qk7::ClearRemoteCalls();
    ASSERT_EQ(first.Run([&] { return Run(file, op::kSet); }), kOk);
    ASSERT_EQ(second.Run([&] { return Run(file, op::kSet); }), kOk);
    const auto looked = Calls("FindRemoteFile");
    ASSERT_EQ(looked.size(), 2u);
    EXPECT_EQ(looked[0].values[2], firstThread);
    EXPECT_EQ(looked[1].values[2], secondThread);
    const auto forwarded = Calls("CallRemoteFile");
    ASSERT_EQ(forwarded.size(), 2u);
    EXPECT_NE(forwarded[0].values[0], forwarded[1].values[0]);  // two remote files

    // Ending one thread's registration leaves the other's entry.
    ASSERT_EQ(first.Run([&] { return Register(file, ""); }), kOk);
    EXPECT_EQ(Entries(), 1u);
    EXPECT_EQ(first.Run([&] { return EntryOf(file); }), nullptr);
    EXPECT_NE(second.Run([&] { return EntryOf(file); }), nullptr);
    file.block()->driverFlags |= kFileRemote;  // the second thread's view
    ASSERT_EQ(second.Run([&] { return Register(file, ""); }), kOk);
    EXPECT_EQ(Entries(), 0u);
}

TEST_F(RemoteTest, ManyThreadsShareTheRegistry) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;
    std::vector<FileDeclaration*> files;
    for (int i = 0; i < kThreads; ++i) files.push_back(&Declare("f" + std::to_string(i) + ".txt"));
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            FileDeclaration& file = *files[i];
            for (int round = 0; round < kRounds; ++round) {
                if (Register(file, kLocation) != kOk) ++failures;
                if (Run(file, op::kSet) != kOk) ++failures;
                if (Run(file, op::kCreate) != kOk) ++failures;
                if (Register(file, "") != kOk) ++failures;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(Entries(), 0u);
    for (FileDeclaration* file : files) {
        EXPECT_FALSE(MarkedRemote(*file));
    }
}

}  // namespace
