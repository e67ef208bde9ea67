/*
 * Packs lines into one string and finds each again by offset, since a view kept across Add could
 * dangle when the string grows.
 */
#include "asc/line_batch.h"

// A line limit of 0 would make an empty batch full.
LineBatch::LineBatch(size_t byteLimit, size_t lineLimit)
    : byteLimit_(byteLimit), lineLimit_(lineLimit == 0 ? 1 : lineLimit) {}

void LineBatch::Add(std::string_view bytes, uint32_t length) {
    lines_.push_back(Entry{bytes_.size(), bytes.size(), length});
    bytes_.append(bytes);
}

LineBatch::Line LineBatch::operator[](size_t k) const {
    const Entry& entry = lines_[k];
    return Line{std::string_view(bytes_).substr(entry.offset, entry.count), entry.length};
}

void LineBatch::Clear() {
    bytes_.clear();  // the capacity stays for the next batch
    lines_.clear();
}
