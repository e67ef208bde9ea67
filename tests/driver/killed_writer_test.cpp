// A writer killed inside the write of a long line leaves the line cut: the
// system stops a write between pages for a fatal signal, so the file ends
// with the first pages of the line and no end of record. Another writer of
// the same shared file that had appended before must not glue its next line
// onto that fragment: its append finds that the file changed since its own
// last line and starts a new line. The kill is real (SIGKILL inside the
// write, through the runtime's system-call fault switch), in a child process.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "driver/operation_table.h"
#include "call/registration.h"
#include "host/host_api.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/declared_file.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using qk7::FileDeclaration;
using testing_support::Declared;
using testing_support::Do;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

constexpr uint32_t kRecordLength = 20000;
// The long line spans five pages; the kill lets its first two through.
constexpr size_t kLongLine = 19000;
constexpr size_t kFragment = 8192;

// A child opens the file deny-none and ADDs a line of kLongLine bytes; the
// write is torn after its first kFragment bytes and the child killed. Answers
// how the child ended: true when SIGKILL ended it.
bool KilledInsideALongAdd(const std::string& path) {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        {
            FileDeclaration file(Declared(path, kRecordLength), &ASCII);
            if (Do(file, op::kOpen, {kReadWriteDenyNone}) == kOk) {
                file.FillRecord(std::string(kLongLine, 'B'));
                qk7::InjectSystemFault(qk7::SystemCall::kWrite, 1, qk7::SystemFault::kTear);
                (void)Do(file, op::kAdd);  // killed inside
            }
        }
        _exit(0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST(KilledWriter, TheNextAppendOfAnotherWriterStartsANewLineAfterTheCutOne) {
    struct Case {
        const char* name;
        bool insideLock;    // the second ADD inside LOCK and UNLOCK
        bool readsToTheEnd; // NEXT up to the end of the data before the second ADD
    };
    const Case cases[] = {
        {"plain ADD", false, false},
        {"ADD inside LOCK", true, false},
        {"ADD after reading to the end", false, true},
    };
    const std::string fragment(kFragment, 'B');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.File("shared.txt");
        WriteFile(path, "first\r\n");
        FileDeclaration writer(Declared(path, kRecordLength), &ASCII);
        ASSERT_EQ(Do(writer, op::kOpen, {kReadWriteDenyNone}), kOk);
        writer.FillRecord("A1");
        ASSERT_EQ(Do(writer, op::kAdd), kOk);

        ASSERT_TRUE(KilledInsideALongAdd(path));
        ASSERT_EQ(ReadFile(path), "first\r\nA1\r\n" + fragment) << "the kill did not leave a cut line";

        if (c.readsToTheEnd) {
            ASSERT_EQ(Do(writer, op::kSet), kOk);
            int32_t read = kOk;
            for (int records = 0; read == kOk && records < 10; ++records) read = Do(writer, op::kNext);
            ASSERT_EQ(read, kErrNoRecord);
        }
        if (c.insideLock) {
            ASSERT_EQ(Do(writer, op::kLock), kOk);
        }
        writer.FillRecord("A2");
        ASSERT_EQ(Do(writer, op::kAdd), kOk);
        if (c.insideLock) {
            ASSERT_EQ(Do(writer, op::kUnlock), kOk);
        }
        ASSERT_EQ(Do(writer, op::kClose), kOk);
        EXPECT_EQ(ReadFile(path), "first\r\nA1\r\n" + fragment + "\r\nA2\r\n");
    }
}

}  // namespace
