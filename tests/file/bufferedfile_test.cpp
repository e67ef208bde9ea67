// The buffered view of a file: window hits and misses, the end mark, write
// behind, buffer changes with pending bytes, truncation and the length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/buffered_file.h"
#include "qk7run/runtime.h"
#include "qk7run/test_controls.h"
#include "support/test_support.h"
#include "support/open_modes.h"

using namespace testing_support::open_modes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;
using Mode = BufferedFile::Mode;
using qk7::Primitive;

namespace {

// Letters fill offsets 0 to 25, digits 26 to 35 and capitals 36 to 39, so position 40 is the end
// of the file. The tests lean on these offsets: changing the string shifts expectations such as
// the 5 bytes left from 35.
const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";  // 40 bytes

// A BufferedFile over a small file with 16 bytes of lent memory.
class BufferedFileTest : public ::testing::Test {
protected:
    // No buffer is set here: each test picks its mode through Use, which lends memory_. WriteFile
    // comes before Open so that the handle starts on 40 known bytes.
    void SetUp() override {
        qk7::ClearFaults();
        path_ = dir_.File("f.txt");
        WriteFile(path_, kAlphabet);
        memory_.assign(16, 'x');
        bf_.Init();
        ASSERT_EQ(bf_.Open(path_.c_str(), kReadWriteDenyNone), kOk);
    }
    // Faults are cleared before Release, so that one still armed cannot hit the calls Release
    // makes. The lent memory_ is still alive at this point.
    void TearDown() override {
        qk7::ClearFaults();
        bf_.Release();
    }
    // Void because gtest's ASSERT macros need a function that returns nothing. The second check
    // pins that lent memory is used in place, which lets tests compare window pointers with
    // memory_.data() plus an offset.
    void Use(Mode mode) {
        ASSERT_EQ(bf_.SetBuffer(mode, memory_.data(), 16), kOk);
        ASSERT_EQ(bf_.Memory(), memory_.data());
    }
    // Reads the file by its path, not through bf_, so pending bytes do not show up here. Comparing
    // Disk() with Shape() is how the tests tell written bytes from waiting ones.
    std::string Disk() const { return ReadFile(path_); }
    // Pending bytes at position through the buffer.
    void Pend(uint32_t position, const std::string& bytes) {
        // The Seek can itself write: a position outside the current window flushes what was
        // pending there. A test that counts writes or arms a write fault has to allow for that.
        ASSERT_EQ(bf_.Seek(position), kOk);
        ASSERT_EQ(bf_.Write(bytes.data(), uint32_t(bytes.size())).done, bytes.size());
    }

    TempDir dir_;
    std::string path_;
    std::vector<char> memory_;
    BufferedFile bf_;
};

TEST_F(BufferedFileTest, BufferedWindowInsideTheDataIsServedFromMemory) {
    Use(Mode::kOn);
    qk7::ResetPrimitiveCounts();
    // Four bytes are asked for, but the read fills the whole 16-byte buffer from position 2, so
    // the window covers [2, 18).
    const char* first = bf_.Window(2, 4).data;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(first, 4), "cdef");
    EXPECT_EQ(bf_.Shape().windowStart, 2u);
    EXPECT_EQ(bf_.Shape().dataLength, 16u);

    const FileWindow hit = bf_.Window(10, 8);  // 10 + 8 <= 2 + 16
    // The answer points into the lent memory, at 10 - 2 = 8, and no bytes are read again: the read
    // count below is still the 1 made by the first call.
    EXPECT_EQ(hit.data, memory_.data() + 8);
    EXPECT_EQ(hit.valid, 8u);  // the window's bytes from there: [10, 18)
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 1u);

    // Position 12 lies inside [2, 18), but 12 + 8 = 20 does not. The window is then refilled from
    // the asked position, not extended.
    const char* miss = bf_.Window(12, 8).data;  // runs past the window: a whole buffer from 12
    ASSERT_EQ(miss, memory_.data());
    EXPECT_EQ(std::string(miss, 8), kAlphabet.substr(12, 8));
    EXPECT_EQ(bf_.Shape().windowStart, 12u);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 2u);
}

TEST_F(BufferedFileTest, UnbufferedWindowReadsTheFileEveryTime) {
    Use(Mode::kOff);
    // This first window leaves the old "abcd" in memory, so an answer served from there would show
    // up in the comparison below.
    ASSERT_NE(bf_.Window(0, 4).data, nullptr);
    WriteFile(path_, "ZYXW" + kAlphabet.substr(4));  // another writer changes the file
    qk7::ResetPrimitiveCounts();
    const char* again = bf_.Window(0, 4).data;
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::string(again, 4), "ZYXW");
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 1u);
}

TEST_F(BufferedFileTest, ShortWindowReadEndsWithTheCtrlZMark) {
    for (Mode mode : {Mode::kOn, Mode::kOff}) {
        SCOPED_TRACE(mode == Mode::kOn ? "buffered" : "unbuffered");
        Use(mode);
        // Flush empties the window, so the second mode's pass starts without the bytes the first
        // one read.
        ASSERT_EQ(bf_.Flush(), kOk);
        // Both modes read up to the capacity and not just the 2 bytes asked for, so valid is 40 -
        // 35 = 5. The mark goes behind them at index 5 and is not counted in valid or dataLength.
        const FileWindow window = bf_.Window(35, 2);  // 5 bytes left, none of them Ctrl-Z
        const char* p = window.data;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(window.valid, 5u);
        EXPECT_EQ(bf_.Shape().dataLength, 5u);
        EXPECT_EQ(p[5], char(kCtrlZ));
        EXPECT_EQ(Disk(), kAlphabet);  // the mark never reaches the file
    }
}

TEST_F(BufferedFileTest, WindowLongerThanTheBufferFailsWithoutAHostCall) {
    Use(Mode::kOn);
    qk7::ResetPrimitiveCounts();
    const FileWindow none = bf_.Window(0, 17);
    EXPECT_EQ(none.data, nullptr);
    EXPECT_EQ(none.valid, 0u);
    // Refusing 17 bytes for a 16-byte buffer is not a host error, so error stays kOk. A caller has
    // to test data for null; error alone does not tell.
    EXPECT_EQ(none.error, kOk);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 0u);
}

TEST_F(BufferedFileTest, HostReadErrorFailsTheWindowAndTheRead) {
    for (Mode mode : {Mode::kOn, Mode::kOff}) {
        SCOPED_TRACE(mode == Mode::kOn ? "buffered" : "unbuffered");
        Use(mode);
        // Without an empty window, the second pass could be answered from memory and the armed
        // read fault would not fire.
        ASSERT_EQ(bf_.Flush(), kOk);
        qk7::InjectFault(Primitive::kRead, 1, qk7::FaultKind::kError, kErrDeviceIo);
        const FileWindow failed = bf_.Window(0, 4);
        EXPECT_EQ(failed.data, nullptr);
        EXPECT_EQ(failed.error, kErrDeviceIo);
        // A fault hits one call and is then used up, so Read needs its own. The Seek in between
        // does not consume it, since it is armed for kRead.
        qk7::InjectFault(Primitive::kRead, 1, qk7::FaultKind::kError, kErrDeviceIo);
        char byte = 0;
        ASSERT_EQ(bf_.Seek(0), kOk);
        EXPECT_EQ(bf_.Read(&byte, 1).error, kErrDeviceIo);
    }
}

TEST_F(BufferedFileTest, ReadAtOrPastTheEndAnswersZero) {
    for (Mode mode : {Mode::kOn, Mode::kOff}) {
        SCOPED_TRACE(mode == Mode::kOn ? "buffered" : "unbuffered");
        Use(mode);
        // The end itself, one past it and far past it. Seek accepts all three; it is the Read that
        // answers 0 bytes.
        for (uint32_t position : {40u, 41u, 1000u}) {
            char byte = 0;
            ASSERT_EQ(bf_.Seek(position), kOk);
            EXPECT_EQ(bf_.Read(&byte, 1).done, 0u) << position;
        }
        char two[2];
        ASSERT_EQ(bf_.Seek(39), kOk);
        EXPECT_EQ(bf_.Read(two, 2).done, 1u);
        EXPECT_EQ(two[0], 'D');
    }
}

// Even a clean window is dropped by Flush, so the next Window goes to the host again and can see
// what others wrote meanwhile.
TEST_F(BufferedFileTest, FlushWithNothingPendingEmptiesTheWindow) {
    Use(Mode::kOn);
    ASSERT_NE(bf_.Window(0, 4).data, nullptr);
    ASSERT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(bf_.Shape().dataLength, 0u);
    qk7::ResetPrimitiveCounts();
    ASSERT_NE(bf_.Window(0, 4).data, nullptr);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 1u);
}

TEST_F(BufferedFileTest, WriteAtTheEndOfTheDataExtendsThePendingBytes) {
    WriteFile(path_, "abc");
    Use(Mode::kOn);
    ASSERT_NE(bf_.Window(0, 1).data, nullptr);  // a short window: 3 bytes
    qk7::ResetPrimitiveCounts();
    // The window holds [0, 3) and has room for 13 more bytes, so position 3 continues it. A flush
    // and a new window here would show up in the write and seek counts below.
    Pend(3, "de");  // the end of the data counts as inside
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kWrite), 0u);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kSeek), 0u);
    EXPECT_TRUE(bf_.Shape().dirty);
    EXPECT_EQ(bf_.Shape().dataLength, 5u);
    EXPECT_EQ(Disk(), "abc");
    // Pending bytes are part of what a window serves.
    const char* p = bf_.Window(0, 5).data;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 5), "abcde");
    ASSERT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(Disk(), "abcde");
}

TEST_F(BufferedFileTest, WriteThatDoesNotFitFlushesAndStartsAtTheOldPosition) {
    WriteFile(path_, "");
    Use(Mode::kOn);
    Pend(0, "0123456789AB");
    // The write is not split to fill the 4 free bytes: the 12 pending ones go out and all six
    // start a new window at 12. The cursor counts from the window's start, so 6 means file
    // position 18.
    ASSERT_EQ(bf_.Write("CDEFGH", 6).done, 6u);  // 12 + 6 > 16
    EXPECT_EQ(Disk(), "0123456789AB");
    EXPECT_EQ(bf_.Shape().windowStart, 12u);
    EXPECT_EQ(bf_.Shape().cursor, 6u);
    ASSERT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(Disk(), "0123456789ABCDEFGH");
}

TEST_F(BufferedFileTest, WriteLongerThanTheBufferGoesStraightToTheFileAfterThePendingBytes) {
    WriteFile(path_, "");
    Use(Mode::kOn);
    Pend(0, "abc");
    const std::string longer = "0123456789ABCDEFGHIJ";  // 20 bytes, buffer 16
    // The 3 pending bytes must go out first, as the long write belongs at position 3. The "z" that
    // follows then lands at 3 + 20 = 23, which shows that the position moved along with the direct
    // write.
    ASSERT_EQ(bf_.Write(longer.data(), 20).done, 20u);
    EXPECT_EQ(Disk(), "abc" + longer);
    ASSERT_EQ(bf_.Write("z", 1).done, 1u);
    ASSERT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(Disk(), "abc" + longer + "z");
}

TEST_F(BufferedFileTest, SeekOutsideTheWindowFlushesAndLeavesItStale) {
    Use(Mode::kOn);
    ASSERT_NE(bf_.Window(0, 4).data, nullptr);
    Pend(2, "**");
    qk7::ResetPrimitiveCounts();
    // Position 30 is outside [0, 16), so the changed window is written back. Nothing is read yet:
    // the seek only marks the window stale and leaves the read to the first call that needs data.
    ASSERT_EQ(bf_.Seek(30), kOk);
    EXPECT_EQ(Disk().substr(0, 6), "ab**ef");
    EXPECT_TRUE(bf_.Shape().stale);
    EXPECT_FALSE(bf_.Shape().dirty);
    EXPECT_EQ(qk7::PrimitiveCount(Primitive::kRead), 0u);
    char byte = 0;
    ASSERT_EQ(bf_.Read(&byte, 1).done, 1u);  // the stale window is read afresh
    EXPECT_EQ(byte, kAlphabet[30]);
}

TEST_F(BufferedFileTest, FailedFlushKeepsThePendingBytesForARetry) {
    Use(Mode::kOn);
    Pend(40, "tail");
    qk7::InjectFault(Primitive::kWrite, 1, qk7::FaultKind::kError, kErrDiskFull);
    EXPECT_EQ(bf_.Flush(), kErrDiskFull);
    // A failed flush must leave the window dirty and its 4 bytes in place; clearing either would
    // lose them. The second Flush succeeds because the fault applied to one call only.
    EXPECT_TRUE(bf_.Shape().dirty);
    EXPECT_EQ(bf_.Shape().dataLength, 4u);
    EXPECT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(Disk(), kAlphabet + "tail");
}

TEST_F(BufferedFileTest, ShortFlushAnswersFive) {
    Use(Mode::kOn);
    Pend(40, "tail");
    // A short transfer brings no host error code, hence the 0. Flush notices that fewer bytes were
    // written than asked and answers a code of its own, keeping the window dirty.
    qk7::InjectFault(Primitive::kWrite, 1, qk7::FaultKind::kShort, 0);
    EXPECT_EQ(bf_.Flush(), kErrAccessDenied);
    EXPECT_TRUE(bf_.Shape().dirty);
}

TEST_F(BufferedFileTest, SetBufferCases) {
    Use(Mode::kOff);
    // Current size without memory: only the mode changes.
    EXPECT_EQ(bf_.SetBuffer(Mode::kOn, nullptr, 16), kOk);
    EXPECT_EQ(bf_.Memory(), memory_.data());
    EXPECT_TRUE(bf_.Shape().buffered);
    // Memory with size 0: the mode changes, the memory stays.
    std::vector<char> other(32);
    EXPECT_EQ(bf_.SetBuffer(Mode::kOff, other.data(), 0), kOk);
    // With size 0 the pointer passed in is ignored, so other is not adopted.
    EXPECT_EQ(bf_.Memory(), memory_.data());
    EXPECT_FALSE(bf_.Shape().buffered);
    EXPECT_EQ(bf_.Shape().capacity, 16u);
    // No memory and size 0: buffering off, memory dropped.
    EXPECT_EQ(bf_.SetBuffer(Mode::kOn, nullptr, 0), kOk);
    EXPECT_EQ(bf_.Memory(), nullptr);
    // Null with size 0 overrides the mode: kOn was asked for, yet buffering ends up off. With a
    // capacity of 0, even a 1-byte window is then too long.
    EXPECT_FALSE(bf_.Shape().buffered);
    EXPECT_EQ(bf_.Shape().capacity, 0u);
    EXPECT_EQ(bf_.Window(0, 1).data, nullptr);
    // No memory and a new size: memory of its own, freed by Release.
    ASSERT_EQ(bf_.SetBuffer(Mode::kOn, nullptr, 64), kOk);
    ASSERT_NE(bf_.Memory(), nullptr);
    EXPECT_NE(bf_.Memory(), memory_.data());
    // The flag separates memory the object allocated from lent memory, which stays with its vector
    // and must not be freed by the object.
    EXPECT_TRUE(bf_.Shape().ownsBuffer);
    EXPECT_EQ(bf_.Shape().capacity, 64u);
    const char* p = bf_.Window(0, 40).data;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 40), kAlphabet);
}

TEST_F(BufferedFileTest, ShrinkWritesThePendingBytesFirst) {
    WriteFile(path_, "");
    Use(Mode::kOn);
    Pend(0, "0123456789");
    std::vector<char> smaller(8);
    // Ten pending bytes do not fit in eight, so they are written before the memory is swapped.
    // kUnchanged keeps the mode and replaces only the buffer.
    EXPECT_EQ(bf_.SetBuffer(Mode::kUnchanged, smaller.data(), 8), kOk);
    EXPECT_EQ(bf_.Memory(), smaller.data());
    EXPECT_EQ(Disk(), "0123456789");
    EXPECT_FALSE(bf_.Shape().dirty);
    EXPECT_EQ(bf_.Shape().capacity, 8u);
}

TEST_F(BufferedFileTest, GrowKeepsThePendingBytesInTheNewMemory) {
    WriteFile(path_, "");
    Use(Mode::kOn);
    Pend(0, "0123456789");
    std::vector<char> larger(64);
    EXPECT_EQ(bf_.SetBuffer(Mode::kUnchanged, larger.data(), 64), kOk);
    EXPECT_EQ(bf_.Memory(), larger.data());
    // Ten bytes fit in 64, so they are copied across without touching the file. The cursor moves
    // with them: the next write continues at 10.
    EXPECT_EQ(Disk(), "");
    EXPECT_TRUE(bf_.Shape().dirty);
    EXPECT_EQ(std::string(larger.data(), 10), "0123456789");
    ASSERT_EQ(bf_.Write("AB", 2).done, 2u);
    // This also leaves nothing pending in larger, which is destroyed before TearDown calls
    // Release.
    ASSERT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(Disk(), "0123456789AB");
}

TEST_F(BufferedFileTest, ShrinkWhoseFlushFailsNeverDropsPendingBytes) {
    WriteFile(path_, "");
    Use(Mode::kOn);
    Pend(0, "0123456789");
    // Ten pending bytes cannot fit eight: the shrink is refused.
    std::vector<char> smaller(8);
    qk7::InjectFault(Primitive::kWrite, 1, qk7::FaultKind::kError, kErrDiskFull);
    // The answer is the flush's own error, and memory, capacity and pending bytes stay as they
    // were, so the caller can try again.
    EXPECT_EQ(bf_.SetBuffer(Mode::kUnchanged, smaller.data(), 8), kErrDiskFull);
    EXPECT_EQ(bf_.Memory(), memory_.data());
    EXPECT_EQ(bf_.Shape().capacity, 16u);
    EXPECT_TRUE(bf_.Shape().dirty);
    // Four pending bytes fit twelve: carried over, still pending.
    ASSERT_EQ(bf_.Flush(), kOk);
    Pend(10, "ABCD");
    std::vector<char> twelve(12);
    qk7::InjectFault(Primitive::kWrite, 1, qk7::FaultKind::kError, kErrDiskFull);
    // The write fails here too, but the answer is kOk: 4 bytes fit in 12, so they move to the new
    // buffer and nothing is lost. Only a flush failure that would drop bytes refuses the change.
    EXPECT_EQ(bf_.SetBuffer(Mode::kUnchanged, twelve.data(), 12), kOk);
    EXPECT_EQ(bf_.Memory(), twelve.data());
    EXPECT_TRUE(bf_.Shape().dirty);
    ASSERT_EQ(bf_.Flush(), kOk);
    EXPECT_EQ(Disk(), "0123456789ABCD");
}

TEST_F(BufferedFileTest, TurningBufferingOffWritesPendingBytesOrRefuses) {
    WriteFile(path_, "");
    Use(Mode::kOn);
    Pend(0, "abc");
    qk7::InjectFault(Primitive::kWrite, 1, qk7::FaultKind::kError, kErrDiskFull);
    // Null with size 0 would drop the memory holding "abc", so a failed flush must refuse the
    // whole change, mode included.
    EXPECT_EQ(bf_.SetBuffer(Mode::kOff, nullptr, 0), kErrDiskFull);
    EXPECT_EQ(bf_.Memory(), memory_.data());
    EXPECT_TRUE(bf_.Shape().buffered);
    EXPECT_TRUE(bf_.Shape().dirty);
    // The retry passes a pointer with size 0, so only the mode changes and the memory stays.
    EXPECT_EQ(bf_.SetBuffer(Mode::kOff, memory_.data(), 0), kOk);
    EXPECT_EQ(bf_.Memory(), memory_.data());
    EXPECT_FALSE(bf_.Shape().buffered);
    EXPECT_FALSE(bf_.Shape().dirty);
    EXPECT_EQ(Disk(), "abc");
}

TEST_F(BufferedFileTest, TruncateWritesPendingBytesThenCuts) {
    Use(Mode::kOn);
    Pend(40, "tail");
    // The pending bytes bring the file to 44 before the cut to 42, leaving "ta". Cutting first
    // would let a later flush write "tail" back beyond the new end.
    ASSERT_EQ(bf_.Truncate(42), kOk);
    EXPECT_EQ(Disk(), kAlphabet + "ta");
    EXPECT_EQ(bf_.Shape().dataLength, 0u);
    EXPECT_TRUE(bf_.Shape().stale);
}

TEST_F(BufferedFileTest, TruncateToZeroWithPendingBytesLeavesAnEmptyFileAndWindow) {
    for (Mode mode : {Mode::kOff, Mode::kOn}) {
        SCOPED_TRACE(mode == Mode::kOn ? "buffered" : "unbuffered");
        WriteFile(path_, kAlphabet);
        Use(mode);
        if (mode == Mode::kOn) Pend(40, "tail");
        ASSERT_EQ(bf_.Truncate(0), kOk);
        EXPECT_EQ(Disk(), "");
        EXPECT_EQ(bf_.Shape().dataLength, 0u);
        EXPECT_FALSE(bf_.Shape().dirty);
        // Only the buffered pass is left stale; the unbuffered one ends with an empty window that
        // is not marked.
        EXPECT_EQ(bf_.Shape().stale, mode == Mode::kOn);
        EXPECT_EQ(bf_.Length().length, 0u);
    }
}

TEST_F(BufferedFileTest, LengthPutsThePositionBack) {
    Use(Mode::kOff);
    ASSERT_EQ(bf_.Seek(5), kOk);
    // Unbuffered, so that the Read below depends on the file position: had Length left it at the
    // end, Read would answer 0 bytes instead of the one at 5.
    EXPECT_EQ(bf_.Length().length, 40u);
    char byte = 0;
    ASSERT_EQ(bf_.Read(&byte, 1).done, 1u);
    EXPECT_EQ(byte, kAlphabet[5]);

    BufferedFile none;
    none.Init();
    // Without an open file the length is 0 with kOk, so this answer looks the same as that of an
    // empty file.
    EXPECT_EQ(none.Length().length, 0u);
    EXPECT_EQ(none.Length().error, kOk);
}

TEST_F(BufferedFileTest, OpenFailureLeavesNoHandleAndCreateLeavesTheFileClosed) {
    BufferedFile other;
    other.Init();
    // The directory "missing" does not exist, so the open fails whatever the mode.
    EXPECT_NE(other.Open(dir_.File("missing/none.txt").c_str(), kReadWriteDenyNone), kOk);
    EXPECT_FALSE(other.IsOpen());

    const std::string created = dir_.File("new.txt");
    EXPECT_EQ(other.Create(created.c_str(), 0), kOk);
    // Create makes the file but keeps no handle; a caller has to Open it before reading or
    // writing.
    EXPECT_FALSE(other.IsOpen());
    EXPECT_TRUE(testing_support::FileExists(created));
}

TEST_F(BufferedFileTest, LockAndUnlockPassTheHostAnswer) {
    EXPECT_EQ(bf_.Lock(0, 1), kOk);
    EXPECT_EQ(bf_.Unlock(0, 1), kOk);
    // The first Lock above succeeded, and this fault is armed for the next one: its code must come
    // back unchanged, so that callers can tell a locked region from other errors.
    qk7::InjectFault(Primitive::kLock, 1, qk7::FaultKind::kError, kErrLocked);
    EXPECT_EQ(bf_.Lock(0, 1), kErrLocked);

}

}  // namespace
