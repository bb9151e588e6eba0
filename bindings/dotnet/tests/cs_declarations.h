// Checks the P/Invoke declarations of Brenlo.cs against Brenlo.h: every function of the header
// declared once, from the library "Brenlo" with the stdcall convention, with the same result and the
// same arguments in the same order, each marshalled as the C prototype takes it.
#pragma once

#include <string>
#include <vector>

// One line per problem; empty when the declarations match the header.
std::vector<std::string> declarationProblems(const std::string& headerText, const std::string& csharpText);
