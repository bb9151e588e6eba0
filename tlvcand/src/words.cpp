/*
 * Cuts a command into words that are views into its text, so they are valid only as long as that
 * text.
 */
#include "words.h"

namespace tlvcand {

std::size_t splitWords(std::string_view text, std::string_view* words) {
    std::size_t count = 0;
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && isProtocolSpace(text[i])) ++i;
        if (i == text.size()) return count;
        const std::size_t start = i;
        while (i < text.size() && !isProtocolSpace(text[i])) ++i;
        // Checked once a further word is found: 16 words pass, a 17th is not stored.
        if (count == kMaxWords) return kMaxWords + 1;
        words[count++] = text.substr(start, i - start);
    }
}

}  // namespace tlvcand
