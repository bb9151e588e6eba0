/*
 * Compares two declaration texts by pattern matching, without compiling either. needed() turns
 * each header prototype into the declaration the panel file should hold, and readDeclarations()
 * brings the panel's own text into the same PanelDeclaration form, so compare() only has to match
 * strings. Problems are collected in one vector that is passed along, and finding one does not
 * stop the check. A last pass runs the other way and finds panel declarations that the header
 * lacks.
 */
#include "brenlo_dll_declarations.h"

#include <algorithm>
#include <map>
#include <regex>

#include "header_prototypes.h"

namespace {

const char* const kReportsUnmadeCall = "cpConnectDriver";

// A result or argument type of Brenlo.h as BRENLO_DLL.h writes it, without std::; empty when there
// is none.
std::string panelType(const std::string& cType, bool pointer) {
    // uint32_t becomes signed, so a uint32_t pointer gives "int32_t*". A type missing from this
    // table, such as uint16_t, is reported as having no counterpart.
    static const std::map<std::string, std::string> widths = {{"uint8_t", "uint8_t"}, {"uint32_t", "int32_t"}};
    const auto width = widths.find(cType);
    if (width == widths.end()) return "";
    return pointer ? width->second + "*" : width->second;
}

struct PanelDeclaration {
    std::string function;
    std::string result;
    std::vector<std::string> arguments;  // "type name", spaces collapsed, without std::
};

std::string withoutStd(const std::string& text) {
    static const std::regex qualifier(R"(std::)");
    return std::regex_replace(text, qualifier, "");
}

std::vector<PanelDeclaration> readDeclarations(const std::string& text) {
    // The result is a single word directly before a name starting with cp, and a semicolon must
    // follow the closing bracket, so a function definition with a body is not picked up.
    static const std::regex declarationPattern(R"((\w+)\s+(cp\w+)\s*\(([^)]*)\)\s*;)");
    // Ties * or & to the type with one space after it: "uint8_t *data" and "uint8_t * data" both
    // become "uint8_t* data", the spelling that needed() builds.
    static const std::regex declarator(R"(\s*([*&])\s*)");
    std::vector<PanelDeclaration> found;
    // Must be a named variable: the regex iterators point into this string for the whole loop.
    const std::string plain = withoutStd(stripComments(text));
    for (std::sregex_iterator it(plain.begin(), plain.end(), declarationPattern), end; it != end; ++it) {
        PanelDeclaration declaration{(*it)[2], (*it)[1], {}};
        for (const std::string& part : splitArguments(collapse((*it)[3])))
            declaration.arguments.push_back(std::regex_replace(part, declarator, "$1 "));
        found.push_back(declaration);
    }
    return found;
}

// The declaration BRENLO_DLL.h needs for a prototype; empty texts where the header has a type
// without a counterpart, which is reported.
PanelDeclaration needed(const CPrototype& prototype, std::vector<std::string>& problems) {
    PanelDeclaration declaration{prototype.function, panelType(prototype.result, false), {}};
    if (declaration.result.empty())
        problems.push_back("Brenlo.h: " + prototype.function + " result " + prototype.result +
                           " has no counterpart in BRENLO_DLL.h");
    for (std::size_t i = 0; i < prototype.arguments.size(); ++i) {
        const CArgument& argument = prototype.arguments[i];
        const std::string type = panelType(argument.type, argument.pointer);
        if (type.empty())
            problems.push_back("Brenlo.h: " + prototype.function + " argument " + std::to_string(i + 1) + " '" +
                               argument.text + "' has no counterpart in BRENLO_DLL.h");
        // An unknown type still takes up its place as an empty text, so the arguments after it
        // keep their numbers and compare() can skip it.
        declaration.arguments.push_back(type.empty() ? "" : type + " " + argument.name);
    }
    if (prototype.function == kReportsUnmadeCall) {
        // The converted result type becomes the reference argument, int32_t giving "int32_t&
        // count". This has to happen before the next statement overwrites the result with bool.
        declaration.arguments = {declaration.result + "& count"};
        declaration.result = "bool";
    }
    return declaration;
}

void compare(const PanelDeclaration& want, const PanelDeclaration& have, std::vector<std::string>& problems) {
    const auto report = [&](const std::string& what) { problems.push_back(want.function + ": " + what); };
    if (have.result != want.result) report("returns " + have.result + ", Brenlo.h needs " + want.result);
    if (have.arguments.size() != want.arguments.size()) {
        report(std::to_string(have.arguments.size()) + " arguments, Brenlo.h has " +
               std::to_string(want.arguments.size()));
        // With unequal counts, the loop below could index past the end of have.arguments, and one
        // missing argument would make those after it look wrong too.
        return;
    }
    for (std::size_t i = 0; i < want.arguments.size(); ++i) {
        if (!want.arguments[i].empty() && have.arguments[i] != want.arguments[i])
            report("argument " + std::to_string(i + 1) + " is " + have.arguments[i] + ", Brenlo.h needs " +
                   want.arguments[i]);
    }
}

}  // namespace

std::vector<std::string> panelDeclarationProblems(const std::string& headerText, const std::string& panelText) {
    std::vector<std::string> problems;
    const auto prototypes = headerPrototypes(headerText, problems);
    // Without this line, a header and a panel text that both yield nothing would pass as a match.
    if (prototypes.empty()) problems.push_back("Brenlo.h: no BRENLO_API function found");
    const auto found = readDeclarations(panelText);
    for (const CPrototype& prototype : prototypes) {
        const PanelDeclaration want = needed(prototype, problems);
        const auto count = std::count_if(found.begin(), found.end(),
                                         [&](const PanelDeclaration& d) { return d.function == want.function; });
        if (count == 0) problems.push_back(want.function + ": not declared");
        if (count > 1) problems.push_back(want.function + ": declared more than once");
        // Every copy of a function declared twice is compared; for one not declared at all, the
        // loop finds nothing and the line above is the only report.
        for (const auto& declaration : found)
            if (declaration.function == want.function) compare(want, declaration, problems);
    }
    // A misspelt name therefore gives two lines: the header's function is not declared, and the
    // misspelt one is not in Brenlo.h.
    for (const auto& declaration : found) {
        const bool known = std::any_of(prototypes.begin(), prototypes.end(),
                                       [&](const CPrototype& p) { return p.function == declaration.function; });
        if (!known) problems.push_back(declaration.function + ": declared, but not in Brenlo.h");
    }
    return problems;
}
