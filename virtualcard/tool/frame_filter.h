// candump's identifier filters: "ID:MASK" passes a frame when identifier & MASK == ID & MASK,
// "ID~MASK" when it does not; several, separated by commas, pass a frame any one of them passes
// ("123:7FF,400~700"). ID and MASK are hex. No filters: every frame passes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tlv {

struct FrameFilter {
    std::uint32_t identifier;
    std::uint32_t mask;
    bool inverse;
};

// False with the reason in error when text is not a list of filters.
bool parseFrameFilters(const std::string& text, std::vector<FrameFilter>& filters, std::string& error);

bool passesFilters(const std::vector<FrameFilter>& filters, std::uint32_t identifier);

}  // namespace tlv
