// The per-thread string stack through which string arguments and results
// travel between programs and drivers. Each thread has its own stack, so a
// driver called on several threads never sees another thread's texts.
#include "strings/string_stack.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/detail.h"
#include "host/host_api.h"
#include "host/thread_state.h"

namespace qk7::detail {
namespace {

// Entries are malloc'd copies, zero-terminated, owned by the stack until
// popped; the thread's exit releases what is left.
struct Stack {
    std::vector<OwnedText> entries;
    ~Stack() {
        for (OwnedText& e : entries) std::free(e.text);
    }
};
ThreadState<Stack> stack;

}  // namespace

uint32_t HostTextLength(const char*& text, int32_t length) {
    if (text == nullptr) return 0;
    if (length == kTextZeroTerminated) return uint32_t(std::strlen(text));
    if (length == kTextCounted) {
        const auto count = uint8_t(text[0]);
        ++text;
        return count;
    }
    if (length < 0) return 0;
    return uint32_t(length);
}

bool PushText(const char* text, uint32_t length) {
    if (length == 0xFFFFFFFFu) return false;  // no room for the zero: size_t is 32 bits here
    auto* copy = static_cast<char*>(std::malloc(size_t(length) + 1));
    if (copy == nullptr) return false;
    if (length > 0) std::memcpy(copy, text, length);
    copy[length] = 0;
    try {
        stack.Get().entries.push_back({copy, length});
    } catch (const std::bad_alloc&) {
        std::free(copy);
        return false;
    }
    return true;
}

OwnedText PopText() {
    std::vector<OwnedText>& entries = stack.Get().entries;
    if (entries.empty()) return {};
    OwnedText top = entries.back();
    entries.pop_back();
    return top;
}

void ReleaseText(OwnedText& text) {
    std::free(text.text);
    text = {};
}

}  // namespace qk7::detail

using qk7::detail::HostTextLength;
using qk7::detail::OwnedText;

extern "C" {

void Vex$PopTemp(TempString* temp) {
    qk7::detail::Record("Vex$PopTemp");
    OwnedText top = qk7::detail::PopText();
    if (temp == nullptr) {
        qk7::detail::ReleaseText(top);
        return;
    }
    temp->text = top.text;
    temp->length = int32_t(top.length);
}

void Vex$freestr(TempString* temp) {
    qk7::detail::Record("Vex$freestr");
    if (temp == nullptr) return;
    std::free(temp->text);
    temp->text = nullptr;
    temp->length = 0;
}

// A push that finds no memory loses the text; the host has no error channel
// for it, and the popper then sees the string below (or an empty stack).
void Vex$PushString(const char* text, int32_t length) {
    qk7::detail::Record("Vex$PushString");
    const uint32_t count = HostTextLength(text, length);
    (void)qk7::detail::PushText(text, count);  // see above: nothing to report to
}

void Vex$PushCString(const char* text) {
    qk7::detail::Record("Vex$PushCString");
    const uint32_t count = HostTextLength(text, kTextZeroTerminated);
    (void)qk7::detail::PushText(text, count);  // as Vex$PushString
}

// The host's rule for storing a text into a fixed-size area: cut to size,
// the rest blank. An empty stack stores an all-blank area.
void Vex$PopString(char* area, uint32_t size) {
    qk7::detail::Record("Vex$PopString");
    OwnedText top = qk7::detail::PopText();
    if (area != nullptr) {
        const uint32_t used = top.length < size ? top.length : size;
        if (used > 0) std::memcpy(area, top.text, used);
        std::memset(area + used, ' ', size - used);
    }
    qk7::detail::ReleaseText(top);
}

}  // extern "C"

namespace qk7 {

size_t StringStackDepth() { return detail::stack.Get().entries.size(); }

std::string PopResult() {
    OwnedText top = detail::PopText();
    std::string result(top.text ? top.text : "", top.length);
    detail::ReleaseText(top);
    return result;
}

void ClearStringStack() {
    while (!detail::stack.Get().entries.empty()) {
        OwnedText top = detail::PopText();
        detail::ReleaseText(top);
    }
}

}  // namespace qk7
