// Real processes for the cross-process tests: started with BRENLO_CARD set to the test's card,
// their output read through pipes, killed and collected by the test.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brenlo::sim::test {

struct Finished {
    int exitCode = -1;  // -1 when a signal ended it
    int signal = 0;     // the signal that ended it
    std::string out, err;
};

class Child {
public:
    Child(const std::vector<std::string>& argv, const std::string& card);
    ~Child();  // kills and collects it if the test did not
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line of its standard output, without the newline; "" when none came within 5 s.
    std::string readLine();
    // A line to its standard input, and the answer line it writes to that.
    void writeLine(const std::string& line);
    std::string ask(const std::string& line) {
        writeLine(line);
        return readLine();
    }
    void kill(int signal);
    // Waits for it to end (after at most `seconds` it is killed), with the rest of its output.
    Finished wait(unsigned seconds = 10);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string pending_;
    bool collected_ = false;
};

// Runs the program to its end (killed after `seconds`).
Finished run(const std::vector<std::string>& argv, const std::string& card, unsigned seconds = 10);

}  // namespace brenlo::sim::test
