// Pipes entered as streams, through the file primitives as the driver calls
// them: a source reads what came and waits for the rest, answering a whole
// line at once; its length is no fact until the pipe ends; a target passes
// its bytes on, holding back the last end of record, and refuses to change
// what is gone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <thread>

#include "host/host_api.h"
#include "host/host_errors.h"
#include "qk7run/streams.h"

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int ends[2];
        if (pipe(ends) == 0) {
            read = ends[0];
            write = ends[1];
        }
    }
    void CloseWrite() {
        if (write >= 0) close(write);
        write = -1;
    }
    ~Pipe() {
        CloseWrite();
        if (read >= 0) close(read);
    }
};

void Put(int fd, const std::string& bytes) { ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

std::string ReadAt(uint32_t handle, uint32_t offset, uint32_t count) {
    std::string bytes(count, '\0');
    uint32_t done = 0;
    EXPECT_EQ(__OsSeekFile(handle, offset, 0), kOk);
    EXPECT_EQ(__OsReadFile(handle, count, bytes.data(), &done), kOk);
    bytes.resize(done);
    return bytes;
}

uint32_t LengthOf(uint32_t handle) {
    uint32_t length = 0;
    EXPECT_EQ(__OsGetFileLen(handle, &length), kOk);
    return length;
}

TEST(StreamSource, ReadsWhatCameAndItsLengthIsKnownAtTheEnd) {
    Pipe pipe;
    const char* name = "/test/stream-source";
    ASSERT_TRUE(qk7::AddStreamSource(name, dup(pipe.read)));
    qk7::SetStreamLineEnd(name, "\n", 1);
    uint32_t handle = 0;
    ASSERT_EQ(__OsOpenFile(name, &handle, 0x00), kOk);
    Put(pipe.write, "one\ntw");
    // A whole line is there: answered without waiting for the rest.
    EXPECT_EQ(ReadAt(handle, 0, 100), "one\n");
    // Open: longer than anything read so far could reach.
    EXPECT_EQ(LengthOf(handle), 0xFFFFFFFEu);
    Put(pipe.write, "o\nthree");
    pipe.CloseWrite();
    // No whole line at 8: the read waits for the pipe's end.
    EXPECT_EQ(ReadAt(handle, 8, 100), "three");
    EXPECT_EQ(ReadAt(handle, 4, 4), "two\n");
    EXPECT_EQ(ReadAt(handle, 13, 10), "");
    EXPECT_EQ(LengthOf(handle), 13u);
    uint32_t done = 0;
    EXPECT_EQ(__OsWriteFile(handle, 1, "x", &done), kErrAccessDenied);  // a source is read only
    EXPECT_EQ(__OsCloseFile(handle), kOk);
    qk7::ForgetStream(name);
    EXPECT_FALSE(qk7::IsStream(name));
}

TEST(StreamSource, ReleasedBytesCannotBeReadAgain) {
    Pipe pipe;
    const char* name = "/test/stream-released";
    ASSERT_TRUE(qk7::AddStreamSource(name, dup(pipe.read)));
    const std::string line(1000, 'a');
    std::thread writer([&pipe, &line] {
        for (int i = 0; i < 2000; ++i) Put(pipe.write, line + "\n");  // about 2 MB, read as it is written
        pipe.CloseWrite();
    });
    char byte = 0;
    EXPECT_EQ(qk7::ReadStream(name, &byte, 1, 0), 1);
    qk7::ReleaseStreamBefore(name, 1900 * 1001);
    // Read on to the end: the window lets the released megabytes go.
    std::string tail(1001, '\0');
    EXPECT_EQ(qk7::ReadStream(name, tail.data(), 1001, 1999 * 1001), 1001);
    EXPECT_EQ(tail, line + "\n");
    EXPECT_EQ(qk7::ReadStream(name, &byte, 1, 0), -1);
    EXPECT_EQ(qk7::ReadStream(name, &byte, 1, 1900 * 1001), 1);
    writer.join();
    qk7::ForgetStream(name);
}

TEST(StreamTarget, PassesItsBytesOnAndKeepsWhatIsGone) {
    Pipe pipe;
    const char* name = "/test/stream-target";
    ASSERT_TRUE(qk7::AddStreamTarget(name, dup(pipe.write)));
    pipe.CloseWrite();
    qk7::SetStreamLineEnd(name, "\r\n", 2);
    uint32_t handle = 0;
    ASSERT_EQ(__OsCreateFile(name, &handle, 0), kOk);
    uint32_t done = 0;
    ASSERT_EQ(__OsWriteFile(handle, 5, "ab\r\nc", &done), kOk);
    // The last bytes are still held: they can be cut and read back.
    EXPECT_EQ(ReadAt(handle, 2, 10), "\r\nc");
    ASSERT_EQ(__OsSeekFile(handle, 4, 0), kOk);
    EXPECT_EQ(__OsFileTruncate(handle), kOk);
    EXPECT_EQ(LengthOf(handle), 4u);
    EXPECT_EQ(__OsCommitFile(handle), kOk);  // passes everything on
    std::string got(16, '\0');
    ASSERT_EQ(read(pipe.read, got.data(), got.size()), 4);
    EXPECT_EQ(got.substr(0, 4), "ab\r\n");
    // Bytes gone may be written again as they were, never otherwise.
    ASSERT_EQ(__OsSeekFile(handle, 0, 0), kOk);
    EXPECT_EQ(__OsWriteFile(handle, 6, "ab\r\nde", &done), kOk);
    ASSERT_EQ(__OsSeekFile(handle, 0, 0), kOk);
    EXPECT_NE(__OsWriteFile(handle, 2, "xy", &done), kOk);
    ASSERT_EQ(__OsSeekFile(handle, 2, 0), kOk);
    EXPECT_NE(__OsFileTruncate(handle), kOk);
    EXPECT_EQ(__OsCloseFile(handle), kOk);  // passes the rest on
    ASSERT_EQ(read(pipe.read, got.data(), got.size()), 2);
    EXPECT_EQ(got.substr(0, 2), "de");
    qk7::ForgetStream(name);
}

}  // namespace
