// Turns one line of an asc run script into a Statement (the language is
// described in script.h).
#include <string_view>

#include "asc/numbers.h"
#include "asc/script.h"
#include "asc/text_escape.h"

namespace {

// A word of the line. A quoted text may follow bare characters directly, as
// in driver="/TAB=4": word holds "driver=" and text the quoted part.
struct Token {
    // For a quoted token, only the characters before the quote.
    std::string word;
    // Tells an empty quoted text, "", from no text at all.
    bool quoted = false;
    std::string text;

    // A quoted text standing alone. A token such as driver="x" is neither text nor bare, so code
    // that accepts just those two refuses it.
    bool IsText() const { return quoted && word.empty(); }
    bool IsBare() const { return !quoted; }
};

// Because '\r' is a blank, a line that still carries its CR leaves no stray character on the last
// word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Expects *at on the opening quote and leaves it just past the closing one, with the decoded bytes
// appended to *text. On failure *at and *text keep whatever was reached.
bool ReadQuoted(const std::string& line, size_t* at, std::string* text, std::string* error) {
    ++*at;  // the opening quote
    while (*at < line.size()) {
        char c = line[*at];
        if (c == '"') {
            ++*at;
            return true;
        }
        if (c == '\\') {
            // ReadEscape gets the position after the backslash and must itself move it past the
            // escape, since the loop goes on from there without a step of its own.
            ++*at;
            char byte;
            if (!ReadEscape(line, at, &byte)) {
                *error = "unknown escape in a quoted text (use \\t \\r \\n \\0 \\\\ \\\" \\] or \\xHH)";
                return false;
            }
            text->push_back(byte);
            continue;
        }
        text->push_back(c);
        ++*at;
    }
    *error = "a quoted text is not closed";
    return false;
}

// Cuts the line into tokens at blanks, except inside quotes. On failure the tokens found so far
// remain in *tokens, so the result must be checked first.
bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* error) {
    size_t at = 0;
    for (;;) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        // Tested only between tokens, so a#b is one word and a # inside quotes belongs to the
        // text.
        if (at >= line.size() || line[at] == '#') return true;
        Token token;
        while (at < line.size() && !IsBlank(line[at])) {
            if (line[at] == '"') {
                // A quoted text ends its word, so a word holds at most one.
                token.quoted = true;
                if (!ReadQuoted(line, &at, &token.text, error)) return false;
                // Without this check the loop would go on adding to the word: a"b"c would become
                // the word ac with the text b.
                if (at < line.size() && !IsBlank(line[at])) {
                    *error = "a quoted text must be followed by a blank";
                    return false;
                }
            } else {
                token.word.push_back(line[at++]);
            }
        }
        tokens->push_back(std::move(token));
    }
}

// "name=value" words: true with the value when word starts with name and "=".
bool Setting(const Token& token, std::string_view name, std::string* value) {
    // The word must be longer than the name, so that the character after the name exists to be
    // tested. A word of just "reclen=" matches with an empty value, which ParseNumber then
    // refuses.
    if (token.word.size() <= name.size() || token.word.compare(0, name.size(), name) != 0 ||
        token.word[name.size()] != '=')
        return false;
    *value = token.word.substr(name.size() + 1);
    return true;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        // For the last item comma is npos, and the huge count makes substr take the rest. Empty
        // items are kept: "1,,2" gives three and an empty text gives one. ParseFields and ParseKey
        // both refuse an empty item.
        items.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) return items;
        start = comma + 1;
    }
}

bool ParseFields(const std::string& list, FileSetup* file, std::string* error) {
    for (const std::string& item : SplitList(list)) {
        size_t colon = item.find(':');
        uint32_t length = 0;
        // The name ends at the first colon and may not be empty. The upper limit also refuses
        // negative lengths, which ParseNumber stores in two's complement: -1 arrives as
        // 0xFFFFFFFF.
        if (colon == 0 || colon == std::string::npos || !ParseNumber(item.substr(colon + 1), &length) ||
            length == 0 || length > 0x7FFFFFFF) {
            *error = "fields= wants NAME:LENGTH,...: " + item;
            return false;
        }
        file->fields.emplace_back(item.substr(0, colon), length);
    }
    return true;
}

bool ParseFile(const std::vector<Token>& tokens, Statement* statement, std::string* error) {
    // The path may be bare or wholly quoted; a mixture such as dir"name" is refused.
    if (tokens.size() < 2 || (!tokens[1].IsText() && !tokens[1].IsBare())) {
        *error = "file wants a PATH";
        return false;
    }
    FileSetup& file = statement->file;
    file.path = tokens[1].IsText() ? tokens[1].text : tokens[1].word;
    for (size_t i = 2; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        std::string value;
        // The word stops at the quote, so it is compared with its equals sign. These two settings
        // need quotes: driver=x falls through to the unknown setting error.
        if (token.quoted && token.word == "driver=") {
            file.driverString = token.text;
        } else if (token.quoted && token.word == "owner=") {
            file.owner = token.text;
        } else if (token.IsBare() && token.word == "create") {
            file.create = true;
        } else if (token.IsBare() && token.word == "oem") {
            file.oem = true;
        } else if (token.IsBare() && Setting(token, "reclen", &value)) {
            if (!ParseNumber(value, &file.recordLength) || file.recordLength == 0 ||
                file.recordLength > 0x7FFFFFFF) {
                *error = "reclen= wants a record length of at least 1: " + value;
                return false;
            }
            // Makes a written reclen= win over the sum of the fields, wherever it stands in the
            // line.
            statement->recordLengthGiven = true;
        } else if (token.IsBare() && Setting(token, "fields", &value)) {
            if (!ParseFields(value, &file, error)) return false;
        } else {
            *error = "unknown file setting: " + token.word + (token.quoted ? "\"" + token.text + "\"" : "");
            return false;
        }
    }
    if (!statement->recordLengthGiven && !file.fields.empty()) {
        // NAME:10,CITY:20 without reclen= gives a record length of 30. The sum needs 64 bits,
        // because each single length may be as large as 0x7FFFFFFF.
        uint64_t total = 0;
        for (const auto& field : file.fields) total += field.second;
        if (total > 0x7FFFFFFF) {
            *error = "the fields are longer than a record can be";
            return false;
        }
        file.recordLength = uint32_t(total);
    }
    return true;
}

bool ParseKey(const std::vector<Token>& tokens, Statement* statement, std::string* error) {
    if (tokens.size() < 2 || !tokens[1].IsBare()) {
        *error = "key wants a NAME";
        return false;
    }
    qk7::KeySpec& key = statement->key;
    key.name = tokens[1].word;
    for (size_t i = 2; i < tokens.size(); ++i) {
        std::string value;
        if (tokens[i].quoted && tokens[i].word == "label=") {
            key.label = tokens[i].text;
        } else if (tokens[i].IsBare() && Setting(tokens[i], "components", &value)) {
            // Components are added in the order written, so "2,1" puts field 2 first.
            for (const std::string& item : SplitList(value)) {
                uint32_t field = 0;
                if (!ParseNumber(item, &field) || field == 0) {
                    *error = "components= wants 1-based field numbers: " + item;
                    return false;
                }
                key.components.emplace_back(field, 1);  // ascending
            }
        } else {
            *error = "unknown key setting: " + tokens[i].word;
            return false;
        }
    }
    return true;
}

bool ParseRemote(const std::vector<Token>& tokens, Statement* statement, std::string* error) {
    // Stays empty when the second word is absent or quoted, so neither form below matches and the
    // line is refused.
    std::string what = tokens.size() > 1 && tokens[1].IsBare() ? tokens[1].word : "";
    for (size_t i = 2; i < tokens.size(); ++i) {
        if (!tokens[i].IsText() && !tokens[i].IsBare()) {
            *error = "a location is a word or a quoted text";
            return false;
        }
        statement->locations.push_back(tokens[i].IsText() ? tokens[i].text : tokens[i].word);
    }
    // Install takes any number of locations, including none, while register needs exactly one. The
    // kind is set only once the form is accepted.
    if (what == "install") {
        statement->kind = StatementKind::kRemoteInstall;
        return true;
    }
    if (what == "register" && statement->locations.size() == 1) {
        statement->kind = StatementKind::kRemoteRegister;
        return true;
    }
    *error = "remote wants install [LOCATION ...] or register \"LOCATION\"";
    return false;
}

bool IsPropertyOperation(int32_t code) {
    return code == op::kGetProp || code == op::kSetProp || code == op::kGetPropKey || code == op::kSetPropKey;
}



// Reads the key name, then the property number, then the remaining arguments. Each part moves i
// past what it took, so the order of the parts is the order the script must use.
bool ParseOperation(const std::vector<Token>& tokens, Statement* statement, std::string* error) {
    const int32_t operation = OperationCode(tokens[0].word);
    if (operation < 0) {
        *error = "unknown operation or statement: " + tokens[0].word;
        return false;
    }
    statement->operation = operation;
    size_t i = 1;
    const CallForm form = CallFormOf(operation);
    const std::string name = OperationName(operation);
    if (form.takesKey) {
        if (i >= tokens.size() || !tokens[i].IsBare()) {
            *error = name + " wants the name of a key first";
            return false;
        }
        // Only the name is stored; whether such a key was declared is not checked here.
        statement->keyName = tokens[i++].word;
    }
    if (IsPropertyOperation(operation)) {
        uint32_t number = 0;
        if (i >= tokens.size() || !tokens[i].IsBare() || !ParseNumber(tokens[i].word, &number)) {
            *error = name + " wants a property number";
            return false;
        }
        // Written as signed decimal: 0x10 becomes "16", and -5, held as 0xFFFFFFFB, becomes "-5"
        // again. Being the first text pushed, it lies below a value that follows.
        statement->texts.push_back(std::to_string(int32_t(number)));
        ++i;
    }
    const size_t popped = form.texts;
    for (; i < tokens.size(); ++i) {
        const Token& token = tokens[i];
        if (token.IsText()) {
            // Only a text ahead of all numbers and other texts can fill the record buffer; a key
            // name before it does not matter. When the operation pops no text, a later one lands
            // in texts and fails the count below.
            bool first = statement->numbers.empty() && !statement->recordText && statement->texts.empty();
            if (popped == 0 && first)
                statement->recordText = token.text;
            else
                statement->texts.push_back(token.text);
            continue;
        }
        uint32_t number = 0;
        // The quoted test catches a number with a text attached: in 5"x" the word alone would pass
        // as 5.
        if (token.quoted || !ParseNumber(token.word, &number)) {
            *error = "not a number or a quoted text: " + token.word;
            return false;
        }
        statement->numbers.push_back(number);
    }
    // The property number counts here as well, so a property operation that pops two texts accepts
    // the number and exactly one quoted value. The figures in the message include it too.
    if (statement->texts.size() != popped) {
        *error = name + " takes " + std::to_string(popped) + " text(s), " +
                 std::to_string(statement->texts.size()) + " given";
        return false;
    }
    return true;
}

}  // namespace

// Each call starts from a fresh Statement, so nothing of an earlier line remains. After a failure
// *statement may be partly filled and should not be used.
bool ParseStatement(const std::string& line, int lineNumber, Statement* statement, std::string* error) {
    *statement = Statement{};
    statement->line = lineNumber;
    std::vector<Token> tokens;
    if (!Tokenize(line, &tokens, error)) return false;
    if (tokens.empty()) return true;
    if (!tokens[0].IsBare()) {
        *error = "a line starts with a statement or an operation name";
        return false;
    }
    const std::string& head = tokens[0].word;
    if (head == "file") {
        statement->kind = StatementKind::kFile;
        return ParseFile(tokens, statement, error);
    }
    if (head == "key") {
        statement->kind = StatementKind::kKey;
        return ParseKey(tokens, statement, error);
    }
    // ParseRemote sets the kind itself, since that depends on the second word.
    if (head == "remote") return ParseRemote(tokens, statement, error);
    statement->kind = StatementKind::kOperation;
    return ParseOperation(tokens, statement, error);
}
