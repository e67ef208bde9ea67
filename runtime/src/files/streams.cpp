// Pipes, FIFOs and terminals as files (qk7run/streams.h, files/streams.h).
#include "files/streams.h"

#include <cerrno>
#include <cstring>
#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include "win32/windows_errors.h"
#else
#include <poll.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "qk7run/streams.h"

namespace qk7::os {

namespace {

// The bytes asked of the pipe at once.
constexpr size_t kPipeRead = 64 * 1024;
// Released bytes are dropped from the window once this many have gathered,
// so that dropping costs one move per megabyte, not one per line.
constexpr uint64_t kDropAt = 1u << 20;
// A target passes its bytes on once this many wait.
constexpr size_t kPassOnAt = 64 * 1024;
// What a target holds back before it is told its end of record: more than
// any usual end of record.
constexpr uint32_t kDefaultHeldBack = 16;
// The bytes passed on that a target remembers at least (more when it was
// written in larger pieces).
constexpr size_t kHistory = 64 * 1024;
// The length of a source while its pipe is open: the longest file a FILE
// reads (its last byte's pointer must fit 32 bits).
constexpr uint64_t kOpenLength = 0xFFFFFFFEu;

// The pipe's own calls. On Windows the descriptor is one of the C runtime's,
// whose read and write would translate a text-mode descriptor's line ends:
// the bytes go through its handle instead, as they are.
#if defined(_WIN32)
HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

ssize_t PipeRead(int fd, void* memory, size_t count) {
    // A read of nothing is the end, as the C runtime's read takes it: wine
    // ends a pipe of the build machine so, Windows a pipe whose writer has
    // gone with ERROR_BROKEN_PIPE.
    DWORD done = 0;
    if (ReadFile(HandleOf(fd), memory, DWORD(count), &done, nullptr)) return ssize_t(done);
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
    return FailWithLastError();
}

ssize_t PipeWrite(int fd, const void* memory, size_t count) {
    DWORD done = 0;
    if (WriteFile(HandleOf(fd), memory, DWORD(count), &done, nullptr)) return ssize_t(done);
    const DWORD error = GetLastError();
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) {  // the reader has gone
        errno = EPIPE;
        return -1;
    }
    return FailWithLastError();
}

// A pipe with bytes waiting, or whose writer has gone (its read answers at
// once); a console's read may always wait; a file's never does.
bool PipeReady(int fd) {
    const HANDLE handle = HandleOf(fd);
    switch (GetFileType(handle)) {
    case FILE_TYPE_PIPE: {
        DWORD available = 0;
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return true;
        return available > 0;
    }
    case FILE_TYPE_DISK:
        return true;
    default:
        return false;
    }
}

void PipeClose(int fd) { (void)_close(fd); }
#else
ssize_t PipeRead(int fd, void* memory, size_t count) { return read(fd, memory, count); }
ssize_t PipeWrite(int fd, const void* memory, size_t count) { return write(fd, memory, count); }

bool PipeReady(int fd) {
    pollfd ask{fd, POLLIN, 0};
    return poll(&ask, 1, 0) == 1;
}

void PipeClose(int fd) { (void)close(fd); }
#endif

}  // namespace

struct Stream {
    int fd = -1;
    bool source = true;
    std::mutex use;  // one call at a time on the stream, whichever handle makes it
    std::string lineEnd;
    // A source: window[0] is the byte at offset start.
    std::string window;
    uint64_t start = 0;
    uint64_t released = 0;  // the host needs nothing before this
    bool ended = false;
    int error = 0;  // of the pipe's read that failed (it ends the stream)
    // A target: held[0] is the byte at offset passed.
    std::string held;
    uint64_t passed = 0;
    // The last bytes passed on, which a buffered writer may write again as
    // they are (its window starts before them): history ends at passed.
    std::string history;
    size_t longestWrite = 0;
    uint32_t heldBack = kDefaultHeldBack;
    int writeError = 0;  // once a write to the pipe failed, every later write fails so

    ~Stream() {
        if (!source) (void)PassOnLocked(held.size());
        if (fd >= 0) PipeClose(fd);
    }

    uint64_t Received() const { return start + window.size(); }

    // Reads once from the pipe (waiting as the pipe waits); false when the
    // stream has ended.
    bool Fill() {
        if (ended) return false;
        if (released > start + kDropAt || (released > start && released >= Received())) {
            const uint64_t drop = std::min<uint64_t>(released, Received()) - start;
            window.erase(0, size_t(drop));
            start += drop;
        }
        const size_t have = window.size();
        window.resize(have + kPipeRead);
        ssize_t n;
        do {
            n = PipeRead(fd, window.data() + have, kPipeRead);
        } while (n < 0 && errno == EINTR);
        window.resize(have + size_t(n > 0 ? n : 0));
        if (n <= 0) {
            ended = true;
            error = n < 0 ? errno : 0;
            return false;
        }
        return true;
    }

    // Whether the pipe has bytes (or its end) to give without waiting.
    bool Ready() const { return PipeReady(fd); }

    // The end of the last whole line in the window from offset, or 0.
    uint64_t WholeLinesEnd(uint64_t offset) const {
        if (lineEnd.empty() || offset >= Received()) return 0;
        const std::string_view there = std::string_view(window).substr(size_t(offset - start));
        const size_t at = there.rfind(lineEnd);
        return at == std::string_view::npos ? 0 : offset + at + lineEnd.size();
    }

    // Whether a whole line lies in the window at offset.
    bool WholeLineAt(uint64_t offset) const {
        if (lineEnd.empty() || offset >= Received()) return false;
        return std::string_view(window).substr(size_t(offset - start)).find(lineEnd) != std::string_view::npos;
    }

    // A read at offset: count bytes, or fewer at the end of the stream;
    // lineWise, fewer also when a whole line lies there and the rest has
    // not come; otherwise (the host's look) whatever came, waiting only
    // while nothing has.
    ssize_t Read(void* memory, uint32_t count, uint64_t offset, bool lineWise) {
        if (!source) return ReadHeld(memory, count, offset);
        // A read that could reach past the longest file a FILE reads
        // answers only once the stream is known to end before that: a
        // longer stream fails there (40) rather than being read as if it
        // ended at 4 GiB, or cut inside a line.
        if (lineWise && offset + count > kOpenLength) {
            while (!ended && Received() <= kOpenLength) (void)Fill();
            if (Received() > kOpenLength) {
                errno = EOVERFLOW;
                return -1;
            }
        }
        for (;;) {
            if (offset < start) {
                errno = EIO;  // released: the pipe cannot give them again
                return -1;
            }
            const uint64_t available = offset < Received() ? Received() - offset : 0;
            uint64_t answer = 0;
            if (available >= count || ended) {
                answer = std::min<uint64_t>(count, available);
            } else if (available > 0 && !lineWise) {
                answer = available;
            } else if (available > 0) {
                const uint64_t lines = WholeLinesEnd(offset);
                if (lines != 0) answer = lines - offset;
            }
            if (answer > 0 || ended) {
                if (answer == 0 && error != 0) {
                    errno = error;
                    return -1;
                }
                if (answer > 0) std::memcpy(memory, window.data() + (offset - start), size_t(answer));
                return ssize_t(answer);
            }
            (void)Fill();
        }
    }

    // A target's bytes can be read back while it holds them (the driver
    // looks at a file's last bytes before it appends).
    ssize_t ReadHeld(void* memory, uint32_t count, uint64_t offset) const {
        if (offset < passed - history.size()) {
            errno = ESPIPE;
            return -1;
        }
        if (offset < passed) {
            const uint64_t answer = std::min<uint64_t>(count, passed - offset);
            std::memcpy(memory, history.data() + (offset - (passed - history.size())), size_t(answer));
            return ssize_t(answer);
        }
        const uint64_t end = passed + held.size();
        const uint64_t answer = offset < end ? std::min<uint64_t>(count, end - offset) : 0;
        if (answer > 0) std::memcpy(memory, held.data() + (offset - passed), size_t(answer));
        return ssize_t(answer);
    }

    // Writes the first count held bytes to the pipe; an errno value or 0.
    int PassOnLocked(size_t count) {
        if (writeError != 0) return writeError;
        size_t done = 0;
        while (done < count) {
            const ssize_t n = PipeWrite(fd, held.data() + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                writeError = n < 0 ? errno : EIO;
                break;
            }
            done += size_t(n);
        }
        history.append(held, 0, done);
        const size_t kept = std::max(kHistory, longestWrite);
        if (history.size() > 2 * kept) history.erase(0, history.size() - kept);
        held.erase(0, done);
        passed += done;
        return writeError;
    }

    ssize_t Write(const void* memory, uint32_t count, uint64_t offset) {
        if (source) {
            errno = EBADF;
            return -1;
        }
        if (writeError != 0) {
            errno = writeError;
            return -1;
        }
        const uint32_t asked = count;
        longestWrite = std::max<size_t>(longestWrite, count);
        if (offset < passed) {
            // Bytes gone to the pipe already can only be written again as
            // they were.
            const uint64_t overlap = std::min<uint64_t>(count, passed - offset);
            const uint64_t historyStart = passed - history.size();
            if (offset < historyStart ||
                std::memcmp(history.data() + (offset - historyStart), memory, size_t(overlap)) != 0) {
                errno = ESPIPE;
                return -1;
            }
            memory = static_cast<const char*>(memory) + overlap;
            count -= uint32_t(overlap);
            offset += overlap;
            if (count == 0) return ssize_t(asked);
        }
        const uint64_t end = passed + held.size();
        if (offset > end) {
            errno = ESPIPE;  // a hole: a pipe takes none
            return -1;
        }
        const size_t at = size_t(offset - passed);
        if (held.size() < at + count) held.resize(at + count);
        std::memcpy(held.data() + at, memory, count);
        if (held.size() >= kPassOnAt + heldBack) {
            const int failed = PassOnLocked(held.size() - heldBack);
            if (failed != 0) {
                errno = failed;
                return -1;
            }
        }
        return ssize_t(asked);
    }
};

namespace {

std::mutex registryLock;
std::map<std::string, std::shared_ptr<Stream>>& Registry() {
    static auto* streams = new std::map<std::string, std::shared_ptr<Stream>>;  // used until exit
    return *streams;
}

bool Add(const char* name, int fd, bool source) {
    auto stream = std::make_shared<Stream>();
    stream->fd = fd;
    stream->source = source;
    std::lock_guard<std::mutex> guard(registryLock);
    return Registry().emplace(name, std::move(stream)).second;
}

}  // namespace

std::shared_ptr<Stream> FindStream(const char* name) {
    std::lock_guard<std::mutex> guard(registryLock);
    const auto found = Registry().find(name);
    return found == Registry().end() ? nullptr : found->second;
}

bool IsSource(const Stream& stream) { return stream.source; }

ssize_t ReadStreamAt(Stream& stream, void* memory, uint32_t count, uint64_t offset) {
    std::lock_guard<std::mutex> guard(stream.use);
    return stream.Read(memory, count, offset, true);
}

ssize_t WriteStreamAt(Stream& stream, const void* memory, uint32_t count, uint64_t offset) {
    std::lock_guard<std::mutex> guard(stream.use);
    return stream.Write(memory, count, offset);
}

int StreamLength(Stream& stream, uint64_t* length) {
    std::lock_guard<std::mutex> guard(stream.use);
    if (!stream.source) {
        *length = stream.passed + stream.held.size();
        return 0;
    }
    // While the pipe is open its length is no fact yet, and a reader may
    // take the length it was told as the end of a line (a line that runs to
    // the length is whole): so it is told more than any read before the
    // pipe's end can reach, and no less than what came + 1.
    *length = stream.ended ? stream.Received() : std::max(stream.Received() + 1, kOpenLength);
    return 0;
}

int CutStream(Stream& stream, uint64_t offset) {
    std::lock_guard<std::mutex> guard(stream.use);
    if (stream.source) return EBADF;
    if (offset < stream.passed) return ESPIPE;
    if (offset < stream.passed + stream.held.size()) stream.held.resize(size_t(offset - stream.passed));
    return 0;
}

int PassOn(Stream& stream) {
    std::lock_guard<std::mutex> guard(stream.use);
    return stream.source ? 0 : stream.PassOnLocked(stream.held.size());
}

}  // namespace qk7::os

namespace qk7 {

bool AddStreamSource(const char* name, int fd) { return os::Add(name, fd, true); }
bool AddStreamTarget(const char* name, int fd) { return os::Add(name, fd, false); }

void ForgetStream(const char* name) {
    std::shared_ptr<os::Stream> stream;
    {
        std::lock_guard<std::mutex> guard(os::registryLock);
        const auto found = os::Registry().find(name);
        if (found == os::Registry().end()) return;
        stream = std::move(found->second);
        os::Registry().erase(found);
    }
    // The last holder's release closes the descriptor (passing on first).
}

bool IsStream(const char* name) { return os::FindStream(name) != nullptr; }

void SetStreamLineEnd(const char* name, const char* bytes, uint32_t length) {
    const std::shared_ptr<os::Stream> stream = os::FindStream(name);
    if (stream == nullptr) return;
    std::lock_guard<std::mutex> guard(stream->use);
    stream->lineEnd.assign(bytes, length);
    stream->heldBack = length;
}

int64_t ReadStream(const char* name, void* memory, uint32_t count, uint64_t offset) {
    const std::shared_ptr<os::Stream> stream = os::FindStream(name);
    if (stream == nullptr) {
        errno = EBADF;
        return -1;
    }
    std::lock_guard<std::mutex> guard(stream->use);
    return stream->Read(memory, count, offset, false);
}

void StreamReceived(const char* name, uint64_t* received, bool* ended) {
    *received = 0;
    *ended = true;
    const std::shared_ptr<os::Stream> stream = os::FindStream(name);
    if (stream == nullptr) return;
    std::lock_guard<std::mutex> guard(stream->use);
    *received = stream->Received();
    *ended = stream->ended;
}

void ReleaseStreamBefore(const char* name, uint64_t offset) {
    const std::shared_ptr<os::Stream> stream = os::FindStream(name);
    if (stream == nullptr) return;
    std::lock_guard<std::mutex> guard(stream->use);
    stream->released = std::max(stream->released, offset);
}

bool StreamWouldWait(const char* name, uint64_t offset) {
    const std::shared_ptr<os::Stream> stream = os::FindStream(name);
    if (stream == nullptr) return false;
    std::lock_guard<std::mutex> guard(stream->use);
    for (;;) {
        if (!stream->source || stream->ended || stream->WholeLineAt(offset)) return false;
        if (!stream->Ready()) return true;
        (void)stream->Fill();  // the pipe has bytes now: this read does not wait
    }
}

}  // namespace qk7
