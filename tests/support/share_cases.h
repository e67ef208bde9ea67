// What a second opener of a file gets while a first one holds it open, by
// the two open modes: the same on every platform, between handles of one
// process and between processes.
#pragma once

#include <cstdint>

namespace {

struct ShareCase {
    int32_t first;
    int32_t second;
    int32_t expected;  // what the second opener gets while the first is open
};

// access: 0 read, 1 write, 2 read/write; share: 0x00 compatibility, 0x10 deny
// all, 0x20 deny write, 0x30 deny read, 0x40 deny none.
const ShareCase kShareCases[] = {
    {0x40, 0x40, 0},    {0x42, 0x42, 0},    {0x00, 0x02, 0},    {0x02, 0x42, 0},
    {0x10, 0x40, 5},    {0x40, 0x10, 5},    {0x12, 0x12, 5},    {0x00, 0x10, 5},
    {0x20, 0x40, 0},    {0x20, 0x20, 0},    {0x20, 0x41, 5},    {0x20, 0x42, 5},
    {0x42, 0x20, 5},    {0x41, 0x20, 5},    {0x40, 0x20, 0},    {0x30, 0x41, 0},
    {0x31, 0x40, 5},    {0x40, 0x31, 5},    {0x41, 0x30, 0},    {0x32, 0x32, 5},
    {0x02, 0x20, 5},    {0x00, 0x30, 5},
};

}  // namespace
