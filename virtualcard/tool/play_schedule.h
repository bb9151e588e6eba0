// A candump log as the card's schedule of a play: what tlvctl play feeds, pass by pass.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "candump_log.h"
#include "control_protocol.h"

namespace tlv {

// One pass of the log as schedule records: each frame's end counted from the first frame's, never
// running backwards (a time earlier than the line before counts as no gap); all 0 with
// ignoreTimes. A frame of an interface in `origins` goes out as that device's own.
std::vector<PlaybackFrameRecord> playSchedule(const std::vector<LoggedFrame>& log, bool ignoreTimes,
                                              const std::map<std::string, std::uint8_t>& origins);

}  // namespace tlv
