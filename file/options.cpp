// The option language shared by driver strings and SEND.
//
// An option is a keyword, optionally "=" and a value; only its beginning is
// read, so an option text may run on into the next one. The answer is always
// the value before the change. Numeric and end-of-record answers live in the
// scratch buffer until the frame has handed them to the host; "ON" and "OFF"
// are constants.
#include "file/options.h"

#include <charconv>
#include <cstring>

#include "file/buffer_memory.h"
#include "file/buffered_file.h"
#include "file/scratch_buffer.h"
#include "host/host_api.h"

namespace {

constexpr char kOn[] = "ON";
constexpr char kOff[] = "OFF";
constexpr uint32_t kBufferUnit = 512;
constexpr uint32_t kMostBufferUnits = 0x7FFFFF;
constexpr uint32_t kLargestBuffer = 0xFFFFFFDFu;

struct Answer {
    const char** text;
    int32_t* length;
    void Set(const char* t, int32_t n) const {
        *text = t;
        *length = n;
    }
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value text after "keyword=", or null when the option is only a query.
const char* ValueAfter(const char* option, const char* keyword) {
    const size_t length = std::strlen(keyword);
    return option[length] == '=' ? option + length + 1 : nullptr;
}

bool StartsWith(const char* text, const char* word) {
    return std::strncmp(text, word, std::strlen(word)) == 0;
}

// Reads optional blanks, an optional sign and decimal digits, as atoi does;
// 0 when no digits follow. Saturates instead of overflowing.
int32_t ReadInteger(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; IsDigit(*text); ++text) {
        if (value <= int64_t(INT32_MAX) + 1) value = value * 10 + (*text - '0');
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

// The unsigned number at the first digit of text (saturated), and where its
// digits end; null when text has no digit.
const char* FirstNumber(const char* text, uint32_t* number) {
    while (*text != '\0' && !IsDigit(*text)) ++text;
    if (*text == '\0') return nullptr;
    uint64_t value = 0;
    for (; IsDigit(*text); ++text) {
        if (value <= 0xFFFFFFFFu) value = value * 10 + uint32_t(*text - '0');
    }
    *number = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(value);
    return text;
}

// Decimal text of value in the scratch buffer; nothing when it cannot grow.
template <typename T>
void AnswerNumber(const Answer& answer, T value) {
    constexpr uint32_t kRoom = 12;  // "-2147483648" and a zero
    char* scratch = Reserve(kRoom);
    if (scratch == nullptr) return;
    const auto end = std::to_chars(scratch, scratch + kRoom - 1, value).ptr;
    *end = '\0';
    answer.Set(scratch, int32_t(end - scratch));
}

void AnswerSwitch(const Answer& answer, bool on) {
    answer.Set(on ? kOn : kOff, on ? 2 : 3);
}

void FileBuffers(AsciiFile& file, const char* value, const Answer& answer) {
    AnswerNumber(answer, file.bufferSize);
    uint32_t units = 0;
    if (value == nullptr || !FirstNumber(value, &units)) return;
    uint32_t size = units > kMostBufferUnits ? kLargestBuffer : units * kBufferUnit;
    if (size < file.recordLength) size = file.recordLength;
    // The memory is never less than one record and its end of record: a
    // smaller buffer could not hold the window of a whole record. The size
    // answered from now on is the one asked for, raised to the record length.
    const uint32_t least = SmallestBuffer(file.recordLength, file.endOfRecordLength);
    // Without memory the buffer stays as it is, and so does the answer.
    if (InstallBuffer(file, size < least ? least : size) == kOk) file.bufferSize = size;
}

void QuickScan(AsciiFile& file, const char* value, const Answer& answer) {
    const bool on = Has(file, kQuickScan);
    AnswerSwitch(answer, on);
    if (value == nullptr) return;
    bool wanted;
    if (StartsWith(value, kOn)) {
        wanted = true;
    } else if (StartsWith(value, kOff)) {
        wanted = false;
    } else {
        return;
    }
    if (wanted == on) return;
    BufferedFile* buffered = EnsureBufferedFile(file);
    if (buffered == nullptr) return;  // no memory for the object: the mode stays
    SetFlag(file, kQuickScan, wanted);
    // Same memory: only the mode changes. Turning buffering off writes the
    // pending bytes first; when that fails the file stays buffered.
    if (buffered->SetBuffer(wanted ? BufferedFile::Mode::kOn : BufferedFile::Mode::kOff, file.bufferMemory, 0) !=
        kOk)
        SetFlag(file, kQuickScan, on);
}

// ENDOFRECORD=n,c1,...,cn. A value that cannot be taken whole leaves the end
// of record as it was: a count of 0 (a record must end in something), fewer
// codes than the count (most likely a typing error; filling in NUL bytes
// would write them into every line), or a size that no memory can hold.
void EndOfRecord(AsciiFile& file, const char* value, const Answer& answer) {
    if (file.endOfRecordLength == 0) {
        answer.Set("", 0);
    } else if (char* scratch = Reserve(file.endOfRecordLength)) {
        std::memcpy(scratch, file.endOfRecord, file.endOfRecordLength);
        answer.Set(scratch, int32_t(file.endOfRecordLength));
    }
    uint32_t count = 0;
    const char* codes = value ? FirstNumber(value, &count) : nullptr;
    if (codes == nullptr || count == 0) return;

    // Each code follows a comma; count them to the end of the text before
    // allocating, so a huge count never asks for memory it cannot fill.
    uint32_t commas = 0;
    for (const char* c = codes; *c != '\0' && commas < count; ++c) commas += *c == ',';
    if (commas < count) return;

    char* bytes = static_cast<char*>(_calloc(count, 1));
    if (bytes == nullptr) return;
    const char* cursor = codes;
    for (uint32_t k = 0; k < count; ++k) {
        cursor = std::strchr(cursor, ',') + 1;  // present: counted above
        bytes[k] = char(uint8_t(ReadInteger(cursor)));
    }
    // The buffer must still hold a record and its end of record.
    const uint32_t least = SmallestBuffer(file.recordLength, count);
    if (file.bufferMemory != nullptr && BufferMemorySize(file) < least) {
        const uint32_t announced = file.bufferSize;
        if (InstallBuffer(file, least) != kOk) {
            _free(bytes);
            return;
        }
        file.bufferSize = announced;  // more memory, the same size asked
    }
    _free(file.endOfRecord);
    file.endOfRecord = bytes;
    file.endOfRecordLength = count;
    if (file.bufferedFile != nullptr) file.bufferedFile->SetLineEnd(bytes, count);
}

void CtrlZIsEof(AsciiFile& file, const char* value, const Answer& answer) {
    AnswerSwitch(answer, !Has(file, kCtrlZIsData));
    if (value != nullptr) SetFlag(file, kCtrlZIsData, StartsWith(value, kOff));
}

void Clip(AsciiFile& file, const char* value, const Answer& answer) {
    AnswerSwitch(answer, file.clip == 1);
    if (value == nullptr) return;
    if (StartsWith(value, kOn)) {
        file.clip = 1;
    } else if (StartsWith(value, kOff)) {
        file.clip = 0;
    }
}

void Tab(AsciiFile& file, const char* value, const Answer& answer) {
    AnswerNumber(answer, file.tabSize);
    if (value == nullptr) return;
    while (*value != '\0' && !IsDigit(*value) && *value != '-') ++value;
    if (*value == '\0') return;
    file.tabSize = ReadInteger(value);
    file.tabSet = 1;
}

using OptionHandler = void (*)(AsciiFile& file, const char* value, const Answer& answer);

struct Option {
    const char* keyword;
    OptionHandler handler;
};

// Tried in this order; the first whose keyword begins the text serves it.
// CTRLZISEOF comes before CLIP, which shares its first letter.
constexpr Option kOptions[] = {
    {"FILEBUFFERS", &FileBuffers}, {"QUICKSCAN", &QuickScan}, {"ENDOFRECORD", &EndOfRecord},
    {"CTRLZISEOF", &CtrlZIsEof},   {"CLIP", &Clip},           {"TAB", &Tab},
};

}  // namespace

ErrorCode ApplyOption(AsciiFile& file, const char* text, const char** answerText, int32_t* answerLength) {
    const Answer answer{answerText, answerLength};
    answer.Set(nullptr, 0);
    char* upper = _drv_Strup(text);
    if (upper == nullptr) return kOk;  // no memory for the capitals: as an unknown option
    for (const Option& option : kOptions) {
        if (upper[0] == option.keyword[0] && StartsWith(upper, option.keyword)) {
            option.handler(file, ValueAfter(upper, option.keyword), answer);
            break;
        }
    }
    _free(upper);
    return kOk;
}

void ApplyDriverString(AsciiFile& file) {
    if (file.driverString == nullptr) return;
    for (const char* slash = std::strchr(file.driverString, '/'); slash != nullptr;
         slash = std::strchr(slash + 1, '/')) {
        const char* answer;
        int32_t answerLength;
        (void)ApplyOption(file, slash + 1, &answer, &answerLength);  // always 0; answers are not wanted here
    }
}
