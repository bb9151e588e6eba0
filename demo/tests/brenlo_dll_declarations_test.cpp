// BRENLO_DLL.h against Brenlo.h: the real pair must match, and each kind of wrong declaration, made
// in a copy of the real file, must be reported.
#include "brenlo_dll_declarations.h"

#include "declaration_test_text.h"

namespace {

// Handed to fileText, so this is where the real declarations are found, not their text.
const char* const kPanelDeclarations = BRENLO_PANEL_DECLARATIONS;

// On failure, the matcher prints the returned lines, so the test output names each declaration
// that differs.
TEST(PanelDeclarations, DeclareEveryFunctionOfTheHeaderAsTheModuleDoes) {
    EXPECT_THAT(panelDeclarationProblems(header(), fileText(kPanelDeclarations)), testing::IsEmpty());
}

class PanelDeclarationFault : public testing::TestWithParam<WrongDeclaration> {};

// The check function itself is passed along with the unaltered panel text; the case says what to
// change before it is run.
TEST_P(PanelDeclarationFault, IsReported) { expectReported(GetParam(), panelDeclarationProblems, fileText(kPanelDeclarations)); }

// Each case gives its name, whether the change is made in Brenlo.h (true) or in the panel file
// (false), the text to replace, its replacement and a line that must be reported. The text to
// replace has to match the real file exactly, line breaks and indentation included, so
// reformatting either file can mean editing this table. A change may cause more lines than the one
// listed: swapping code1 and mask1 makes arguments 4 and 5 both wrong. The cpEnableCAN case ends
// without a semicolon because the one already in the header closes it.
const WrongDeclaration wrongDeclarations[] = {
    {"identifier_16_bit", false, "std::uint8_t length,\n                          std::int32_t identifier",
     "std::uint8_t length,\n                          std::int16_t identifier",
     "cpSendCANMsg: argument 4 is int16_t identifier, Brenlo.h needs int32_t identifier"},
    {"length_by_value", false, "std::uint8_t* length", "std::uint8_t length",
     "cpGetCANMsg: argument 3 is uint8_t length, Brenlo.h needs uint8_t* length"},
    {"counter_as_byte", false, "std::int32_t* busErrors", "std::uint8_t* busErrors",
     "cpGetErrorCounters: argument 2 is uint8_t* busErrors, Brenlo.h needs int32_t* busErrors"},
    {"swapped_filters", false, "std::int32_t code1, std::int32_t mask1", "std::int32_t mask1, std::int32_t code1",
     "cpSetBusParam: argument 4 is int32_t mask1, Brenlo.h needs int32_t code1"},
    {"argument_missing", false, "cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue)",
     "cpBlinkErrorLED(std::uint8_t channel)", "cpBlinkErrorLED: 1 arguments, Brenlo.h has 2"},
    {"LED_result_as_long", false, "std::uint8_t cpBlinkCommsLED", "std::int32_t cpBlinkCommsLED",
     "cpBlinkCommsLED: returns int32_t, Brenlo.h needs uint8_t"},
    {"connect_without_report", false, "bool cpConnectDriver(std::int32_t& count)", "std::int32_t cpConnectDriver()",
     "cpConnectDriver: returns int32_t, Brenlo.h needs bool"},
    {"misspelt_name", false, "cpSetBusParamEx(", "cpSetBusParamEX(", "cpSetBusParamEx: not declared"},
    {"declared_twice", false, "std::int32_t cpDisableCAN(std::uint8_t channel);",
     "std::int32_t cpDisableCAN(std::uint8_t channel);\nstd::int32_t cpDisableCAN(std::uint8_t channel);",
     "cpDisableCAN: declared more than once"},
    {"header_function_the_file_lacks", true, "cpDisableCAN(uint8_t channel)",
     "cpDisableCAN(uint8_t channel);\nBRENLO_API uint32_t BRENLO_CALL cpEnableCAN(uint8_t channel)",
     "cpEnableCAN: not declared"},
    {"header_type_without_counterpart", true, "uint8_t* length", "uint16_t* length",
     "Brenlo.h: cpGetCANMsg argument 3 'uint16_t* length' has no counterpart in BRENLO_DLL.h"},
    {"header_argument_renamed", true, "uint8_t timing0, uint8_t timing1,\n                                              uint32_t code1",
     "uint8_t timing0, uint8_t timing1,\n                                              uint32_t filter1",
     "cpSetBusParam: argument 4 is int32_t code1, Brenlo.h needs int32_t filter1"},
};

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(WrongDeclarations, PanelDeclarationFault, testing::ValuesIn(wrongDeclarations), faultName);

}  // namespace
