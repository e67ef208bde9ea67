// The host heap: the C library's allocator behind one fault point, so that a
// test can make the N-th allocation a driver asks for answer "no memory".
// Releasing never fails and is not counted.
#include "core/heap.h"

#include <cstdlib>
#include <cstring>

#include "core/detail.h"
#include "host/host_api.h"

namespace qk7::detail {

void* Allocate(size_t size) {
    if (NextCall(Primitive::kHeap).fires) return nullptr;
    return std::malloc(size);
}

}  // namespace qk7::detail

extern "C" {

void* _malloc(size_t size) {
    qk7::detail::Record("_malloc");
    return qk7::detail::Allocate(size);
}

void* _calloc(size_t count, size_t size) {
    qk7::detail::Record("_calloc");
    if (qk7::detail::NextCall(qk7::Primitive::kHeap).fires) return nullptr;
    return std::calloc(count, size);
}

// A failed growth leaves the old memory in place, as realloc does.
void* _realloc(void* memory, size_t size) {
    qk7::detail::Record("_realloc");
    if (qk7::detail::NextCall(qk7::Primitive::kHeap).fires) return nullptr;
    return std::realloc(memory, size);
}

void _free(void* memory) {
    qk7::detail::Record("_free");
    std::free(memory);
}

// A null text is copied as the empty text rather than crashing the caller.
char* _strdup(const char* text) {
    qk7::detail::Record("_strdup");
    if (text == nullptr) text = "";
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(qk7::detail::Allocate(length + 1));
    if (copy != nullptr) std::memcpy(copy, text, length + 1);
    return copy;
}

}  // extern "C"
