// A progress bar on stderr for long copies, shown only when stderr is a
// terminal (so logs and pipes never receive it). It fits the terminal's
// width, shows the rate and the time left, and is cleared when the copy ends
// or a signal stops it.
#pragma once

#include <chrono>
#include <cstdint>

class ProgressBar {
public:
    explicit ProgressBar(uint64_t total);  // total bytes; 0 shows no bar
    ~ProgressBar();
    // Redraws when the shown fraction changes, at most every 100 ms.
    void Update(uint64_t done, uint64_t records);
    // Clears the bar's line.
    void Finish();

private:
    bool shown_;
    bool drawn_ = false;
    uint64_t total_;
    uint32_t lastPermille_ = UINT32_MAX;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};
