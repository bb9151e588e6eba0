/*
 * Compares files on disk with the text they should hold and, on request, writes those that differ.
 * updateTree groups the entries by path, builds each file's text in memory and compares it byte
 * for byte. A whole file comes from its entry's lines alone; a file with blocks is split, has its
 * blocks replaced and is joined again with its own line ends.
 */
#include "source_tree.h"

#include <fstream>
#include <map>
#include <sstream>

namespace writer {

namespace {

bool exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

// The file's lines without their ends, and the end its first line has ("\r\n" in the VB modules).
std::vector<std::string> splitLines(const std::string& text, std::string& end) {
    // The first "\r\n" counts only if it holds the first '\n': in "a\nb\r\n" they stand at 3 and
    // 1, so the end is "\n" and the '\r' stays part of its line.
    end = text.find("\r\n") != std::string::npos && text.find("\r\n") < text.find('\n') + 1 ? "\r\n" : "\n";
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t next = text.find(end, at);
        if (next == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

// Every line gets an end, so a file whose last line lacks one counts as differing.
std::string joinLines(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) text += line + end;
    return text;
}

// The lines with those between the block's marker lines replaced; false without both markers.
bool replaceBlock(std::vector<std::string>& lines, const Written& block) {
    std::size_t begin = lines.size(), end = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The first BEGIN wins, and END counts only on a later line. While begin is still
        // lines.size(), begin < i is false.
        if (begin == lines.size() && lines[i].find("BEGIN " + block.block) != std::string::npos) begin = i;
        else if (begin < i && end == lines.size() && lines[i].find("END " + block.block) != std::string::npos) end = i;
    }
    if (end == lines.size()) return false;
    lines.erase(lines.begin() + static_cast<long>(begin) + 1, lines.begin() + static_cast<long>(end));
    lines.insert(lines.begin() + static_cast<long>(begin) + 1, block.lines.begin(), block.lines.end());
    return true;
}

}  // namespace

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> updateTree(const std::string& root, const std::vector<Written>& files, bool rewrite) {
    // Blocks of one file are put in together, in the order given.
    std::map<std::string, std::vector<const Written*>> byPath;
    std::vector<std::string> order;
    for (const Written& file : files) {
        if (byPath[file.path].empty()) order.push_back(file.path);
        byPath[file.path].push_back(&file);
    }
    std::vector<std::string> problems;
    for (const std::string& path : order) {
        const std::string full = root + "/" + path;
        const bool whole = byPath[path].front()->block.empty();
        if (!whole && !exists(full)) {
            problems.push_back(path + ": missing");
            continue;
        }
        const std::string text = exists(full) ? readFile(full) : "";
        std::string end = "\n";
        std::vector<std::string> lines = whole ? byPath[path].front()->lines : splitLines(text, end);
        bool marked = true;
        for (const Written* block : byPath[path]) {
            if (!block->block.empty() && !replaceBlock(lines, *block)) {
                problems.push_back(path + ": no lines marked BEGIN " + block->block + " and END " + block->block);
                marked = false;
            }
        }
        // One block without markers leaves the whole file unwritten, including blocks already
        // replaced in memory.
        if (!marked) continue;
        const std::string written = joinLines(lines, end);
        if (written == text) continue;
        problems.push_back(path + (exists(full) ? ": differs from what tools/writer writes" : ": missing"));
        if (rewrite) std::ofstream(full, std::ios::binary) << written;
    }
    return problems;
}

}  // namespace writer
