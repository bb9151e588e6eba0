// Helpers of the tests that check a binding's declarations against Brenlo.h: reading the files,
// making one wrong edit in a copy, and problem lists shown one per line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

inline std::string readTextFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << "cannot read " << path;
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

#ifdef BRENLO_HEADER
// Brenlo.h as the checks read it, once per test program (its path is a compile definition).
inline const std::string& header() {
    static const std::string text = readTextFile(BRENLO_HEADER);
    return text;
}
#endif

// text with its occurrence-th (from 0) copy of from replaced by to; a from that is not there fails the
// test, since the edit would then prove nothing.
inline std::string replacedText(std::string text, const char* from, const char* to, int occurrence = 0) {
    std::size_t at = text.find(from);
    for (int i = 0; i < occurrence && at != std::string::npos; ++i) at = text.find(from, at + 1);
    EXPECT_NE(at, std::string::npos) << "the fixture text is gone: " << from;
    if (at != std::string::npos) text.replace(at, std::string(from).size(), to);
    return text;
}

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += "\n  " + line;
    return text;
}
