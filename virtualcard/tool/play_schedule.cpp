/*
 * Builds one record per logged frame, carrying a running end time along. An empty log gives an
 * empty schedule, since front() is read only inside the loop.
 */
#include "play_schedule.h"

namespace tlv {

std::vector<PlaybackFrameRecord> playSchedule(const std::vector<LoggedFrame>& log, bool ignoreTimes,
                                              const std::map<std::string, std::uint8_t>& origins) {
    std::vector<PlaybackFrameRecord> records;
    std::uint64_t end = 0;
    for (const LoggedFrame& frame : log) {
        PlaybackFrameRecord record{};
        // Adding avoids unsigned wrap for times before the first. Times 100, 150, 120, 200 give
        // ends 0, 50, 50, 100.
        if (!ignoreTimes && frame.micros > log.front().micros + end) end = frame.micros - log.front().micros;
        record.endMicros = end;
        record.identifier = frame.identifier;
        record.length = frame.length;
        for (unsigned i = 0; i < 8; ++i) record.data[i] = frame.data[i];
        const auto mapped = origins.find(frame.interface);
        record.origin = mapped == origins.end() ? kOriginPlayback : mapped->second;
        records.push_back(record);
    }
    return records;
}

}  // namespace tlv
