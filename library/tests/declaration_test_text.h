// Helpers of the tests that check a binding's declarations against Brenlo.h: reading the files,
// making one wrong edit in a copy, and problem lists shown one per line.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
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

// A file the checks read, read once per test program.
inline const std::string& fileText(const char* path) {
    static std::map<std::string, std::string> texts;
    const auto [at, added] = texts.try_emplace(path);
    if (added) at->second = readTextFile(path);
    return at->second;
}

#ifdef BRENLO_HEADER
// Brenlo.h as the checks read it (its path is a compile definition).
inline const std::string& header() { return fileText(BRENLO_HEADER); }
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

// One wrong edit for a fault table: the first occurrence of from becomes to, in the header or in the
// checked file, and the check must report a problem that contains reported.
struct WrongDeclaration {
    const char* fault;
    bool inHeader;
    const char* from;
    const char* to;
    const char* reported;
};

// Names the case in test listings instead of dumping its bytes.
inline void PrintTo(const WrongDeclaration& edit, std::ostream* out) { *out << edit.fault; }

inline std::string faultName(const testing::TestParamInfo<WrongDeclaration>& info) { return info.param.fault; }

#ifdef BRENLO_HEADER
// check(headerText, fileText), with the edit made in a copy of the header or of file, reports it.
template <typename Check>
void expectReported(const WrongDeclaration& edit, Check check, const std::string& file) {
    const auto problems = edit.inHeader ? check(replacedText(header(), edit.from, edit.to), file)
                                        : check(header(), replacedText(file, edit.from, edit.to));
    EXPECT_THAT(problems, testing::Contains(testing::HasSubstr(edit.reported))) << joinedLines(problems);
}
#endif
