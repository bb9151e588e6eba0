// Writes the request tables of protocol.h and control_protocol.h for what cannot include them: the
// Python and C# tests' constants and the fuzz programs' dictionaries, at build time.
//   protocol_constants python|csharp OUT
//   protocol_constants codes-dictionary|names-dictionary OUT BASE_DICTIONARY
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "control_protocol.h"
#include "protocol.h"

namespace {

using brenlo::RequestShape;

// "startGenerator" -> "START_GENERATOR"; card names are already so.
std::string upperSnake(const char* name) {
    std::string text;
    for (const char* c = name; *c; ++c) {
        // Puts an underscore before each capital except the first letter, so "readBusLog" gives
        // READ_BUS_LOG. A run of capitals would be split letter by letter ("GET" to "G_E_T"), so
        // the card's names must not pass through here.
        if (std::isupper(static_cast<unsigned char>(*c)) && c != name) text += '_';
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return text;
}

// "START_GENERATOR" -> "StartGenerator".
std::string pascal(const std::string& upper) {
    std::string text;
    bool start = true;
    for (char c : upper) {
        // An underscore is dropped and only arms start, so the next character is kept as it is and
        // the rest are lowered: "LOG_BATCH" gives "LogBatch". The input must already be upper
        // case, as a small letter after an underscore would stay small.
        if (c == '_') start = true;
        else text += start ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c))), start = false;
    }
    return text;
}

// Eight padded digits, a literal that both Python and C# accept: 0x80002400 for resetToDefaults.
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

struct Named {
    std::string name;  // upper snake case
    RequestShape shape;
};

// The one walk over both tables, card requests first. The writers that call it twice rely on
// getting the same names in both passes.
template <typename Each>
void forEachRequest(Each each) {
    for (const RequestShape& shape : brenlo::kCardRequests) each(Named{std::string("IOCTL_CAN_") + shape.name, shape});
    for (const RequestShape& shape : tlv::kControlRequests) each(Named{upperSnake(shape.name), shape});
}

// Sizes the tests need to walk the answers of the logs.
struct Value {
    const char* name;
    std::uint32_t value;
};
// With these a test finds entry k of a bus log answer at 32 + 56 * k; a full batch of 64 ends at
// 3616, the size of CtlBusLogRecord.
constexpr Value kValues[] = {
    {"LOG_BATCH", tlv::kLogBatch},
    {"LOG_HEADER_SIZE", sizeof(tlv::CtlLogHeaderRecord)},
    {"REQUEST_LOG_ENTRY_SIZE", sizeof(tlv::RequestLogEntryRecord)},
    {"BUS_LOG_ENTRY_SIZE", sizeof(tlv::BusLogEntryRecord)},
};

void writePython(std::ostream& out) {
    out << "\"\"\"The card's request codes and record sizes, written at build time from protocol.h and\n"
           "control_protocol.h.\"\"\"\n\n";
    forEachRequest([&](const Named& r) { out << r.name << " = " << hex(r.shape.code) << "\n"; });
    out << "\n# Input and answer record sizes by request code.\nRECORD_SIZES = {\n";
    // A second pass, because the keys are the constants above and Python must have bound them
    // before it evaluates the dictionary. readBusLog gives (8, 3616).
    forEachRequest([&](const Named& r) {
        out << "    " << r.name << ": (" << r.shape.inSize << ", " << r.shape.outSize << "),\n";
    });
    out << "}\n\n";
    for (const Value& v : kValues) out << v.name << " = " << v.value << "\n";
}

void writeCSharp(std::ostream& out) {
    out << "// The card's request codes and record sizes, written at build time from protocol.h and\n"
           "// control_protocol.h.\nusing System.Collections.Generic;\n\nstatic class Protocol\n{\n";
    forEachRequest([&](const Named& r) {
        out << "    public const uint " << pascal(r.name) << " = " << hex(r.shape.code) << ";\n";
    });
    out << "\n    // Input and answer record sizes by request code.\n"
           "    public static readonly Dictionary<uint, int[]> RecordSizes = new Dictionary<uint, int[]>\n    {\n";
    // Codes must be unique across both tables: the initializer adds each pair in turn, and
    // Dictionary throws on a repeated key.
    forEachRequest([&](const Named& r) {
        out << "        { " << pascal(r.name) << ", new[] { " << r.shape.inSize << ", " << r.shape.outSize << " } },\n";
    });
    out << "    };\n";
    for (const Value& v : kValues) out << "    public const int " << pascal(v.name) << " = " << v.value << ";\n";
    out << "}\n";
}

// The base goes first and the entries follow it, so it must end with a newline, or the next
// comment line would join its last one. It must also not be empty: inserting no characters sets
// failbit on out.
bool copyBase(std::ostream& out, const char* path) {
    std::ifstream base(path);
    if (!base) return false;
    out << base.rdbuf();
    return true;
}

// The codes little-endian, as the fuzz inputs carry them.
void writeCodes(std::ostream& out) {
    out << "# Request codes of the card (device and control), little-endian, from the request tables.\n";
    forEachRequest([&](const Named& r) {
        char entry[24];
        const std::uint32_t code = r.shape.code;
        // Writes escapes as text, not raw bytes: 0x80002400 becomes "\x00\x24\x00\x80" with its
        // quotes. That is 18 characters and the terminator, within the 24 of entry.
        std::snprintf(entry, sizeof entry, "\"\\x%02x\\x%02x\\x%02x\\x%02x\"", code & 0xFF, code >> 8 & 0xFF,
                      code >> 16 & 0xFF, code >> 24);
        out << entry << "\n";
    });
}

void writeNames(std::ostream& out) {
    out << "# The card's request names, from the request table.\n";
    // Reads the card table directly, since forEachRequest would add the IOCTL_CAN_ prefix and the
    // control requests.
    for (const RequestShape& shape : brenlo::kCardRequests) out << '"' << shape.name << "\"\n";
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const bool dictionary = what == "codes-dictionary" || what == "names-dictionary";
    // The count must match exactly: 4 with a base dictionary, 3 without. With no arguments what is
    // empty and the count alone leads to the usage text.
    if (argc != (dictionary ? 4 : 3) || !(dictionary || what == "python" || what == "csharp")) {
        std::cerr << "usage: protocol_constants python|csharp OUT\n"
                     "       protocol_constants codes-dictionary|names-dictionary OUT BASE_DICTIONARY\n";
        return 2;
    }
    // Empties OUT before the base is read, so the two must be different files. A failed open is
    // not reported here but by the check after close.
    std::ofstream out(argv[2]);
    if (what == "python") writePython(out);
    else if (what == "csharp") writeCSharp(out);
    else if (!copyBase(out, argv[3])) return std::cerr << "cannot read " << argv[3] << "\n", 1;
    else if (what == "codes-dictionary") writeCodes(out);
    else writeNames(out);
    // Closing flushes what is still buffered, so the check below also catches an error that shows
    // only then, such as a full disk.
    out.close();
    if (!out) return std::cerr << "cannot write " << argv[2] << "\n", 1;
    return 0;
}
