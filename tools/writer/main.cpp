// The writer of every file derived from the tables of protocol/ (exports.h, facts.h, the request
// tables) and the VERSION file:
//   brenlo_write ROOT          rewrite the committed files of the source tree ROOT that differ
//   brenlo_write --check ROOT  name each committed file that differs; exit 1 when any does
//   brenlo_write --build KIND OUT [BASE]  write a file only the build needs (BASE first, if given)
#include <fstream>
#include <iostream>
#include <string>

#include "source_tree.h"
#include "tables.h"
#include "written_files.h"

namespace {

std::string versionOf(const std::string& root) {
    std::string version = writer::readFile(root + "/VERSION");
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
    return version;
}

int usage() {
    std::cerr << "usage: brenlo_write [--check] ROOT\n"
                 "       brenlo_write --build python-protocol|csharp-protocol|codes-dictionary|names-dictionary"
                 " OUT [BASE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "--build") {
        if (argc < 4 || argc > 5) return usage();
        std::vector<std::string> lines;
        if (!writer::buildFile(writer::projectTables(""), argv[2], lines)) return usage();
        std::ofstream out(argv[3], std::ios::binary);
        if (argc == 5) out << writer::readFile(argv[4]);
        for (const std::string& line : lines) out << line << "\n";
        if (!out) return std::cerr << "brenlo_write: cannot write " << argv[3] << "\n", 1;
        return 0;
    }
    const bool check = first == "--check";
    if (argc != (check ? 3 : 2)) return usage();
    const std::string root = argv[check ? 2 : 1];
    const std::string version = versionOf(root);
    if (version.empty()) return std::cerr << "brenlo_write: no version in " << root << "/VERSION\n", 1;
    const auto problems = writer::updateTree(root, writer::committedFiles(writer::projectTables(version)), !check);
    for (const std::string& problem : problems) std::cerr << (check ? "" : "written: ") << problem << "\n";
    if (check && !problems.empty())
        std::cerr << "rewrite them: cmake --build --preset native --target brenlo_write_files\n";
    return check && !problems.empty() ? 1 : 0;
}
