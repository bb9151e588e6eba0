// The prototypes of Brenlo.h as text: every function declared with BRENLO_API, with its result and
// arguments in C terms, for the checks that hold a binding's declarations (the VB module, the C#
// class) against the header.
#pragma once

#include <string>
#include <vector>

struct CArgument {
    std::string text;  // as written, spaces collapsed
    std::string type;  // the base type: uint8_t, uint32_t, ...
    bool pointer;
    bool isConst;
    std::string name;
};

struct CPrototype {
    std::string function;
    std::string result;
    std::vector<CArgument> arguments;
};

// Text helpers of the readers: surrounding white space removed; every run of white space made one
// blank, and trimmed; a comma-separated list split into trimmed parts (none for an empty list).
std::string trim(const std::string& text);
std::string collapse(const std::string& text);
std::vector<std::string> splitArguments(const std::string& list);
// The text with its /* */ and // comments (C, C++ and C# alike) replaced by spaces.
std::string stripComments(const std::string& text);

// The prototypes in the order the header declares them. An argument that is not "[const] type [*]
// name" is kept with an empty type and reported in problems.
std::vector<CPrototype> headerPrototypes(const std::string& headerText, std::vector<std::string>& problems);
