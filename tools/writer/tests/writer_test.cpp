// The writer's check against wrong edits, each made in a copy of the source tree's written files:
// a changed table row, a hand edit in a written file, a missing file or block. Every one must be
// reported, naming the file; an edit outside the written blocks must not be.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "source_tree.h"
#include "tables.h"
#include "written_files.h"

namespace {

namespace fs = std::filesystem;
using testing::Contains;
using testing::HasSubstr;

// The tables as they stand, with the version read from the source tree; the tests change their own
// copy.
writer::Tables committedTables() {
    std::string version = writer::readFile(std::string(BRENLO_SOURCE_DIR) + "/VERSION");
    // For "1.00\n" the last other character is at 3, so erasing starts at 4. With nothing but line
    // ends the search gives npos, and npos + 1 is 0, which empties the text.
    version.erase(version.find_last_not_of("\r\n") + 1);
    return writer::projectTables(version);
}

// A fresh copy of the source tree's written files.
class WrittenCopy : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running at the same time apart; tests within one
        // process use the directory in turn, each clearing it first.
        root_ = fs::temp_directory_path() / ("brenlo_writer_test_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        for (const writer::Written& file : writer::committedFiles(committedTables())) {
            fs::create_directories((root_ / file.path).parent_path());
            // A path can come once per block, and without overwrite_existing the second copy would
            // throw.
            fs::copy_file(fs::path(BRENLO_SOURCE_DIR) / file.path, root_ / file.path,
                          fs::copy_options::overwrite_existing);
        }
    }
    void TearDown() override { fs::remove_all(root_); }

    // Rewriting is off, so a check leaves the copy as it was and can be repeated.
    std::vector<std::string> check(const writer::Tables& tables) const {
        return writer::updateTree(root_.string(), writer::committedFiles(tables), false);
    }
    // Changes the first occurrence only. Text that is not found fails the test, so a row whose
    // wording has gone stale cannot pass for an edit; the ASSERT leaves just this helper, and the
    // test body runs on.
    void replaceIn(const std::string& path, const std::string& from, const std::string& to) const {
        std::string text = writer::readFile((root_ / path).string());
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " not in " << path;
        text.replace(at, from.size(), to);
        std::ofstream(root_ / path, std::ios::binary) << text;
    }

    fs::path root_;
};

// The baseline for the other tests: the copy is unedited, so a problem here means the source tree
// itself is out of step with the tables.
TEST_F(WrittenCopy, TheCommittedFilesAreWhatTheWriterWrites) {
    EXPECT_THAT(check(committedTables()), testing::IsEmpty());
}

// A row of a table changed and the writer not run again: every file stating the row is reported.
struct ChangedRow {
    // Also the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* fault;
    std::function<void(writer::Tables&)> change;
    // Paths that must be among those reported; further files may be reported too.
    std::vector<const char*> reported;
};

void PrintTo(const ChangedRow& row, std::ostream* out) { *out << row.fault; }

// The reference points into tables.exports and ends with any change of that vector's size. An
// unknown name throws, so a row cannot quietly change nothing.
writer::Export& exportNamed(writer::Tables& tables, const std::string& name) {
    for (writer::Export& function : tables.exports)
        if (function.name == name) return function;
    throw std::runtime_error("no export " + name);
}

class ChangedRowIsReported : public WrittenCopy, public testing::WithParamInterface<ChangedRow> {};

TEST_P(ChangedRowIsReported, InEveryFileThatStatesIt) {
    writer::Tables tables = committedTables();
    // Only the tables in memory change. The files keep the old row, as when a header was edited
    // and the writer not run.
    GetParam().change(tables);
    const auto problems = check(tables);
    for (const char* path : GetParam().reported)
        EXPECT_THAT(problems, Contains(HasSubstr(std::string(path) + ": differs"))) << path;
}

// Rows reach into the tables by position, so moving table rows changes what they test, and each
// must make a real change: bit timing 5 must not already have 0x03. Brenlo-x86.def is listed for
// the added argument, since stdcall names count argument bytes and cpResetMsgQue grows from 4 to
// 8; a wider length in cpSendCANMsg still fills one 32-bit slot.
const ChangedRow changedRows[] = {
    {"argument_kind",
     [](writer::Tables& t) { exportNamed(t, "cpSendCANMsg").arguments[2].kind = writer::Kind::U32; },
     {"library/include/Brenlo.h", "bindings/vb/BRENLO_DLL.bas", "bindings/dotnet/Brenlo.cs",
      "bindings/python/brenlo/_prototypes.py", "demo/src/BRENLO_DLL.h"}},
    {"argument_added",
     [](writer::Tables& t) { exportNamed(t, "cpResetMsgQue").arguments.push_back({writer::Kind::U8, "extra"}); },
     {"library/dll/Brenlo-x86.def", "library/include/Brenlo.h", "bindings/python/brenlo/_prototypes.py"}},
    {"export_renamed", [](writer::Tables& t) { exportNamed(t, "cpDisableCAN").name = "cpDisableChannel"; },
     {"library/dll/Brenlo.def", "library/dll/Brenlo-x86.def", "library/src/exports.cmake"}},
    {"result_kind", [](writer::Tables& t) { exportNamed(t, "cpBlinkErrorLED").result = writer::Kind::U32; },
     {"bindings/vb/BRENLO_DLL.bas", "bindings/dotnet/Brenlo.cs", "demo/src/BRENLO_DLL.h"}},
    {"bit_timing_register", [](writer::Tables& t) { t.bitTimings[5].btr0 = 0x03; },
     {"library/include/Brenlo.h", "bindings/python/brenlo/facts.py", "bindings/dotnet/Brenlo.cs",
      "sdk/reference.md", "samples/vba/BrenloSample.bas"}},
    {"fact_value", [](writer::Tables& t) { t.facts[1].value += 1; }, {"bindings/python/brenlo/facts.py"}},
    {"version", [](writer::Tables& t) { t.version = "1.01"; }, {"bindings/python/pyproject.toml"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, ChangedRowIsReported, testing::ValuesIn(changedRows),
                         [](const auto& info) { return std::string(info.param.fault); });

// A hand edit of a written file, or a file or block gone: reported as such.
struct WrongEdit {
    const char* fault;
    const char* path;
    const char* from;  // nullptr: the file is removed
    const char* to;
    // The full text after the path and ": ", compared exactly, not as a part.
    const char* reported;
};

void PrintTo(const WrongEdit& edit, std::ostream* out) { *out << edit.fault; }

class WrongEditIsReported : public WrittenCopy, public testing::WithParamInterface<WrongEdit> {};

TEST_P(WrongEditIsReported, NamingTheFile) {
    const WrongEdit& edit = GetParam();
    // Only the file is removed. Its directory must stay, because the std::ofstream of the later
    // rewrite creates none.
    if (edit.from) replaceIn(edit.path, edit.from, edit.to);
    else fs::remove(root_ / edit.path);
    const auto problems = check(committedTables());
    EXPECT_THAT(problems, Contains(std::string(edit.path) + ": " + edit.reported));
    // Written again, the copy holds what the tables say.
    writer::updateTree(root_.string(), writer::committedFiles(committedTables()), true);
    // Rewriting heals an edited block or a missing whole file, but not a lost marker, as the
    // writer no longer knows where the block belongs. rfind at position 0 asks whether the text
    // starts with "no lines".
    if (std::string(edit.reported).rfind("no lines", 0) != 0) EXPECT_THAT(check(committedTables()), testing::IsEmpty());
}

// Each from text must occur in the committed file, inside a written block or a whole written file.
// cpSendCANMsg@16 stands for four arguments of 4 bytes, so @12 would drop one. A file removed here
// must be one written whole, or the rewrite could not bring it back. The marker row loses only
// END, yet the message names both markers.
const WrongEdit wrongEdits[] = {
    {"vb_channel_by_reference", "bindings/vb/BRENLO_DLL.bas", "(ByVal channel As Byte", "(ByRef channel As Byte",
     "differs from what tools/writer writes"},
    {"header_argument_swapped", "library/include/Brenlo.h", "uint32_t code1, uint32_t mask1",
     "uint32_t mask1, uint32_t code1", "differs from what tools/writer writes"},
    {"csharp_out_dropped", "bindings/dotnet/Brenlo.cs", "out uint busErrors", "uint busErrors",
     "differs from what tools/writer writes"},
    {"def_name_dropped", "library/dll/Brenlo.def", "    cpDisableCAN\n", "", "differs from what tools/writer writes"},
    {"stdcall_size", "library/dll/Brenlo-x86.def", "cpSendCANMsg@16", "cpSendCANMsg@12",
     "differs from what tools/writer writes"},
    {"reference_register", "sdk/reference.md", "| 125 kbit/s | 0x03 |", "| 125 kbit/s | 0x07 |",
     "differs from what tools/writer writes"},
    {"prototypes_missing", "bindings/python/brenlo/_prototypes.py", nullptr, nullptr, "missing"},
    {"marker_removed", "bindings/dotnet/Brenlo.cs", "// END exports", "//", "no lines marked BEGIN exports and END exports"},
};

INSTANTIATE_TEST_SUITE_P(Edits, WrongEditIsReported, testing::ValuesIn(wrongEdits),
                         [](const auto& info) { return std::string(info.param.fault); });

// Lines outside the markers are carried over from the file itself, so the rebuilt text equals the
// edited one. This holds only for files with blocks; in a file written whole, the same edit would
// be reported.
TEST_F(WrittenCopy, AnEditOutsideTheWrittenBlocksIsTheFilesOwn) {
    replaceIn("library/include/Brenlo.h", "Every call blocks the calling thread", "Each call blocks the calling thread");
    replaceIn("bindings/vb/BRENLO_DLL.bas", "Option Explicit", "Option Explicit ' every name declared");
    EXPECT_THAT(check(committedTables()), testing::IsEmpty());
}

}  // namespace
