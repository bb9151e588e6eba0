// Checks canpanel's declarations of Brenlo.dll (src/BRENLO_DLL.h) against Brenlo.h. They take the
// Visual Basic module's shape: every function of the header, once, with the same arguments in the
// same order and names, uint8_t as std::uint8_t and uint32_t as std::int32_t (VB's Byte and Long),
// a pointer as a pointer to the same width without const. cpConnectDriver alone reports whether
// the call could be made: bool cpConnectDriver(<its result>& count).
#pragma once

#include <string>
#include <vector>

// One line per problem; empty when the declarations match the header.
std::vector<std::string> panelDeclarationProblems(const std::string& headerText, const std::string& panelText);
