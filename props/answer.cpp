/*
 * Fills in a property answer as a pointer and a length, either aimed straight at the caller's
 * bytes or at text built in a per-thread buffer. Numbers and copies share that buffer, so the next
 * one on the same thread overwrites the last.
 */
#include "props/answer.h"

#include <cstdio>
#include <cstring>

namespace {
// One per thread, like the scratch buffer: answers of calls on different
// threads never overwrite each other.
thread_local char numberBuffer[kNumberBufferSize];

void AnswerFormatted(PropertyAnswer& answer, const char* format, auto value) {
    int written = std::snprintf(numberBuffer, sizeof numberBuffer, format, value);
    answer.text = numberBuffer;
    answer.length = written < 0 ? 0 : written;
}
}  // namespace

char* NumberBuffer() { return numberBuffer; }

// Null leaves the answer as the caller set it; otherwise the text is not copied and must outlive
// the answer.
void AnswerText(PropertyAnswer& answer, const char* text) {
    if (text == nullptr) return;
    answer.text = text;
    answer.length = static_cast<int32_t>(std::strlen(text));
}

void AnswerBytes(PropertyAnswer& answer, const char* bytes, int32_t length) {
    if (bytes == nullptr) return;
    answer.text = bytes;
    answer.length = length;
}

// A clear flag leaves the answer untouched rather than writing "0".
void AnswerFlag(PropertyAnswer& answer, bool set) {
    if (set) AnswerBytes(answer, "1", 1);
}

void AnswerSigned(PropertyAnswer& answer, int32_t value) { AnswerFormatted(answer, "%d", int(value)); }

void AnswerUnsigned(PropertyAnswer& answer, uint32_t value) {
    AnswerFormatted(answer, "%u", unsigned(value));
}

void AnswerAddress(PropertyAnswer& answer, const void* address) { AnswerSigned(answer, AddressValue(address)); }

// Cuts longer text to leave room for the closing zero, which the length excludes.
void AnswerCopy(PropertyAnswer& answer, const char* text, uint32_t length) {
    if (length > kNumberBufferSize - 1) length = kNumberBufferSize - 1;
    std::memcpy(numberBuffer, text, length);
    numberBuffer[length] = 0;
    answer.text = numberBuffer;
    answer.length = static_cast<int32_t>(length);
}
