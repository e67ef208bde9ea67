#include "asc/text_recoding.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <io.h>
#else
#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#endif

TextRecoding::TextRecoding(Direction direction, uint32_t page)
    : direction_(direction), page_(direction == Direction::kNone ? nullptr : qk7::Utf8Page::For(page)) {}

std::string_view TextRecoding::Recode(std::string_view text, uint64_t* lost) {
    buffer_.clear();
    *lost += direction_ == Direction::kToUtf8 ? page_->ToUtf8(text, &buffer_) : page_->FromUtf8(text, &buffer_);
    return buffer_;
}

bool StandardOutputShowsUtf8() {
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0 && GetConsoleOutputCP() == CP_UTF8;
#else
    if (isatty(fileno(stdout)) == 0) return false;
    // The user's locale, as the terminal was set up for it; asc's own output
    // of numbers and messages does not depend on it.
    if (std::setlocale(LC_CTYPE, "") == nullptr) return false;
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
#endif
}
