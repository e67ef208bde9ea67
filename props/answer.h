// Turning values into property answers.
//
// Numbers are written in decimal into the calling thread's number buffer, so
// a numeric answer stays valid until the next numeric answer on the same
// thread, which always comes after the frame has pushed this one.
#pragma once

#include <cstdint>

#include "props/properties.h"

inline constexpr uint32_t kNumberBufferSize = 100;

// The calling thread's number buffer (kNumberBufferSize bytes).
char* NumberBuffer();

// A zero-terminated text with its strlen; a null text leaves the answer empty.
void AnswerText(PropertyAnswer& answer, const char* text);
void AnswerBytes(PropertyAnswer& answer, const char* bytes, int32_t length);
// Flags answer "1" when set and stay empty (never "0") when clear.
void AnswerFlag(PropertyAnswer& answer, bool set);
void AnswerSigned(PropertyAnswer& answer, int32_t value);
void AnswerUnsigned(PropertyAnswer& answer, uint32_t value);
// Addresses are answered as the signed decimal of their 32 bits.
void AnswerAddress(PropertyAnswer& answer, const void* address);
// Copies length bytes (cut to the buffer) into the number buffer and answers them.
void AnswerCopy(PropertyAnswer& answer, const char* text, uint32_t length);

inline int32_t AddressValue(const void* address) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(address));
}
