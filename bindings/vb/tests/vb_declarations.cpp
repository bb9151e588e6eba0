/*
 * Compares a C header with a Visual Basic module by turning both into the same Declaration form
 * and matching them by exported name. The header side maps each prototype to the VB types it
 * needs; the module side joins and cleans the lines, follows the #If VBA7 branches and parses each
 * Declare. Every step appends to one shared list of problems and carries on after a fault, so a
 * single run can report many and one mistake may show up in more than one line. moduleProblems
 * runs the two readers first, then checks both branches against the header and finally looks for
 * declarations the header lacks.
 */
#include "vb_declarations.h"

#include "header_prototypes.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <sstream>

namespace {

// One argument or result in Visual Basic's terms: passing is "byval" or "byref" (empty for a
// result), type is the lower-case VB type name.
struct Slot {
    // Empty for a result. For arguments it is compared without regard to case.
    std::string name;
    std::string passing;
    std::string type;
};

struct Declaration {
    std::string function;  // the exported name the declaration binds to
    Slot result;
    std::vector<Slot> arguments;
};

std::string lower(std::string text) {
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string describe(const Slot& slot) {
    return (slot.passing.empty() ? "" : slot.passing + " ") + slot.type;
}

// ---- Brenlo.h: C prototypes, each translated into the VB declaration it needs.

// uint8_t and uint32_t by value are ByVal Byte and ByVal Long; pointers to them are ByRef.
bool mapCType(const std::string& cType, bool pointer, Slot& slot) {
    // These are the only two C types accepted. For any other the function returns false and leaves
    // the slot as it was.
    static const std::map<std::string, std::string> widths = {{"uint8_t", "byte"}, {"uint32_t", "long"}};
    const auto width = widths.find(cType);
    if (width == widths.end()) return false;
    slot.type = width->second;
    slot.passing = pointer ? "byref" : "byval";
    return true;
}

// Returns one Declaration for each prototype, even when a type has no VB counterpart, so the
// function is still looked for in the module.
std::vector<Declaration> readHeader(const std::string& headerText, std::vector<std::string>& problems) {
    std::vector<Declaration> declarations;
    for (const CPrototype& prototype : headerPrototypes(headerText, problems)) {
        Declaration declaration;
        declaration.function = prototype.function;
        // If the result type is unknown, its VB type stays empty, and compare then reports a
        // difference for that function as well.
        if (!mapCType(prototype.result, false, declaration.result))
            problems.push_back("Brenlo.h: " + declaration.function + " result " + prototype.result +
                               " has no VB counterpart");
        // mapCType has set "byval", but a result is not passed; empty is what makes describe print
        // the type alone.
        declaration.result.passing.clear();
        for (std::size_t i = 0; i < prototype.arguments.size(); ++i) {
            const CArgument& argument = prototype.arguments[i];
            Slot slot;
            if (!mapCType(argument.type, argument.pointer, slot)) {
                problems.push_back("Brenlo.h: " + declaration.function + " argument " + std::to_string(i + 1) +
                                   " '" + argument.text + "' has no VB counterpart");
                slot = {argument.text, "", "none"};  // keeps the count, matches nothing
            } else {
                slot.name = argument.name;
            }
            declaration.arguments.push_back(slot);
        }
        declarations.push_back(declaration);
    }
    return declarations;
}

// ---- The VB module.

enum class Branch { none, vba7, classic };

// Branch::none would also read as "VB6". readDeclare returns before it uses the name in that case.
const char* branchName(Branch branch) { return branch == Branch::vba7 ? "VBA7" : "VB6"; }

// Logical lines: CR checked and removed, continuations (" _" at the end) joined, comments cut.
std::vector<std::pair<int, std::string>> logicalLines(const std::string& moduleText,
                                                      std::vector<std::string>& problems) {
    std::vector<std::pair<int, std::string>> lines;
    std::stringstream stream(moduleText);
    std::string pending;
    int number = 0, startNumber = 0;
    for (std::string line; std::getline(stream, line);) {
        ++number;
        // getline removes only the LF, so a line with a proper end still has its CR here. An empty
        // string means a bare LF.
        if (line.empty() || line.back() != '\r')
            problems.push_back("line " + std::to_string(number) + ": ends without CR (the module needs CRLF)");
        else
            line.pop_back();
        // An apostrophe inside a string does not start a comment. A doubled quote within a string
        // flips the flag twice and so leaves it unchanged.
        bool inString = false;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') inString = !inString;
            if (line[i] == '\'' && !inString) {
                line.erase(i);
                break;
            }
        }
        // A joined line keeps the number of its first physical line, which is where a reader will
        // look for the declaration.
        if (pending.empty()) startNumber = number;
        line = trim(line);
        // Only the underscore is dropped; the space before it stays and separates the joined
        // parts. "(ByVal channel As Byte, _" thus contributes "(ByVal channel As Byte, ". The
        // comment has been cut by now, so an underscore at the end of one does not continue the
        // line.
        if (line.size() >= 2 && line.compare(line.size() - 2, 2, " _") == 0) {
            pending += line.substr(0, line.size() - 1);
            continue;
        }
        lines.emplace_back(startNumber, pending + line);
        pending.clear();
    }
    // The text still pending is not added to lines, so a declaration cut off here is not parsed.
    if (!pending.empty()) problems.push_back("the module ends inside a continued line");
    return lines;
}

struct ModuleDeclaration {
    Declaration declaration;
    Branch branch;
    int line;
};

// Accepts an optional ByVal or ByRef, a name and "As" with a type. Anything else, such as an
// Optional argument or one without a type, returns false and leaves the slot untouched.
bool readArgument(const std::string& text, Slot& slot) {
    static const std::regex pattern(R"(^(?:(ByVal|ByRef)\s+)?(\w+)\s+As\s+(\w+)$)", std::regex::icase);
    std::smatch parts;
    if (!std::regex_match(text, parts, pattern)) return false;
    slot.passing = parts[1].matched ? lower(parts[1]) : "byref";  // VB passes ByRef unless told
    slot.name = parts[2];
    slot.type = lower(parts[3]);
    return true;
}

// Relies on the group numbers of declarePattern: 1 scope, 2 PtrSafe, 3 Function or Sub, 4 VB name,
// 5 library, 6 alias, 7 arguments, 8 result type. A change to the pattern's groups must be carried
// over here.
void readDeclare(const std::smatch& parts, Branch branch, int line, std::vector<ModuleDeclaration>& found,
                 std::vector<std::string>& problems) {
    ModuleDeclaration entry{{}, branch, line};
    Declaration& declaration = entry.declaration;
    const std::string vbName = parts[4];
    // With an Alias, the library is searched for the alias and the VB name is only local, so the
    // alias is what must match the header.
    declaration.function = parts[6].matched ? std::string(parts[6]) : vbName;
    const std::string where = declaration.function + " (" + branchName(branch) + ")";
    const auto report = [&](const std::string& what) { problems.push_back(where + ": " + what); };
    // Nothing is added to found, so the declaration cannot stand in for the one that either branch
    // needs.
    if (branch == Branch::none) {
        problems.push_back("line " + std::to_string(line) + ": " + vbName + " is declared outside #If VBA7");
        return;
    }
    if (lower(parts[1]) == "private") report("declared Private; forms and other modules need it Public");
    const bool ptrSafe = parts[2].matched;
    if (branch == Branch::vba7 && !ptrSafe) report("no PtrSafe; 64-bit VBA refuses the declaration");
    if (branch == Branch::classic && ptrSafe) report("PtrSafe, which VB6 does not know");
    if (lower(parts[3]) != "function") report("declared as a Sub; it must be a Function");
    const std::string library = lower(parts[5]);
    if (library != "brenlo" && library != "brenlo.dll") report("Lib \"" + std::string(parts[5]) + "\", not Brenlo");
    // Visual Basic gives a function without "As" a Variant result. A Sub ends up here too, so it
    // draws a result mismatch besides the report above.
    declaration.result.type = parts[8].matched ? lower(parts[8]) : "variant";
    for (const auto& text : splitArguments(parts[7])) {
        Slot slot;
        if (!readArgument(text, slot)) {
            report("cannot read the argument '" + text + "'");
            // Leaving the argument out makes the count too small, so compare stops at the count
            // and does not check shifted positions.
            continue;
        }
        declaration.arguments.push_back(slot);
    }
    found.push_back(entry);
}

// Walks the logical lines with the current branch as its only state and stamps that branch on each
// declaration found. Lines that are neither a directive nor a matching Declare are passed over.
std::vector<ModuleDeclaration> readModule(const std::string& moduleText, std::vector<std::string>& problems) {
    static const std::regex declarePattern(
        R"re(^(?:(Public|Private)\s+)?Declare\s+(PtrSafe\s+)?(Function|Sub)\s+(\w+)\s+Lib\s+"([^"]*)"\s*)re"
        R"re((?:Alias\s+"([^"]*)"\s*)?\(([^)]*)\)\s*(?:As\s+(\w+))?$)re",
        std::regex::icase);
    static const std::regex moduleName(R"re(^Attribute\s+VB_Name\s*=\s*"BRENLO_DLL"$)re", std::regex::icase);
    std::vector<ModuleDeclaration> found;
    Branch branch = Branch::none;
    const auto lines = logicalLines(moduleText, problems);
    if (lines.empty() || !std::regex_match(lines.front().second, moduleName))
        problems.push_back("line 1: not Attribute VB_Name = \"BRENLO_DLL\"");
    for (const auto& numbered : lines) {
        const int number = numbered.first;
        const std::string& line = numbered.second;
        // Lower case and single spaces let "#If  VBA7  Then" match however it is typed. The
        // original line is kept for parsing and for messages.
        const std::string key = lower(std::regex_replace(line, std::regex(R"(\s+)"), " "));
        const auto unexpected = [&] {
            problems.push_back("line " + std::to_string(number) + ": unexpected '" + line + "'");
        };
        std::smatch parts;
        if (key == "#if vba7 then") {
            // The expected order is none, vba7, classic, none. A directive out of order is
            // reported, yet the branch still changes, so the lines after it are judged by the
            // directive nearest above them.
            if (branch != Branch::none) unexpected();
            branch = Branch::vba7;
        } else if (key == "#else") {
            if (branch != Branch::vba7) unexpected();
            branch = Branch::classic;
        } else if (key == "#end if") {
            if (branch != Branch::classic) unexpected();
            branch = Branch::none;
        } else if (!key.empty() && key[0] == '#') {
            // Other directives, #ElseIf among them, are reported and leave the branch as it is.
            unexpected();
        } else if (std::regex_match(line, parts, declarePattern)) {
            readDeclare(parts, branch, number, found, problems);
        }
    }
    if (branch != Branch::none) problems.push_back("the module ends inside #If VBA7");
    return found;
}

void compare(const Declaration& expected, const Declaration& actual, const std::string& where,
             std::vector<std::string>& problems) {
    const auto report = [&](const std::string& what) { problems.push_back(where + ": " + what); };
    if (actual.result.type != expected.result.type)
        report("result As " + actual.result.type + ", Brenlo.h needs As " + expected.result.type);
    // One missing argument would shift all those behind it and report each as wrong, so a
    // different count ends the comparison. The result has been checked by then.
    if (actual.arguments.size() != expected.arguments.size()) {
        report(std::to_string(actual.arguments.size()) + " arguments, Brenlo.h has " +
               std::to_string(expected.arguments.size()));
        return;
    }
    for (std::size_t i = 0; i < expected.arguments.size(); ++i) {
        const Slot& want = expected.arguments[i];
        const Slot& have = actual.arguments[i];
        // Names are compared because two neighbours of the same type could be swapped without any
        // other sign. Case is ignored, as Visual Basic ignores it.
        if (lower(have.name) != lower(want.name) || have.passing != want.passing || have.type != want.type)
            report("argument " + std::to_string(i + 1) + " is " + describe(have) + " " + have.name +
                   ", Brenlo.h needs " + describe(want) + " " + want.name);
    }
}

}  // namespace

std::vector<std::string> headerFunctionNames(const std::string& headerText) {
    // Problems found in the header are dropped here; moduleProblems reads the same text and
    // reports them.
    std::vector<std::string> ignored, names;
    for (const auto& declaration : readHeader(headerText, ignored)) names.push_back(declaration.function);
    return names;
}

std::vector<std::string> moduleProblems(const std::string& headerText, const std::string& moduleText) {
    std::vector<std::string> problems;
    const auto expected = readHeader(headerText, problems);
    // Without this, an empty header and an empty declaration list would agree and the check would
    // pass on nothing.
    if (expected.empty()) problems.push_back("Brenlo.h: no BRENLO_API function found");
    const auto found = readModule(moduleText, problems);
    for (const Branch branch : {Branch::vba7, Branch::classic}) {
        for (const auto& want : expected) {
            const std::string where = want.function + " (" + branchName(branch) + ")";
            std::vector<const ModuleDeclaration*> matches;
            // The comparison is exact, because Windows looks up exported names by case:
            // cpSetBusParamEX does not bind to cpSetBusParamEx.
            for (const auto& entry : found)
                if (entry.branch == branch && entry.declaration.function == want.function) matches.push_back(&entry);
            if (matches.empty()) problems.push_back(where + ": not declared");
            if (matches.size() > 1) problems.push_back(where + ": declared more than once");
            // Duplicates are each compared, so a wrong second declaration is reported in detail
            // too.
            for (const auto* match : matches) compare(want, match->declaration, where, problems);
        }
    }
    // The reverse direction: the loops above start from the header and would not notice a
    // declaration it has no function for.
    for (const auto& entry : found) {
        const bool known = std::any_of(expected.begin(), expected.end(),
                                       [&](const Declaration& d) { return d.function == entry.declaration.function; });
        if (!known)
            problems.push_back("line " + std::to_string(entry.line) + ": declares " + entry.declaration.function +
                               ", which Brenlo.h does not");
    }
    return problems;
}
