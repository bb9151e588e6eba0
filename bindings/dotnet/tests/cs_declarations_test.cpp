// Brenlo.cs against Brenlo.h: the real pair must match, and each kind of wrong declaration, made in a
// copy of the real file, must be reported.
#include "cs_declarations.h"

#include "declaration_test_text.h"

namespace {

const std::string& csharp() {
    static const std::string text = readTextFile(BRENLO_CSHARP);
    return text;
}

TEST(CsDeclarations, DeclareEveryFunctionOfTheHeaderAsItIsCalled) {
    const auto problems = declarationProblems(header(), csharp());
    EXPECT_TRUE(problems.empty()) << joinedLines(problems);
}

class CsDeclarationFault : public testing::TestWithParam<WrongDeclaration> {};

TEST_P(CsDeclarationFault, IsReported) { expectReported(GetParam(), declarationProblems, csharp()); }

const WrongDeclaration wrongDeclarations[] = {
    {"identifier_as_int", false, "byte length, uint identifier", "byte length, int identifier",
     "cpSendCANMsg: argument 4 is int identifier, Brenlo.h needs uint identifier"},
    {"length_by_value", false, "out byte length", "byte length",
     "cpGetCANMsg: argument 3 is byte length, Brenlo.h needs out byte length"},
    {"counter_by_ref", false, "out uint busErrors", "ref uint busErrors", "cpGetErrorCounters: argument 2 is ref uint"},
    {"received_data_without_Out", false, "[Out] byte[] data", "byte[] data",
     "cpGetCANMsg: argument 2 is byte[] data, Brenlo.h needs [Out] byte[] data"},
    {"swapped_filters", false, "uint code1, uint mask1", "uint mask1, uint code1",
     "cpSetBusParam: argument 4 is uint mask1, Brenlo.h needs uint code1"},
    {"argument_missing", false, "cpBlinkErrorLED(byte channel, byte blinkValue)", "cpBlinkErrorLED(byte channel)",
     "cpBlinkErrorLED: 1 arguments, Brenlo.h has 2"},
    {"LED_result_as_uint", false, "extern byte cpBlinkCommsLED", "extern uint cpBlinkCommsLED",
     "cpBlinkCommsLED: returns uint, Brenlo.h needs byte"},
    {"cdecl", false, "CallingConvention.StdCall)]\n        public static extern uint cpDisableCAN",
     "CallingConvention.Cdecl)]\n        public static extern uint cpDisableCAN", "cpDisableCAN: no CallingConvention.StdCall"},
    {"other_library", false, "const string Library = \"Brenlo\"", "const string Library = \"Brenlo32\"",
     "imported from \"Brenlo32\""},
    {"misspelt_name", false, "cpSetBusParamEx(", "cpSetBusParamEX(", "cpSetBusParamEx: not declared"},
    {"declared_twice", false, "public static extern uint cpResetMsgQue(byte channel);",
     "public static extern uint cpResetMsgQue(byte channel);\n[DllImport(Library, CallingConvention = "
     "CallingConvention.StdCall)] public static extern uint cpResetMsgQue(byte channel);",
     "cpResetMsgQue: declared more than once"},
    {"header_function_the_file_lacks", true, "cpDisableCAN(uint8_t channel)",
     "cpDisableCAN(uint8_t channel);\nBRENLO_API uint32_t BRENLO_CALL cpEnableCAN(uint8_t channel)",
     "cpEnableCAN: not declared"},
    {"header_type_without_counterpart", true, "uint8_t* length", "uint16_t* length",
     "cpGetCANMsg: argument 3 'uint16_t* length' has no C# counterpart"},
};

INSTANTIATE_TEST_SUITE_P(WrongDeclarations, CsDeclarationFault, testing::ValuesIn(wrongDeclarations), faultName);

}  // namespace
