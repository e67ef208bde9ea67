// A progress bar on stderr for long copies, shown only when stderr is a
// terminal (so logs and pipes never receive it). It fits the terminal's
// width, shows the rate and the time left, and is cleared when the copy ends
// or a signal stops it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// What one drawing of the bar shows.
struct ProgressFigures {
    uint32_t permille = 0;       // of the bytes, 0..1000
    uint64_t records = 0;
    double bytesPerSecond = 0;   // 0: not known yet (no rate, no time left)
    double secondsLeft = 0;
};

// The bar's line for a terminal of width columns, never longer than width - 1
// (so it never wraps): the bar with the percentage, the records, the rate and
// the time left; on a narrow terminal the figures go, the rate first, then
// the bar, down to the bare percentage ("42.0%").
std::string ProgressLine(int width, const ProgressFigures& figures);

class ProgressBar {
public:
    explicit ProgressBar(uint64_t total);  // total bytes; 0 shows no bar
    ~ProgressBar();
    // Redraws when the shown fraction changes, at most every 100 ms.
    void Update(uint64_t done, uint64_t records) {
        if (shown_) Draw(done, records);  // a bar that is not shown costs a test a line
    }
    // Clears the bar's line.
    void Finish();

private:
    void Draw(uint64_t done, uint64_t records);

    bool shown_;
    bool drawn_ = false;
    uint64_t total_;
    uint32_t lastPermille_ = UINT32_MAX;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
