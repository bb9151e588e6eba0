#include "process_liveness.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brenlo::sim {

namespace {

struct StatFields {
    char state = 0;
    std::uint64_t startTime = 0;
};

// Fields 3 (state) and 22 (starttime) of /proc/PID/stat. The command name (field 2) is in
// parentheses and may hold spaces and parentheses itself: the fields after it follow the last ')'.
bool readStat(std::int32_t pid, StatFields& fields) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    char text[1024];
    const ssize_t size = read(file, text, sizeof text - 1);
    close(file);
    if (size <= 0) return false;
    text[size] = '\0';
    const char* rest = std::strrchr(text, ')');
    if (rest == nullptr || rest[1] != ' ') return false;
    rest += 2;
    fields.state = *rest;
    // From field 3 on, 19 more spaces lead to field 22.
    for (int field = 3; field < 22; ++field) {
        rest = std::strchr(rest, ' ');
        if (rest == nullptr) return false;
        ++rest;
    }
    fields.startTime = std::strtoull(rest, nullptr, 10);
    return true;
}

}  // namespace

// Read each time rather than kept: a child made by fork() is another process.
Process thisProcess() {
    StatFields fields;
    const std::int32_t pid = getpid();
    return Process{pid, readStat(pid, fields) ? fields.startTime : 0};
}

bool processAlive(const Process& process) {
    StatFields fields;
    return readStat(process.pid, fields) && fields.startTime == process.startTime && fields.state != 'Z' &&
           fields.state != 'X';
}

}  // namespace brenlo::sim
