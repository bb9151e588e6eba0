/*
 * Expands the protocol headers' macro lists and request arrays into the plain vectors of a Tables
 * value. Rows keep the headers' order, and the two request lists follow one another in one vector.
 * Each call builds a new value, which the caller may change.
 */
#include "tables.h"

#include <cctype>

#include "control_protocol.h"
#include "device_names.h"
#include "exports.h"
#include "facts.h"
#include "protocol.h"

namespace writer {

namespace {

// "startGenerator" -> "START_GENERATOR"; the card's names are already so.
std::string upperSnake(const char* name) {
    std::string text;
    for (const char* c = name; *c; ++c) {
        if (std::isupper(static_cast<unsigned char>(*c)) && c != name) text += '_';
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    }
    return text;
}

std::vector<Export> exportTable() {
    std::vector<Export> exports;
#define WRITER_ARGUMENT(kind, name) {Kind::kind, #name},
#define WRITER_EXPORT(name, result, arguments, doc) \
    exports.push_back(Export{#name, Kind::result, std::vector<Argument>{BRENLO_WRITER_LIST arguments}, doc});
// A row's arguments arrive in parentheses; the macro name set before them makes a call that strips
// these, leaving the {kind, name} entries for the vector's initializer.
#define BRENLO_WRITER_LIST(...) __VA_ARGS__
    BRENLO_EXPORTS(WRITER_EXPORT, WRITER_ARGUMENT)
#undef BRENLO_WRITER_LIST
#undef WRITER_EXPORT
#undef WRITER_ARGUMENT
    return exports;
}

}  // namespace

Tables projectTables(const std::string& version) {
    Tables tables;
    tables.exports = exportTable();
// The number is read from the constant facts::name, not from the row's own value column.
#define WRITER_FACT(name, value, what) tables.facts.push_back(Fact{#name, facts::name, what});
    BRENLO_FACTS(WRITER_FACT)
#undef WRITER_FACT
#define WRITER_BIT_TIMING(rate, btr0, btr1) tables.bitTimings.push_back(BitTiming{rate, btr0, btr1});
    BRENLO_BIT_TIMINGS(WRITER_BIT_TIMING)
#undef WRITER_BIT_TIMING
    for (const brenlo::RequestShape& shape : brenlo::kCardRequests) {
        // These names get only a prefix: upperSnake puts '_' before each later capital and would
        // turn SEND into S_E_N_D.
        tables.requests.push_back({std::string("IOCTL_CAN_") + shape.name, shape.code, shape.inSize, shape.outSize});
        tables.cardRequestNames.push_back(shape.name);
    }
    for (const brenlo::RequestShape& shape : tlv::kControlRequests)
        tables.requests.push_back({upperSnake(shape.name), shape.code, shape.inSize, shape.outSize});
    // The entry sizes are sizeof the record structs, so they follow a change of layout.
    tables.logSizes = {
        {"LOG_BATCH", tlv::kLogBatch, ""},
        {"LOG_HEADER_SIZE", sizeof(tlv::CtlLogHeaderRecord), ""},
        {"REQUEST_LOG_ENTRY_SIZE", sizeof(tlv::RequestLogEntryRecord), ""},
        {"BUS_LOG_ENTRY_SIZE", sizeof(tlv::BusLogEntryRecord), ""},
    };
    tables.deviceBaseName = TLV_DEVICE_BASE_NAME;
    tables.controllerClockHz = tlv::kControllerClockHz;
    tables.version = version;
    return tables;
}

}  // namespace writer
