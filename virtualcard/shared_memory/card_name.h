// Which simulated card a process reaches. One card per user on the machine by default, in shared
// memory, so that every program of the user meets on one bus; BRENLO_CARD names another one
// (tests use their own), and BRENLO_CARD=private keeps a card in the process alone.
#pragma once

#include <string>

namespace brenlo::sim {

constexpr char kCardVariable[] = "BRENLO_CARD";
constexpr char kPrivateCard[] = "private";
constexpr char kDefaultCardName[] = "default";
// A name is 1 to this many of A-Z a-z 0-9 . _ -, never "..", never starting with '.'.
constexpr std::size_t kMaxCardNameLength = 32;

struct CardChoice {
    bool isPrivate = false;
    std::string name;        // as given, or "default"
    std::string objectName;  // the shared memory object, "/brenlo-card-UID-NAME"; empty when private
    std::string path() const { return "/dev/shm" + objectName; }
};

// The card that the variable's value (nullptr when unset) chooses for the user uid; false with the
// reason in error when the value is not a card name.
bool chooseCard(const char* value, unsigned uid, CardChoice& choice, std::string& error);

}  // namespace brenlo::sim
