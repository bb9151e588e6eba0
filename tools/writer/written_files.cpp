/*
 * Turns the tables of exports, facts, bit timings and requests into source text for C, Visual
 * Basic, C#, Python, CMake and the documentation. A generator for a committed file returns a
 * Written with its path, its block name and its lines, and committedFiles gathers them; buildFile
 * instead fills a caller's vector, chosen by a kind string. Small helpers beneath them spell
 * names, numbers and argument types and break long lines, so a change to a helper shows in several
 * languages at once. The results depend only on the tables and fixed text, and nothing here opens
 * a file. The order of rows in the tables is the order of the output, except for Python's bit
 * rates, which are reversed.
 */
#include "written_files.h"

#include <array>
#include <cstdio>
#include <sstream>

#include "fact_values.h"

namespace writer {

namespace {

// The default limit of wrapped and joinedCall, counted in bytes. It is a limit for breaking, not a
// hard maximum: one word or argument that is longer by itself still goes out whole.
constexpr std::size_t kWidth = 100;
constexpr std::size_t kCSharpWidth = 120;  // Brenlo.cs's own width
const char kExportsTable[] = "protocol/exports.h";
const char kFactsTable[] = "protocol/facts.h";

// Pads to two digits, so 3 becomes 0x03. A value above 0xFF prints more digits; the buffer has
// room for five, and snprintf cuts off the rest.
std::string hex2(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

// Needs eleven bytes at most: the prefix, eight digits and the terminating zero.
std::string hex8(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "kSendAttempts" -> "SEND_ATTEMPTS".
std::string constantName(const std::string& name) {
    std::string text;
    // Starting at 1 drops the leading k, whatever letter it really is, so a name must carry that
    // prefix.
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        // The test i > 1 keeps the first capital from getting an underscore in front. Each later
        // capital gets one, so a run of capitals is split: kMaxID gives MAX_I_D.
        if (c >= 'A' && c <= 'Z' && i > 1) text += '_';
        text += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return text;
}

// "START_GENERATOR" -> "StartGenerator".
std::string pascal(const std::string& upper) {
    std::string text;
    bool start = true;
    for (char c : upper) {
        if (c == '_') {
            start = true;
        } else {
            // The character after an underscore is kept as it is and not raised, so the input has
            // to be upper case already. A digit there uses up the start: A_1B gives A1b.
            text += start ? c : static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
            start = false;
        }
    }
    return text;
}

// 125000 -> "125K", 1000000 -> "1M".
std::string rateName(std::uint32_t rate) {
    // The division drops the remainder, so 83333 gives 83K. Constants are named after this text,
    // so two rates in the table must not shorten to the same name.
    return rate < 1000000 ? std::to_string(rate / 1000) + "K" : std::to_string(rate / 1000000) + "M";
}

std::string rateLabel(std::uint32_t rate) {
    return rate < 1000000 ? std::to_string(rate / 1000) + " kbit/s" : std::to_string(rate / 1000000) + " Mbit/s";
}

// Words of text filled into lines of at most kWidth characters.
std::vector<std::string> wrapped(const std::string& text, const std::string& first, const std::string& next,
                                  std::size_t width = kWidth) {
    std::vector<std::string> lines;
    // Reading by words makes line breaks and runs of spaces in the text count as a single gap.
    std::istringstream words(text);
    std::string line = first, word;
    // True while the line holds only its prefix. The first word then follows the prefix without
    // another space, and a word too long for the width is placed there instead of leaving a line
    // with a bare prefix.
    bool empty = true;
    while (words >> word) {
        if (!empty && line.size() + 1 + word.size() > width) {
            lines.push_back(line);
            line = next;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    // Runs for empty text too, which gives one line with just the first prefix. The result
    // therefore has at least one line, and cComment relies on that when it calls back().
    lines.push_back(line);
    return lines;
}

// head + the parts separated by ", " + tail, broken after a comma where a line would pass kWidth;
// each continued line starts with indent, the line before it ends with breakMark.
std::vector<std::string> joinedCall(const std::string& head, const std::vector<std::string>& parts,
                                    const std::string& tail, const std::string& indent,
                                    const std::string& breakMark = "", std::size_t width = kWidth) {
    std::vector<std::string> lines;
    std::string line = head;
    // Keeps the first part on the same line as head, or as the indent, however long it is, so no
    // line is broken before it has a part.
    bool lineHasPart = false;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The comma or the tail belongs to the piece before the width is checked, so a closing
        // ");" cannot pass the limit unnoticed or end up alone on a line.
        const std::string piece = parts[i] + (i + 1 == parts.size() ? tail : ",");
        // The break mark is counted for every piece, because the line may have to end right after
        // it. With " _" and a width of 100, a line of 80 takes a piece of 17 (80 + 1 + 17 + 2 =
        // 100) but not one of 18.
        if (lineHasPart && line.size() + 1 + piece.size() + breakMark.size() > width) {
            lines.push_back(line + breakMark);
            line = indent;
            lineHasPart = false;
        }
        line += (lineHasPart ? " " : "") + piece;
        lineHasPart = true;
    }
    // The loop adds the tail along with the last part; without parts it has to be added here, or
    // the call would stay open.
    if (parts.empty()) line += tail;
    lines.push_back(line);
    return lines;
}

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

// Used for both the C header and the Visual Basic module, so the two describe a function in the
// same words.
std::string docOf(const Export& function) { return withFactValues(function.doc); }

// Each language's spelling of the kinds, in the order of Kind: a type, or the words before and
// after an argument's name.
using KindNames = std::array<const char*, 6>;
// The position in these arrays is the numeric value of Kind. A new kind needs a name at the same
// place in each of them: an array with too few names still compiles, and its missing entries are
// null pointers, from which spelled must not build a string.
constexpr KindNames kCTypes = {"uint8_t", "uint32_t", "const uint8_t*", "uint8_t*", "uint8_t*", "uint32_t*"};
constexpr KindNames kVbBefore = {"ByVal ", "ByVal ", "ByRef ", "ByRef ", "ByRef ", "ByRef "};
// Also gives the type of a function's result, which Visual Basic writes after the closing
// parenthesis.
constexpr KindNames kVbAfter = {" As Byte", " As Long", " As Byte", " As Byte", " As Byte", " As Long"};
// These names serve for results as well as arguments. The ones with out or [Out] are parameter
// forms and cannot be a return type, so a function's result has to be a plain byte or uint kind.
constexpr KindNames kCSharpTypes = {"byte", "uint", "byte[]", "[Out] byte[]", "out byte", "out uint"};
// These are aliases that pythonPrototypes defines at the top of the file it writes. Rename one
// here and its definition there has to follow.
constexpr KindNames kCtypesTypes = {"_u8", "_u32", "_bytes", "_bytes", "_u8_out", "_u32_out"};
// canpanel's declarations take the Visual Basic module's types: Byte and Long.
constexpr KindNames kPanelTypes = {"std::uint8_t", "std::int32_t", "std::uint8_t*", "std::uint8_t*", "std::uint8_t*",
                                   "std::int32_t*"};

// The index is not checked, so kind must be one of the six that the arrays cover.
std::string spelled(const KindNames& names, Kind kind) { return names[static_cast<std::size_t>(kind)]; }

// The arguments as "TYPE name".
std::vector<std::string> typedArguments(const Export& function, const KindNames& types) {
    std::vector<std::string> parts;
    for (const Argument& argument : function.arguments) parts.push_back(spelled(types, argument.kind) + " " + argument.name);
    return parts;
}

// --- the .def files and the export list for CMake -------------------------------------------------

unsigned stackBytes(const Export& function) { return 4 * static_cast<unsigned>(function.arguments.size()); }

Written plainDef(const Tables& tables) {
    Written file{"library/dll/Brenlo.def", "", {}};
    file.lines = {
        "; The exports of Brenlo.dll (x64: one calling convention, plain names). The x86 Brenlo.def lists",
        "; the stdcall names (cpSendCANMsg@16) that 32-bit callers refer to; an import library made from it",
        "; needs -k (dlltool, llvm-dlltool) so that it imports the plain names, or programs fail at run time",
        "; with \"Unimplemented function Brenlo.dll.cpConnectDriver@0\". Written by tools/writer from",
        std::string("; ") + kExportsTable + ".",
        "LIBRARY Brenlo.dll",
        "EXPORTS",
    };
    // No @ and byte count here, unlike stdcallDef: these are the names the DLL itself exports.
    for (const Export& function : tables.exports) file.lines.push_back("    " + function.name);
    return file;
}

Written stdcallDef(const Tables& tables) {
    Written file{"library/dll/Brenlo-x86.def", "", {}};
    file.lines = {
        "; The stdcall names 32-bit callers of Brenlo.dll refer to, each imported by its plain name.",
        "; Make import libraries from this file with -k (dlltool, llvm-dlltool): without it they link,",
        "; and programs then fail with \"Unimplemented function Brenlo.dll.cpConnectDriver@0\".",
        std::string("; Written by tools/writer from ") + kExportsTable + ".",
        "LIBRARY Brenlo.dll",
        "EXPORTS",
    };
    // The number after the @ has to agree with what a 32-bit compiler works out from the
    // declaration in Brenlo.h, or the linker finds no match. Both come from the same argument
    // list, so they change together.
    for (const Export& function : tables.exports)
        file.lines.push_back("    " + function.name + "@" + std::to_string(stackBytes(function)));
    return file;
}

Written exportList(const Tables& tables) {
    Written file{"library/src/exports.cmake", "", {}};
    file.lines = {std::string("# The exports of Brenlo.dll, written by tools/writer from ") + kExportsTable + ".",
                  "set(BRENLO_EXPORT_NAMES"};
    // CMake separates list items by white space, so a name on each line makes one list of names.
    for (const Export& function : tables.exports) file.lines.push_back("  " + function.name);
    file.lines.push_back(")");
    return file;
}

// --- Brenlo.h --------------------------------------------------------------------------------


// The comment's end stays on its last line of text.
std::vector<std::string> cComment(const std::string& text) {
    std::vector<std::string> lines = wrapped(text, "/* ", " * ");
    // The closing mark needs three characters. If the last line has no room for them, the whole
    // text is filled again at 97, so whichever line comes last can take the mark: a last line of
    // 98 would reach 101, while one of 97 ends at exactly 100. The text itself must not contain
    // the closing mark, which would end the comment early.
    if (lines.back().size() + 3 > kWidth) lines = wrapped(text, "/* ", " * ", kWidth - 3);
    lines.back() += " */";
    return lines;
}

Written headerExports(const Tables& tables) {
    Written file{"library/include/Brenlo.h", "exports", {}};
    for (const Export& function : tables.exports) {
        // Puts an empty line between functions but none at the start of the block.
        if (!file.lines.empty()) file.lines.push_back("");
        append(file.lines, cComment(docOf(function)));
        const std::string head = "BRENLO_API " + spelled(kCTypes, function.result) + " BRENLO_CALL " + function.name + "(";
        std::vector<std::string> parts = typedArguments(function, kCTypes);
        // In C before C23, empty parentheses leave the arguments unspecified; void says that there
        // are none, so the compiler can reject a call that passes some.
        if (parts.empty()) parts.push_back("void");
        // The indent is as wide as head, so continued arguments line up below the first one.
        append(file.lines, joinedCall(head, parts, ");", std::string(head.size(), ' ')));
    }
    return file;
}

// Two constants a rate, BRENLO_BTR0_125K and BRENLO_BTR1_125K, as line(name, value) writes them.
template <typename Line>
std::vector<std::string> registerConstants(const Tables& tables, Line line) {
    // The caller's line function decides only the syntax. The names are made here, so the C header
    // and the Visual Basic sample use the same ones, with BTR0 before BTR1 for each rate.
    std::vector<std::string> lines;
    for (const BitTiming& row : tables.bitTimings) {
        lines.push_back(line("BRENLO_BTR0_" + rateName(row.rate), row.btr0));
        lines.push_back(line("BRENLO_BTR1_" + rateName(row.rate), row.btr1));
    }
    return lines;
}

Written headerBitTimings(const Tables& tables) {
    return {"library/include/Brenlo.h", "bit timing table", registerConstants(
        tables, [](const std::string& name, unsigned value) { return "#define " + name + " " + hex2(value); })};
}

// --- Visual Basic ----------------------------------------------------------------------------



Written vbModule(const Tables& tables) {
    Written file{"bindings/vb/BRENLO_DLL.bas", "exports", {}};
    for (const Export& function : tables.exports) {
        if (!file.lines.empty()) file.lines.push_back("");
        append(file.lines, wrapped(docOf(function), "' ", "' "));
        std::vector<std::string> parts;
        for (const Argument& argument : function.arguments)
            parts.push_back(spelled(kVbBefore, argument.kind) + argument.name + spelled(kVbAfter, argument.kind));
        // The result type is part of the tail so that joinedCall counts it when it decides where
        // to break.
        const std::string tail = ")" + spelled(kVbAfter, function.result);
        const std::string after = " Function " + function.name + " Lib \"Brenlo\" (";
        // 64-bit VBA refuses a Declare without PtrSafe, while hosts older than VBA7 do not know
        // the word, so each function is declared both ways and the host compiles one of them.
        file.lines.push_back("#If VBA7 Then");
        // Visual Basic carries a statement on to the next line only if the line ends in a space
        // and an underscore, hence the break mark.
        append(file.lines, joinedCall("Public Declare PtrSafe" + after, parts, tail, "    ", " _"));
        file.lines.push_back("#Else");
        // Broken into lines separately, because this head is eight characters shorter and the
        // arguments may break at another place.
        append(file.lines, joinedCall("Public Declare" + after, parts, tail, "    ", " _"));
        file.lines.push_back("#End If");
    }
    return file;
}

Written vbaSampleBitTimings(const Tables& tables) {
    return {"samples/vba/BrenloSample.bas", "bit timing table",
            registerConstants(tables, [](const std::string& name, unsigned value) {
                char text[8];
                // Visual Basic writes hexadecimal as &H without 0x, so hex2 does not fit here. The
                // digits are not padded: 3 becomes &H3 and 0x1C becomes &H1C.
                std::snprintf(text, sizeof text, "%X", value);
                return "Private Const " + name + " As Byte = &H" + text;
            })};
}

// --- C# --------------------------------------------------------------------------------------


Written csharpNativeMethods(const Tables& tables) {
    Written file{"bindings/dotnet/Brenlo.cs", "exports", {}};
    for (const Export& function : tables.exports) {
        if (!file.lines.empty()) file.lines.push_back("");
        // StdCall matches the names with @ in the x86 .def file. On x64 there is one calling
        // convention, and the setting makes no difference.
        file.lines.push_back("        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]");
        const std::string head =
            "        public static extern " + spelled(kCSharpTypes, function.result) + " " + function.name + "(";
        const std::vector<std::string> parts = typedArguments(function, kCSharpTypes);
        // C# needs no mark at a line break; the empty string is there only to reach the width
        // parameter behind it.
        append(file.lines, joinedCall(head, parts, ");", std::string(head.size(), ' '), "", kCSharpWidth));
    }
    return file;
}

Written csharpBitTimings(const Tables& tables) {
    // The block holds the whole class, so its opening brace is written here and the closing one
    // after the loop.
    Written file{"bindings/dotnet/Brenlo.cs", "bit timing table", {"    public static class BitTimings", "    {"}};
    for (const BitTiming& row : tables.bitTimings) {
        std::string name = rateName(row.rate);
        // Only the thousands get a small letter, which gives Btr0For125k but Btr0For1M.
        if (name.back() == 'K') name.back() = 'k';
        file.lines.push_back("        public const byte Btr0For" + name + " = " + hex2(row.btr0) + ", Btr1For" + name +
                             " = " + hex2(row.btr1) + ";");
    }
    file.lines.push_back("    }");
    return file;
}

// --- Python ----------------------------------------------------------------------------------


Written pythonPrototypes(const Tables& tables) {
    Written file{"bindings/python/brenlo/_prototypes.py", "", {}};
    // The word eleven is fixed text and does not follow the number of rows in the exports table.
    file.lines = {
        std::string("\"\"\"The eleven functions of Brenlo.dll as ctypes declares them, written by tools/writer from"),
        std::string(kExportsTable) + ".\"\"\"",
        "from ctypes import POINTER, c_uint8, c_uint32",
        "",
        "_u8 = c_uint8",
        "_u32 = c_uint32",
        "_bytes = POINTER(c_uint8)  # the caller's data buffer: a (c_uint8 * 8) array",
        "_u8_out = POINTER(c_uint8)",
        "_u32_out = POINTER(c_uint32)",
        "",
        "# Name: (result, argument types), in the order of the exports.",
        "PROTOTYPES = {",
    };
    for (const Export& function : tables.exports) {
        std::string arguments;
        for (const Argument& argument : function.arguments)
            arguments += (arguments.empty() ? "" : ", ") + spelled(kCtypesTypes, argument.kind);
        // Python reads (_u8) as a plain value and (_u8,) as a tuple, so a single argument needs
        // the comma. No arguments give (), which is already an empty tuple.
        if (function.arguments.size() == 1) arguments += ",";
        file.lines.push_back("    \"" + function.name + "\": (" + spelled(kCtypesTypes, function.result) + ", (" + arguments + ")),");
    }
    file.lines.push_back("}");
    return file;
}

Written pythonFacts(const Tables& tables) {
    Written file{"bindings/python/brenlo/facts.py", "", {}};
    file.lines = {
        std::string("\"\"\"The system's facts, written by tools/writer from ") + kFactsTable + ".\"\"\"",
        "",
        "DEVICE_BASE_NAME = \"" + tables.deviceBaseName + "\"  # followed by the device number",
    };
    // The description follows on the same line as a Python comment, so it must not contain a line
    // break.
    for (const Fact& fact : tables.facts)
        file.lines.push_back(constantName(fact.name) + " = " + std::to_string(fact.value) + "  # " + fact.what);
    // The number comes from the tables, but the explanation beside it is fixed text that has to be
    // kept in step by hand.
    file.lines.push_back("CONTROLLER_CLOCK_HZ = " + std::to_string(tables.controllerClockHz) +
                         "  # the 16 MHz oscillator divided by two: python-can's f_clock");
    file.lines.push_back("");
    file.lines.push_back("# Bit rate: (BTR0, BTR1) of the standard bit rates, the fastest first.");
    file.lines.push_back("STANDARD_TIMINGS = {");
    // Read backwards to put the fastest rate first, which holds only while the table runs from the
    // slowest rate to the fastest.
    for (auto row = tables.bitTimings.rbegin(); row != tables.bitTimings.rend(); ++row) {
        std::string rate = std::to_string(row->rate);
        // Groups the digits in threes from the right, so an insertion does not shift the places
        // still to come: 1000000 becomes 1000_000 and then 1_000_000. For 125000 the next place
        // would be 0, and the loop ends without a leading underscore. The index is signed because
        // it can fall below zero.
        for (int at = static_cast<int>(rate.size()) - 3; at > 0; at -= 3) rate.insert(static_cast<std::size_t>(at), "_");
        file.lines.push_back("    " + rate + ": (" + hex2(row->btr0) + ", " + hex2(row->btr1) + "),");
    }
    file.lines.push_back("}");
    return file;
}

// The package's version as Python spells it: 1.00 -> 1.0.0.
std::string pythonVersion(const std::string& version) {
    const std::size_t dot = version.find('.');
    const std::string major = version.substr(0, dot);
    // Going through a number removes leading zeros: 1.05 gives 1.5.0, and a version without a dot,
    // such as 2, gives 2.0.0. stoul throws if no number follows the dot, and ignores what comes
    // after the digits.
    const std::string minor = dot == std::string::npos ? "0" : std::to_string(std::stoul(version.substr(dot + 1)));
    return major + "." + minor + ".0";
}

Written pythonMetadataVersion(const Tables& tables) {
    return {"bindings/python/pyproject.toml", "version", {"version = \"" + pythonVersion(tables.version) + "\""}};
}

// --- canpanel's declarations, in the Visual Basic module's shape ------------------------------


Written panelDeclarations(const Tables& tables) {
    Written file{"demo/src/BRENLO_DLL.h", "exports", {}};
    for (const Export& function : tables.exports) {
        // The empty argument list alone selects this shape, so another export without arguments
        // would be declared in the same way.
        if (function.arguments.empty()) {
            // A call without arguments (the connect) says whether it could be made; its count comes
            // through the reference.
            file.lines.push_back("// False when the call could not be made; count is then untouched.");
            // The function's own result type becomes the type of count, since the return value is
            // taken by the bool.
            file.lines.push_back("bool " + function.name + "(" + spelled(kPanelTypes, function.result) + "& count);");
            file.lines.push_back("");
            continue;
        }
        const std::string head = spelled(kPanelTypes, function.result) + " " + function.name + "(";
        const std::vector<std::string> parts = typedArguments(function, kPanelTypes);
        append(file.lines, joinedCall(head, parts, ");", std::string(head.size(), ' ')));
    }
    return file;
}

// --- the reference ----------------------------------------------------------------------------

Written referenceBitTimings(const Tables& tables) {
    Written file{"sdk/reference.md", "bit timing table", {}};
    // The columns are matched to the values below by position only; a new column needs its
    // heading, its separator and its value in the same place.
    file.lines = {"| Bit rate | BTR0 (timing0) | BTR1 (timing1) | Prescaler | Quanta per bit | TSEG1 | TSEG2 "
                  "| Sample point | SJW | Constants in Brenlo.h |",
                  "|---|---|---|---|---|---|---|---|---|---|"};
    for (const BitTiming& row : tables.bitTimings) {
        const std::uint32_t perMille = tlv::samplePointPerMille(row.btr1);
        const std::string name = rateName(row.rate);
        // The sample point comes in tenths of a percent and is printed without floating point: 875
        // gives 87 and 5, so 87.5 %. The top two bits of BTR0 hold the SJW less one, so 0x03 shows
        // 1 and 0x43 shows 2.
        file.lines.push_back("| " + rateLabel(row.rate) + " | " + hex2(row.btr0) + " | " + hex2(row.btr1) + " | " +
                             std::to_string(tlv::prescalerOf(row.btr0)) + " | " +
                             std::to_string(tlv::quantaPerBit(row.btr1)) + " | " + std::to_string(tlv::tseg1Of(row.btr1)) +
                             " | " + std::to_string(tlv::tseg2Of(row.btr1)) + " | " + std::to_string(perMille / 10) + "." +
                             std::to_string(perMille % 10) + " % | " + std::to_string((row.btr0 >> 6) + 1) +
                             " | `BRENLO_BTR0_" + name + "`, `BRENLO_BTR1_" + name + "` |");
    }
    return file;
}

// --- files only the build needs -------------------------------------------------------------------

void pythonProtocol(const Tables& tables, std::vector<std::string>& lines) {
    lines = {"\"\"\"The card's request codes and record sizes, written by tools/writer from protocol.h and",
             "control_protocol.h.\"\"\"", ""};
    // The constants have to come before RECORD_SIZES, because Python looks up the names used as
    // keys when it loads the module.
    for (const Request& request : tables.requests) lines.push_back(request.name + " = " + hex8(request.code));
    lines.push_back("");
    lines.push_back("# Input and answer record sizes by request code.");
    lines.push_back("RECORD_SIZES = {");
    for (const Request& request : tables.requests)
        lines.push_back("    " + request.name + ": (" + std::to_string(request.inSize) + ", " +
                        std::to_string(request.outSize) + "),");
    lines.push_back("}");
    lines.push_back("");
    for (const Fact& size : tables.logSizes) lines.push_back(size.name + " = " + std::to_string(size.value));
}

void csharpProtocol(const Tables& tables, std::vector<std::string>& lines) {
    lines = {"// The card's request codes and record sizes, written at build time from protocol.h and",
             "// control_protocol.h.", "using System.Collections.Generic;", "", "static class Protocol", "{"};
    // The names share one class with the log sizes further down, so they must still differ from
    // each other after pascal has changed them.
    for (const Request& request : tables.requests)
        lines.push_back("    public const uint " + pascal(request.name) + " = " + hex8(request.code) + ";");
    lines.push_back("");
    lines.push_back("    // Input and answer record sizes by request code.");
    lines.push_back("    public static readonly Dictionary<uint, int[]> RecordSizes = new Dictionary<uint, int[]>");
    lines.push_back("    {");
    // The C# initializer adds the entries one by one and throws on a key that is already there, so
    // no two requests may have the same code.
    for (const Request& request : tables.requests)
        lines.push_back("        { " + pascal(request.name) + ", new[] { " + std::to_string(request.inSize) + ", " +
                        std::to_string(request.outSize) + " } },");
    lines.push_back("    };");
    for (const Fact& size : tables.logSizes)
        lines.push_back("    public const int " + pascal(size.name) + " = " + std::to_string(size.value) + ";");
    lines.push_back("}");
}

// The package's own copy (brenlo.simulated_card uses it): the same lines as the build's.
Written pythonCardProtocol(const Tables& tables) {
    Written file{"bindings/python/brenlo/card_protocol.py", "", {}};
    pythonProtocol(tables, file.lines);
    return file;
}

}  // namespace

std::vector<Written> committedFiles(const Tables& tables) {
    // A path can occur twice, as Brenlo.h and Brenlo.cs do, once for each of their blocks; only
    // path and block together identify an entry.
    return {plainDef(tables),           stdcallDef(tables),          exportList(tables),
            headerBitTimings(tables),   headerExports(tables),       vbModule(tables),
            vbaSampleBitTimings(tables), csharpNativeMethods(tables), csharpBitTimings(tables),
            pythonPrototypes(tables),   pythonFacts(tables),         pythonMetadataVersion(tables),
            pythonCardProtocol(tables), panelDeclarations(tables),   referenceBitTimings(tables)};
}

// A known kind replaces whatever lines held before; an unknown one leaves it untouched.
bool buildFile(const Tables& tables, const std::string& kind, std::vector<std::string>& lines) {
    if (kind == "python-protocol") {
        pythonProtocol(tables, lines);
    } else if (kind == "csharp-protocol") {
        csharpProtocol(tables, lines);
    } else if (kind == "codes-dictionary") {
        // The codes little-endian, as the fuzz inputs carry them.
        lines = {"# Request codes of the card (device and control), little-endian, from the request tables."};
        for (const Request& request : tables.requests) {
            // Four escapes of four characters, two quotes and the terminating zero take 19 bytes.
            char entry[24];
            const std::uint32_t code = request.code;
            // Shifting puts the lowest byte first whatever the byte order of the machine that runs
            // the writer: 0x12345678 becomes \x78\x56\x34\x12 between quotes.
            std::snprintf(entry, sizeof entry, "\"\\x%02x\\x%02x\\x%02x\\x%02x\"", code & 0xFF, code >> 8 & 0xFF,
                          code >> 16 & 0xFF, code >> 24);
            lines.push_back(entry);
        }
    } else if (kind == "names-dictionary") {
        lines = {"# The card's request names, from the request table."};
        // The names are quoted without escaping, so they must not contain quotes or backslashes.
        for (const std::string& name : tables.cardRequestNames) lines.push_back("\"" + name + "\"");
    } else {
        return false;
    }
    return true;
}

}  // namespace writer
