/*
 * Copies bytes into a heap buffer, reused when the lengths match.
 */
#include "file/owned_bytes.h"

#include <cstring>

#include "host/host_api.h"

char* ReplacedBytes(char* old, uint32_t oldLength, const char* text, uint32_t length) {
    char* memory = old;
    if (memory == nullptr || oldLength != length) {
        // Freed before the copy, so text must not point into old.
        _free(old);
        memory = static_cast<char*>(_malloc(length > 0 ? length : 1));
        if (memory == nullptr) return nullptr;
    }
    // With length 0, text may be null.
    if (length != 0) std::memcpy(memory, text, length);
    return memory;
}
