// What a second opener of a file gets while a first one holds it open, by
// the two open modes: the same on every platform, between handles of one
// process and between processes.
#pragma once

#include <cstdint>

#include "support/open_modes.h"

namespace {

struct ShareCase {
    int32_t first;
    int32_t second;
    int32_t expected;  // what the second opener gets while the first is open
};

using namespace testing_support::open_modes;

const ShareCase kShareCases[] = {
    {kReadDenyNone, kReadDenyNone, 0},  {kReadWriteDenyNone, kReadWriteDenyNone, 0},
    {kReadCompat, kReadWriteCompat, 0},  {kReadWriteCompat, kReadWriteDenyNone, 0},
    {kReadDenyAll, kReadDenyNone, 5},  {kReadDenyNone, kReadDenyAll, 5},
    {kReadWriteDenyAll, kReadWriteDenyAll, 5},  {kReadCompat, kReadDenyAll, 5},
    {kReadDenyWrite, kReadDenyNone, 0},  {kReadDenyWrite, kReadDenyWrite, 0},
    {kReadDenyWrite, kWriteDenyNone, 5},  {kReadDenyWrite, kReadWriteDenyNone, 5},
    {kReadWriteDenyNone, kReadDenyWrite, 5},  {kWriteDenyNone, kReadDenyWrite, 5},
    {kReadDenyNone, kReadDenyWrite, 0},  {kReadDenyRead, kWriteDenyNone, 0},
    {kWriteDenyRead, kReadDenyNone, 5},  {kReadDenyNone, kWriteDenyRead, 5},
    {kWriteDenyNone, kReadDenyRead, 0},  {kReadWriteDenyRead, kReadWriteDenyRead, 5},
    {kReadWriteCompat, kReadDenyWrite, 5},  {kReadCompat, kReadDenyRead, 5},
};

}  // namespace
