// The texts canpanel shows and the two conversions behind them, free of any window code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace panel_texts {

inline constexpr const char* kWindowTitle = "Tolvane VB DLL Demo";
// The program's application title, carried by the message boxes that have no title of their own.
inline constexpr const char* kAppTitle = "canpanel";

inline constexpr const char* kDllMissingText = "Please copy the BRENLO.DLL into Windows directory.";
inline constexpr const char* kDllMissingTitle = "DLL Missing";
inline constexpr const char* kSelectPrompt = "Enter Channel number:";
inline constexpr const char* kSelectTitle = "Select Channel";
inline constexpr const char* kBadChannelText =
    "The channel number must be a whole number from 0 to 255.";

// "Ident = 1920 Size = 3 Msg = 10 60 11 0 0 0 0 0 ": all eight bytes whatever the length.
std::string messageDisplay(std::int32_t identifier, std::uint8_t length, const std::uint8_t data[8]);

// The decimal text plus amount, exact at any size. Leading blanks are skipped and the count is read
// from the digits that follow; text without digits counts as 0.
std::string addToDecimal(const std::string& text, std::uint64_t amount);

// A reply of the channel input box: decimal digits with blanks around them allowed, 0 to 255.
std::optional<std::uint8_t> parseChannelReply(const std::string& reply);

}  // namespace panel_texts
