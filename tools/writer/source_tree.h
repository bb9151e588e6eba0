// The written files in a source tree: compared with what the writer would write, or rewritten.
#pragma once

#include <string>
#include <vector>

#include "written_files.h"

namespace writer {

// One line per file that differs, is missing, or lacks a block's marker lines; empty when the
// tree holds exactly what would be written. With rewrite, files that differ are written anew.
std::vector<std::string> updateTree(const std::string& root, const std::vector<Written>& files, bool rewrite);

std::string readFile(const std::string& path);

}  // namespace writer
