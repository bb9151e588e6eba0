/*
 * Checks the P/Invoke declarations of a C# source against the prototypes of a C header and returns
 * each mismatch as a line of text. declarationProblems parses both sides, pairs them by function
 * name and passes each pair to compare, which turns the C types into their C# spelling and
 * compares strings. The steps append to one problems vector, so a mismatch in one function does
 * not keep the others from being checked. The C# side is read with regular expressions, so a
 * declaration counts only in the shape they accept.
 */
#include "cs_declarations.h"

#include <algorithm>
#include <map>
#include <regex>

#include "header_prototypes.h"

namespace {

// A C argument or result in C# terms: "byte", "uint", "out byte", "byte[]", "[Out] byte[]".
// A pointer to bytes is a buffer (an array) when it is const (read) or named data (written);
// every other pointer is one value the function writes, an out argument.
std::string csharpType(const std::string& cType, bool pointer, bool isConst, const std::string& name) {
    // A C type outside this table gives an empty string, which compare reports for an argument as
    // having no counterpart.
    static const std::map<std::string, std::string> widths = {{"uint8_t", "byte"}, {"uint32_t", "uint"}};
    const auto width = widths.find(cType);
    if (width == widths.end()) return "";
    if (!pointer) return width->second;
    // const is tested before the name: const uint8_t* data becomes "byte[]", uint8_t* data "[Out]
    // byte[]", and uint8_t* length falls through to "out byte".
    if (cType == "uint8_t" && isConst) return "byte[]";
    if (cType == "uint8_t" && name == "data") return "[Out] byte[]";
    return "out " + width->second;
}

// Types are kept as spelled in C#, modifiers included, because compare matches them as text.
struct CsDeclaration {
    std::string function;
    std::string attribute;
    std::string result;
    std::vector<std::pair<std::string, std::string>> arguments;  // type, name
};

std::vector<CsDeclaration> readDeclarations(const std::string& text, std::vector<std::string>& problems) {
    // Groups: the attribute's arguments, the result, the function, the parameter list. Both lists
    // end at the first closing parenthesis.
    static const std::regex externPattern(
        R"(\[\s*DllImport\s*\(([^)]*)\)\s*\]\s*(?:public|internal|private)?\s*static\s+extern\s+(\w+)\s+(\w+)\s*\(([^)]*)\)\s*;)");
    // Takes single spaces only, hence collapse first: "[Out] byte[] data" splits into "[Out]
    // byte[]" and "data".
    static const std::regex argumentPattern(R"(^((?:\[\w+\] )?(?:out |ref )?\w+(?:\[\])?) (\w+)$)");
    std::vector<CsDeclaration> found;
    for (std::sregex_iterator it(text.begin(), text.end(), externPattern), end; it != end; ++it) {
        CsDeclaration declaration{(*it)[3], collapse((*it)[1]), (*it)[2], {}};
        for (const std::string& part : splitArguments((*it)[4])) {
            std::smatch match;
            const std::string argument = collapse(part);
            // An unreadable argument is reported and left out, so compare can report a wrong
            // argument count for the same function too.
            if (std::regex_match(argument, match, argumentPattern))
                declaration.arguments.emplace_back(match[1], match[2]);
            else
                problems.push_back(declaration.function + ": cannot read the argument '" + argument + "'");
        }
        found.push_back(declaration);
    }
    return found;
}

// The library an attribute names: a string literal, or a const string of the file.
std::string libraryOf(const std::string& attribute, const std::string& text) {
    // The delimiter re is needed because the pattern itself contains a parenthesis followed by a
    // quote, which would end a plain raw string.
    static const std::regex literal(R"re(^"([^"]*)")re");
    static const std::regex constant(R"(^(\w+))");
    std::smatch match;
    if (std::regex_search(attribute, match, literal)) return match[1];
    if (!std::regex_search(attribute, match, constant)) return "";
    // The name is made of word characters alone, so it needs no escaping; it is copied before the
    // next search overwrites match.
    const std::regex definition("const\\s+string\\s+" + std::string(match[1]) + "\\s*=\\s*\"([^\"]*)\"");
    return std::regex_search(text, match, definition) ? std::string(match[1]) : "";
}

void compare(const CPrototype& want, const CsDeclaration& have, const std::string& text,
             std::vector<std::string>& problems) {
    const auto report = [&](const std::string& what) { problems.push_back(want.function + ": " + what); };
    const std::string library = libraryOf(have.attribute, text);
    if (library != "Brenlo") report("imported from \"" + library + "\", not \"Brenlo\"");
    if (have.attribute.find("CallingConvention = CallingConvention.StdCall") == std::string::npos)
        report("no CallingConvention.StdCall; 32-bit Windows needs it");
    if (have.attribute.find("EntryPoint") != std::string::npos) report("renamed with EntryPoint");
    const std::string result = csharpType(want.result, false, false, "");
    if (have.result != result) report("returns " + have.result + ", Brenlo.h needs " + result);
    if (have.arguments.size() != want.arguments.size()) {
        report(std::to_string(have.arguments.size()) + " arguments, Brenlo.h has " +
               std::to_string(want.arguments.size()));
        // With different counts the positions no longer pair up, so comparing them would only add
        // misleading problems.
        return;
    }
    for (std::size_t i = 0; i < want.arguments.size(); ++i) {
        const CArgument& c = want.arguments[i];
        const std::string type = csharpType(c.type, c.pointer, c.isConst, c.name);
        // Tested first, since an empty type would otherwise be reported as a mismatch with a blank
        // expected type.
        if (type.empty()) {
            report("argument " + std::to_string(i + 1) + " '" + c.text + "' has no C# counterpart");
        } else if (have.arguments[i].first != type || have.arguments[i].second != c.name) {
            report("argument " + std::to_string(i + 1) + " is " + have.arguments[i].first + " " +
                   have.arguments[i].second + ", Brenlo.h needs " + type + " " + c.name);
        }
    }
}

}  // namespace

std::vector<std::string> declarationProblems(const std::string& headerText, const std::string& csharpText) {
    std::vector<std::string> problems;
    const auto expected = headerPrototypes(headerText, problems);
    // Without this, a header that yields no prototypes would pass against a C# text without
    // declarations.
    if (expected.empty()) problems.push_back("Brenlo.h: no BRENLO_API function found");
    const std::string text = stripComments(csharpText);
    const auto found = readDeclarations(text, problems);
    for (const CPrototype& want : expected) {
        // These point into found, which must not change while they are in use.
        std::vector<const CsDeclaration*> matches;
        for (const auto& declaration : found)
            if (declaration.function == want.function) matches.push_back(&declaration);
        if (matches.empty()) problems.push_back(want.function + ": not declared");
        if (matches.size() > 1) problems.push_back(want.function + ": declared more than once");
        for (const auto* match : matches) compare(want, *match, text, problems);
    }
    // The reverse direction: the loop above starts from the header and cannot see extra C#
    // functions.
    for (const auto& declaration : found) {
        const bool known = std::any_of(expected.begin(), expected.end(),
                                       [&](const CPrototype& p) { return p.function == declaration.function; });
        if (!known) problems.push_back(declaration.function + ": declared, but not in Brenlo.h");
    }
    return problems;
}
