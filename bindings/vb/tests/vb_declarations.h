// Checks a Visual Basic declaration module against the C header it declares: every function of the
// header, in both branches of "#If VBA7" (PtrSafe for VBA7, plain for VB6 and older VBA), with the
// same arguments in the same order, each passed and sized as the C prototype takes it.
#pragma once

#include <string>
#include <vector>

// Texts of the two files as read (the module with its CRLF line ends). Returns one line per
// problem, empty when the module matches the header.
std::vector<std::string> moduleProblems(const std::string& headerText, const std::string& moduleText);

// The functions the header declares with BRENLO_API, in the order it declares them.
std::vector<std::string> headerFunctionNames(const std::string& headerText);
