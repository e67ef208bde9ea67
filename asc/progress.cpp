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

std::string ProgressLine(int width, const ProgressFigures& figures) {
    const std::string percent = std::to_string(figures.permille / 10) + "." + std::to_string(figures.permille % 10) + "%";
    const std::string records = " " + std::to_string(figures.records) + " records";
    std::string rate;
    if (figures.bytesPerSecond > 0)
        rate = ", " + Rate(figures.bytesPerSecond) + ", " + Duration(figures.secondsLeft) + " left";
    // The line stays one column short of the width, so that the cursor never
    // moves to the next line. The figures go, least needed first (the rate
    // and time left, then the records), down to the bare percentage; the bar
    // goes with them when it has no room beside what is left.
    const size_t room = width > 1 ? size_t(width - 1) : 0;
    for (const std::string& figuresShown : {percent + records + rate, percent + records, percent}) {
        constexpr size_t kLeastBar = 11;  // "[", at least 8 marks, "]" and a blank
        if (figuresShown.size() + kLeastBar <= room) {
            const size_t inside = room - figuresShown.size() - 3;
            const size_t filled = size_t(uint64_t(figures.permille) * inside / 1000);
            return "[" + std::string(filled, '#') + std::string(inside - filled, ' ') + "] " + figuresShown;
        }
        if (figuresShown.size() <= room) return figuresShown;
    }
    return std::string();
}

ProgressBar::ProgressBar(uint64_t total)
    : shown_(total > 0 && isatty(STDERR_FILENO) == 1), total_(total), start_(std::chrono::steady_clock::now()) {
    if (shown_) HandleInterrupts();
}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Draw(uint64_t done, uint64_t records) {
    const uint32_t permille = uint32_t(done >= total_ ? 1000 : done * 1000 / total_);
    if (permille == lastPermille_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastPermille_ = permille;
    lastDraw_ = now;

    const double seconds = std::chrono::duration<double>(now - start_).count();
    ProgressFigures figures{permille, records, 0.0, 0.0};
    if (seconds > 0.5 && done > 0) {
        figures.bytesPerSecond = double(done) / seconds;
        figures.secondsLeft = double(total_ - (done < total_ ? done : total_)) / figures.bytesPerSecond;
    }
    std::string line = "\r" + ProgressLine(TerminalWidth(), figures) + "\033[K";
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
