// The tables of protocol/ as the writer reads them: plain values, so that a test can hand the
// writer a table with one row changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace writer {

enum class Kind { U8, U32, BYTES_IN, BYTES_OUT, U8_OUT, U32_OUT };

struct Argument {
    Kind kind;
    std::string name;
};

struct Export {
    std::string name;
    Kind result;
    std::vector<Argument> arguments;
    std::string doc;  // facts named as @kName@ (fact_values.h)
};

struct Fact {
    std::string name;  // kCamelCase, as in facts.h
    std::uint32_t value;
    std::string what;
};

struct BitTiming {
    std::uint32_t rate;
    std::uint8_t btr0, btr1;
};

struct Request {
    std::string name;  // IOCTL_CAN_SEND_MSG, START_GENERATOR: upper snake case
    std::uint32_t code, inSize, outSize;
};

struct Tables {
    std::vector<Export> exports;
    std::vector<Fact> facts;
    std::vector<BitTiming> bitTimings;
    std::vector<Request> requests;         // the card's, then the control device's
    std::vector<std::string> cardRequestNames;
    std::vector<Fact> logSizes;            // what the tests need to walk the logs' answers
    std::string deviceBaseName;
    std::uint32_t controllerClockHz;
    std::string version;                   // VERSION: 1.00
};

// The tables as protocol/ holds them, with the version read from the VERSION file's text.
Tables projectTables(const std::string& version);

}  // namespace writer
