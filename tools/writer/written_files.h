// Every file written from the tables, as lines: whole files, and blocks between a file's marker
// lines "BEGIN name" and "END name" (the rest of such a file is kept as it is).
#pragma once

#include <string>
#include <vector>

#include "tables.h"

namespace writer {

struct Written {
    std::string path;   // from the source tree's root
    std::string block;  // empty: the whole file
    std::vector<std::string> lines;
};

// The files committed where users read them (headers, bindings, texts, .def files).
std::vector<Written> committedFiles(const Tables& tables);

// A file only the build needs, by kind: python-protocol, csharp-protocol (the tests' request codes
// and record sizes), codes-dictionary, names-dictionary (added to a fuzz program's dictionary).
// False for an unknown kind.
bool buildFile(const Tables& tables, const std::string& kind, std::vector<std::string>& lines);

}  // namespace writer
