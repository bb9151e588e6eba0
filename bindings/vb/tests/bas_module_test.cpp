// BRENLO_DLL.bas against Brenlo.h: the real pair must match, and each kind of wrong declaration,
// made in a copy of the real module, must be reported.
#include "vb_declarations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "declaration_test_text.h"

namespace {

// The file is read once, at the first call, and the reference stays valid for all later cases. The
// faults are made in copies, so one case cannot spoil the text for the next.
const std::string& module() {
    static const std::string text = readTextFile(BRENLO_BAS_MODULE);
    return text;
}

// The export names of Brenlo.def, in its order: the words after the EXPORTS line.
std::vector<std::string> defExportNames() {
    std::istringstream lines(readTextFile(BRENLO_DEF));
    std::vector<std::string> names;
    bool inExports = false;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string word;
        // Blank lines and lines whose first word starts with a semicolon carry no name.
        if (!(words >> word) || word[0] == ';') continue;
        // The name is stored before inExports is updated, so the EXPORTS line itself does not
        // become a name. Only the first word of a line counts; whatever follows it is dropped.
        if (inExports) names.push_back(word);
        inExports = inExports || word == "EXPORTS";
    }
    return names;
}

TEST(BasModule, DeclaresEveryFunctionOfTheHeaderAsItIsCalled) {
    // Guards against a reader that finds nothing and so reports nothing.
    ASSERT_FALSE(defExportNames().empty());
    // The vectors are compared element by element, so a different order fails just as a missing or
    // extra name does.
    EXPECT_EQ(headerFunctionNames(header()), defExportNames());
    const auto problems = moduleProblems(header(), module());
    EXPECT_TRUE(problems.empty()) << joinedLines(problems);
}

// One wrong edit: the occurrence-th (0 for the VBA7 branch, 1 for the VB6 one where a text occurs
// in both) of from becomes to, in the module or in the header.
struct WrongDeclaration {
    // Also the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* fault;
    bool inHeader;
    const char* from;
    // Counts matches of from across the whole text, not within one function. The tail shared by
    // the two LED functions occurs twice in each branch, so 3 picks cpBlinkErrorLED in the VB6
    // branch.
    int occurrence;
    const char* to;
    // Part of one expected problem line. It names the function and the branch where it can, so
    // that an edit landing in the wrong place does not pass.
    const char* reported;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const WrongDeclaration& edit, std::ostream* out) { *out << edit.fault; }

std::string replaced(const std::string& text, const WrongDeclaration& edit) {
    return replacedText(text, edit.from, edit.to, edit.occurrence);
}

class BasModuleFault : public testing::TestWithParam<WrongDeclaration> {};

TEST_P(BasModuleFault, IsReported) {
    const WrongDeclaration& edit = GetParam();
    // Only one side is edited and the other is the real file, so the fault is the sole difference
    // between them.
    const auto problems = edit.inHeader ? moduleProblems(replaced(header(), edit), module())
                                        : moduleProblems(header(), replaced(module(), edit));
    // Other problems may accompany the expected one. A misspelt name, for example, is reported
    // both as a function not declared and as a declaration the header does not have.
    EXPECT_THAT(problems, testing::Contains(testing::HasSubstr(edit.reported))) << joinedLines(problems);
}

// Each row breaks one rule of the checker. Swapped filters keep the same passing and type, so only
// the argument names give them away. An argument without ByVal is read as byref, which is how
// Visual Basic takes it. The second cpDisableCAN is inserted before #Else, so it counts as a
// duplicate within VBA7 and not as the VB6 declaration. The last two rows edit the header, to show
// that the check also notices a function or a type the module knows nothing of.
const WrongDeclaration wrongDeclarations[] = {
    {"channel_by_reference", false, "(ByVal channel As Byte, _", 0, "(ByRef channel As Byte, _",
     "cpSendCANMsg (VBA7): argument 1 is byref byte channel"},
    {"by_value_without_ByVal", false, "ByVal code2 As Long", 1, "code2 As Long",
     "cpSetBusParam (VB6): argument 6 is byref long code2"},
    {"pointer_by_value", false, "ByRef length As Byte", 1, "ByVal length As Byte",
     "cpGetCANMsg (VB6): argument 3 is byval byte length"},
    {"identifier_16_bit", false, "ByVal identifier As Long", 0, "ByVal identifier As Integer",
     "cpSendCANMsg (VBA7): argument 4 is byval integer identifier"},
    {"counter_as_byte", false, "ByRef busErrors As Long", 0, "ByRef busErrors As Byte",
     "cpGetErrorCounters (VBA7): argument 2"},
    {"data_buffer_as_long", false, "ByRef data As Byte", 2, "ByRef data As Long", "cpGetCANMsg (VBA7): argument 2"},
    {"swapped_filters", false, "ByVal code1 As Long, ByVal mask1 As Long", 0, "ByVal mask1 As Long, ByVal code1 As Long",
     "cpSetBusParam (VBA7): argument 4 is byval long mask1"},
    {"argument_missing", false, "(ByVal channel As Byte, ByVal blinkValue As Byte)", 0, "(ByVal channel As Byte)",
     "cpBlinkCommsLED (VBA7): 1 arguments, Brenlo.h has 2"},
    {"LED_result_as_long", false, "ByVal blinkValue As Byte) As Byte", 3, "ByVal blinkValue As Byte) As Long",
     "cpBlinkErrorLED (VB6): result As long, Brenlo.h needs As byte"},
    {"result_left_variant", false, "cpDisableCAN Lib \"Brenlo\" (ByVal channel As Byte) As Long", 1,
     "cpDisableCAN Lib \"Brenlo\" (ByVal channel As Byte)", "cpDisableCAN (VB6): result As variant"},
    {"VBA7_without_PtrSafe", false, "PtrSafe Function cpResetMsgQue", 0, "Function cpResetMsgQue",
     "cpResetMsgQue (VBA7): no PtrSafe"},
    {"VB6_with_PtrSafe", false, "Declare Function cpResetErrorCounters", 0, "Declare PtrSafe Function cpResetErrorCounters",
     "cpResetErrorCounters (VB6): PtrSafe"},
    {"misspelt_name", false, "Function cpSetBusParamEx", 1, "Function cpSetBusParamEX", "cpSetBusParamEx (VB6): not declared"},
    {"other_library", false, "cpConnectDriver Lib \"Brenlo\"", 0, "cpConnectDriver Lib \"Brenlo32\"",
     "cpConnectDriver (VBA7): Lib \"Brenlo32\""},
    {"declared_twice", false, "#Else\r\nPublic Declare Function cpDisableCAN", 0,
     "Public Declare PtrSafe Function cpDisableCAN Lib \"Brenlo\" (ByVal channel As Byte) As Long\r\n"
     "#Else\r\nPublic Declare Function cpDisableCAN",
     "cpDisableCAN (VBA7): declared more than once"},
    {"outside_the_branches", false, "#If VBA7 Then\r\nPublic Declare PtrSafe Function cpConnectDriver", 0,
     "Public Declare Function cpConnectDriver Lib \"Brenlo\" () As Long\r\n"
     "#If VBA7 Then\r\nPublic Declare PtrSafe Function cpConnectDriver",
     "cpConnectDriver is declared outside #If VBA7"},
    {"LF_line_end", false, "Option Explicit\r\n", 0, "Option Explicit\n", "line 10: ends without CR"},
    {"module_name", false, "Attribute VB_Name = \"BRENLO_DLL\"", 0, "Attribute VB_Name = \"Module1\"",
     "line 1: not Attribute VB_Name"},
    {"header_function_the_module_lacks", true, "cpDisableCAN(uint8_t channel)", 0,
     "cpDisableCAN(uint8_t channel);\nBRENLO_API uint32_t BRENLO_CALL cpEnableCAN(uint8_t channel)",
     "cpEnableCAN (VBA7): not declared"},
    {"header_type_without_VB_counterpart", true, "uint8_t* length", 0, "uint16_t* length",
     "Brenlo.h: cpGetCANMsg argument 3 'uint16_t* length' has no VB counterpart"},
};

// The generator turns each fault into the test's name, so a failing case can be picked out and run
// by its fault.
INSTANTIATE_TEST_SUITE_P(WrongDeclarations, BasModuleFault, testing::ValuesIn(wrongDeclarations),
                         [](const testing::TestParamInfo<WrongDeclaration>& info) { return info.param.fault; });

}  // namespace
