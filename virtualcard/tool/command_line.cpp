/*
 * Reads a command's words from front to back and turns them into checked values, throwing
 * UsageError with the wanted item's name when one is missing or does not fit. number() and
 * device() fetch their text through word(), so a word is used up even if its parsing then fails.
 * Args keeps a reference to its vector: a list made by operandsBeforeOptions must be stored where
 * it outlives the Args reading it.
 */
#include "command_line.h"

#include <string_view>

#include "tool_text.h"

namespace tlv {

std::string Args::word(const char* what) {
    if (done()) throw UsageError{std::string("missing ") + what};
    return words_[next_++];
}

std::uint64_t Args::number(const char* what, std::uint64_t max) {
    const std::string text = word(what);
    std::uint64_t value = 0;
    if (!parseNumber(text, max, value))
        throw UsageError{std::string(what) + " must be a number up to " + std::to_string(max) + ": '" + text + "'"};
    return value;
}

std::uint64_t Args::optionalNumber(const char* what, std::uint64_t otherwise) {
    // Only a missing word gives the default; one that is present but not numeric is still an
    // error.
    return done() ? otherwise : number(what);
}

std::uint32_t Args::device() {
    const std::string text = word("device");
    std::uint32_t device = 0;
    if (!parseDevice(text, device)) throw UsageError{"not a device (a number or " TLV_DEVICE_BASE_NAME "n): '" + text + "'"};
    return device;
}

void Args::end() {
    if (!done()) throw UsageError{"unexpected argument '" + words_[next_] + "'"};
}

namespace {

// As getopt reads its option string: a letter followed by ':' takes a value. Any byte may stand
// after the '-', NUL too, and none of them may find the string's end as a letter.
bool takesValue(const std::string& word, const char* options) {
    const std::string_view letters(options);
    // With "s:fv", "-s" takes a value and "-f" does not; a longer word such as "-s5" never claims
    // the next one.
    const std::size_t at = word.size() == 2 && word[1] != ':' ? letters.find(word[1]) : std::string_view::npos;
    return at != std::string_view::npos && at + 1 < letters.size() && letters[at + 1] == ':';
}

}  // namespace

std::vector<std::string> operandsBeforeOptions(const std::vector<std::string>& words, const char* options) {
    std::vector<std::string> operands, optionWords;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        optionWords.push_back(word);
        // The value moves along even if it starts with '-': "-s 5 log" becomes "log -s 5".
        if (takesValue(word, options) && i + 1 < words.size()) optionWords.push_back(words[++i]);
    }
    operands.insert(operands.end(), optionWords.begin(), optionWords.end());
    return operands;
}

}  // namespace tlv
