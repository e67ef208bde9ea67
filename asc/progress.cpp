/*
 * Draws one line on stderr over and over in place. Update decides for itself whether a redraw is
 * due, so frequent calls cost little. The first drawing reports the bar through SetProgressShown,
 * and Finish, which the destructor also calls, wipes the line and takes that back.
 */
#include "asc/progress.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#endif
#include <unistd.h>

#include <cstdio>
#include <string>

#include "asc/interrupts.h"

namespace {

int TerminalWidth() {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO console{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &console) && console.dwSize.X > 0)
        return console.dwSize.X;
#else
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}

// "1.5 MB/s", "320 kB/s".
std::string Rate(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1e6)
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    else
        std::snprintf(text, sizeof text, "%.0f kB/s", bytesPerSecond / 1e3);
    return text;
}

// "0:42", "1:02:03".
std::string Duration(double seconds) {
    // Rounded before it is split, so 59.6 seconds becomes 60 and reads 1:00.
    const long total = long(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

}  // namespace

ProgressBar::ProgressBar(uint64_t total)
    : shown_(total > 0 && isatty(STDERR_FILENO) == 1), total_(total), start_(std::chrono::steady_clock::now()) {
    if (shown_) HandleInterrupts();
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done, uint64_t records) {
    if (!shown_) return;
    // Tenths of a percent: 1 of 3 bytes gives 333, shown as 33.3%. A shown bar has a total above
    // zero, so the division holds.
    const uint32_t permille = uint32_t(done >= total_ ? 1000 : done * 1000 / total_);
    if (permille == lastPermille_) return;
    const auto now = std::chrono::steady_clock::now();
    // Returns before lastPermille_ changes, so a step held back here can still be drawn by a later
    // call. The first drawing does not wait.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastPermille_ = permille;
    lastDraw_ = now;

    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::string tail = " " + std::to_string(permille / 10) + "." + std::to_string(permille % 10) + "% " +
                       std::to_string(records) + " records";
    // With done at zero the rate would be zero, and the time left would divide by it.
    if (seconds > 0.5 && done > 0) {
        const double rate = double(done) / seconds;
        tail += ", " + Rate(rate) + ", " + Duration(double(total_ - (done < total_ ? done : total_)) / rate) + " left";
    }
    // The whole line stays one column short of the width, so it never wraps.
    const int room = TerminalWidth() - 1 - int(tail.size()) - 2;
    std::string bar;
    if (room >= 10) {
        // With a room of 40, 333 permille fills 13 cells. The test above also keeps a negative
        // room out of the size_t casts.
        const int filled = int(int64_t(permille) * room / 1000);
        bar = "[" + std::string(size_t(filled), '#') + std::string(size_t(room - filled), ' ') + "]";
    }
    std::string line = "\r" + bar + tail + "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
    SetProgressShown(true);
}

void ProgressBar::Finish() {
    // After an explicit Finish the destructor finds nothing to wipe.
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
    SetProgressShown(false);
}
