// A progress bar on stderr for long copies, shown only when stderr is a
// terminal (so logs and pipes never receive it).
#pragma once

#include <cstdint>

class ProgressBar {
public:
    explicit ProgressBar(uint64_t total);  // total bytes; 0 shows no bar
    // Redraws when the shown fraction changes (at most 1000 redraws in all).
    void Update(uint64_t done, uint64_t records);
    // Clears the bar's line.
    void Finish();

private:
    bool shown_;
    uint64_t total_;
    uint32_t lastPermille_ = UINT32_MAX;
};
