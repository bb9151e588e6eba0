/*
 * Extracts C function prototypes from header text with regular expressions. headerPrototypes
 * blanks the comments, finds each declaration by its BRENLO_API and BRENLO_CALL markers, then
 * passes the argument list through collapse and splitArguments and matches each part on its own.
 */
#include "header_prototypes.h"

#include <regex>
#include <sstream>

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    // The last position is inclusive, hence the + 1: for " ab " first is 1, last is 2 and the
    // length is 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string collapse(const std::string& text) {
    static const std::regex spaces(R"(\s+)");
    return trim(std::regex_replace(text, spaces, " "));
}

std::vector<std::string> splitArguments(const std::string& list) {
    std::vector<std::string> parts;
    // Without this a list of blanks alone would give one empty part.
    if (trim(list).empty()) return parts;
    std::stringstream stream(list);
    for (std::string part; std::getline(stream, part, ',');) parts.push_back(trim(part));
    return parts;
}

std::string stripComments(const std::string& text) {
    static const std::regex comments(R"(/\*[\s\S]*?\*/|//[^\n]*)");
    return std::regex_replace(text, comments, " ");
}

std::vector<CPrototype> headerPrototypes(const std::string& headerText, std::vector<std::string>& problems) {
    static const std::regex prototypePattern(R"(BRENLO_API\s+(\w+)\s+BRENLO_CALL\s+(\w+)\s*\(([^)]*)\)\s*;)");
    static const std::regex argumentPattern(R"(^(const\s+)?(\w+)\s*(\*?)\s*(\w+)$)");
    std::vector<CPrototype> prototypes;
    // The iterator below points into this string, so it must stay a named variable that outlives
    // the loop.
    const std::string text = stripComments(headerText);
    for (std::sregex_iterator it(text.begin(), text.end(), prototypePattern), end; it != end; ++it) {
        // The pattern captures the result type before the name, the reverse of the order in
        // CPrototype.
        CPrototype prototype{(*it)[2], (*it)[1], {}};
        auto parts = splitArguments(collapse((*it)[3]));
        if (parts.size() == 1 && parts[0] == "void") parts.clear();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::smatch match;
            CArgument argument{parts[i], "", false, false, ""};
            if (std::regex_match(parts[i], match, argumentPattern)) {
                argument.isConst = match[1].matched;
                argument.type = match[2];
                argument.pointer = match[3].length() > 0;
                argument.name = match[4];
            } else {
                problems.push_back("Brenlo.h: " + prototype.function + " argument " + std::to_string(i + 1) + " '" +
                                   parts[i] + "' cannot be read");
            }
            prototype.arguments.push_back(argument);
        }
        prototypes.push_back(prototype);
    }
    return prototypes;
}
