#include "asc/progress.h"

#include <unistd.h>

#include <cstdio>

ProgressBar::ProgressBar(uint64_t total) : shown_(total > 0 && isatty(STDERR_FILENO) == 1), total_(total) {}

void ProgressBar::Update(uint64_t done, uint64_t records) {
    if (!shown_) return;
    uint32_t permille = uint32_t(done >= total_ ? 1000 : done * 1000 / total_);
    if (permille == lastPermille_) return;
    lastPermille_ = permille;
    constexpr int kWidth = 40;
    int filled = int(permille * kWidth / 1000);
    std::fprintf(stderr, "\r[%.*s%*s] %3u.%u%%  %llu records", filled,
                 "########################################", kWidth - filled, "", permille / 10,
                 permille % 10, static_cast<unsigned long long>(records));
    std::fflush(stderr);
}

void ProgressBar::Finish() {
    if (!shown_ || lastPermille_ == UINT32_MAX) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
}
