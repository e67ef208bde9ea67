// DynStr: an owned, growable text in host memory that can be moved to and
// from the string stack. Its text is always zero-terminated (not counted in
// length()), so the text conversion is usable as a C string when the
// contents hold no zero byte.
#include <cstdlib>
#include <cstring>

#include "core/detail.h"
#include "host/host_api.h"
#include "strings/string_stack.h"

namespace {

// Appends count bytes to a zero-terminated malloc'd text; on failure (no
// memory, or a length beyond 32 bits) the text is left as it was. An empty
// append still gives a null text its terminating zero.
void Grow(char*& text, uint32_t& length, const char* more, uint32_t count) {
    if (more == nullptr) count = 0;
    if (count == 0 && text != nullptr) return;
    if (uint64_t(length) + count + 1 > 0xFFFFFFFFull) return;  // size_t is 32 bits here
    auto* grown = static_cast<char*>(std::realloc(text, size_t(length) + count + 1));
    if (grown == nullptr) return;
    if (count > 0) std::memcpy(grown + length, more, count);
    text = grown;
    length += count;
    text[length] = 0;
}

}  // namespace

DynStr::DynStr() { qk7::detail::Record("DynStr::DynStr"); }

// The host text conventions apply: -1 up to the zero byte, -2 counted by the
// first byte. Without memory the string stays empty.
DynStr::DynStr(const char* text, int32_t length) {
    qk7::detail::Record("DynStr::DynStr");
    const uint32_t count = qk7::detail::HostTextLength(text, length);
    Grow(text_, length_, text, count);
}

DynStr::~DynStr() {
    qk7::detail::Record("DynStr::~DynStr");
    std::free(text_);
}

void DynStr::PopString() {
    qk7::detail::Record("DynStr::PopString");
    qk7::detail::OwnedText top = qk7::detail::PopText();
    std::free(text_);
    // The popped text is already a zero-terminated malloc'd copy: keep it.
    text_ = top.text;
    length_ = top.length;
}

void DynStr::PushString() const {
    qk7::detail::Record("DynStr::PushString");
    (void)qk7::detail::PushText(text_, length_);  // a lost push has no error channel
}

// A failed growth leaves the contents as they were.
void DynStr::Append(const char* text, uint32_t length) {
    qk7::detail::Record("DynStr::Append");
    Grow(text_, length_, text, length);
}
