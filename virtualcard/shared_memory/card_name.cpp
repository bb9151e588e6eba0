#include "card_name.h"

#include <cstring>

namespace brenlo::sim {

namespace {

bool nameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

}  // namespace

bool chooseCard(const char* value, unsigned uid, CardChoice& choice, std::string& error) {
    choice = CardChoice{};
    if (value != nullptr && std::strcmp(value, kPrivateCard) == 0) {
        choice.isPrivate = true;
        choice.name = kPrivateCard;
        return true;
    }
    const std::string name = value == nullptr ? kDefaultCardName : value;
    // The name becomes one entry of the shared memory folder: nothing that could leave it.
    bool valid = !name.empty() && name.size() <= kMaxCardNameLength && name[0] != '.' &&
                 name.find("..") == std::string::npos;
    for (const char c : name) valid = valid && nameCharacter(c);
    if (!valid) {
        error = std::string(kCardVariable) + "=\"" + name.substr(0, 2 * kMaxCardNameLength) +
                "\" is not a card name: use 1 to " + std::to_string(kMaxCardNameLength) +
                " of the characters A-Z a-z 0-9 . _ - (no \"..\", no leading \".\"), or \"" +
                kPrivateCard + "\" for a card of this process alone";
        return false;
    }
    choice.name = name;
    choice.objectName = "/brenlo-card-" + std::to_string(uid) + "-" + name;
    return true;
}

}  // namespace brenlo::sim
