// The shape shared by the property tables: one row per property number, with
// the function that answers it. A number without a row answers the empty
// text (reads) or is ignored (writes); Find is the one place that decides it.
#pragma once

#include <cstddef>
#include <cstdint>

template <typename Row, size_t N>
const Row* FindProperty(const Row (&table)[N], int32_t number) {
    for (const Row& row : table) {
        if (row.number == number) return &row;
    }
    return nullptr;
}
