// The command line of tlvctl as a queue of words, and the two ways a command ends early.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tlv {

struct UsageError {  // bad arguments: exit status 2
    std::string message;
};

struct Failure {  // the card refused or could not be reached: exit status 1
    std::string message;
};

// Every read reports what it wanted when it fails.
class Args {
public:
    explicit Args(const std::vector<std::string>& words) : words_(words) {}
    bool done() const { return next_ == words_.size(); }
    // Takes the next word if it is `word`: for keywords and options that may stand there.
    bool take(const std::string& word) {
        if (done() || words_[next_] != word) return false;
        ++next_;
        return true;
    }
    std::string word(const char* what);
    std::uint64_t number(const char* what, std::uint64_t max = 0xFFFFFFFFu);
    std::uint64_t optionalNumber(const char* what, std::uint64_t otherwise);
    // A device number or TLVDEV_n; whether the card has it is the card's to say.
    std::uint32_t device();
    void end();

private:
    const std::vector<std::string>& words_;
    std::size_t next_ = 0;
};

// A command's words with its operands first, in their order, and its options after them, each
// with its value, in theirs: the commands read operands and then options, and a user may write
// them in any order, as getopt(3) takes them. `options` is getopt's option string ("s:fv": -s takes
// a value); a word that starts with '-' and is not "-" (standard input) is an option, known or not,
// so that the command names an unknown one. A value option at the end keeps no value, and the
// command reports it missing.
std::vector<std::string> operandsBeforeOptions(const std::vector<std::string>& words, const char* options);

}  // namespace tlv
