// The calling thread's string stack, as the runtime's own files use it (no
// call recording, no host text conventions beyond what each function says).
#pragma once

#include <cstdint>

namespace qk7::detail {

// A text owned by whoever took it off the stack; released with ReleaseText.
// A popped text is always zero-terminated (the zero is not counted) and its
// pointer is never null, also for an empty text; only "nothing popped" is null.
struct OwnedText {
    char* text = nullptr;
    uint32_t length = 0;
};

// Pushes a copy of length bytes at text (null text: the empty text).
// False when there is no memory; the stack is then unchanged.
[[nodiscard]] bool PushText(const char* text, uint32_t length);
// Takes the top text off the stack; {null, 0} when the stack is empty.
OwnedText PopText();
void ReleaseText(OwnedText& text);

// The byte count of a host text descriptor: length -1 ends at the zero byte,
// -2 means the first byte holds the count and *text is moved past it. Any
// other negative length, and a null text, count as the empty text.
uint32_t HostTextLength(const char*& text, int32_t length);

}  // namespace qk7::detail
