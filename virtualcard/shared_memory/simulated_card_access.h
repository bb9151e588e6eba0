// The narrow seam to the simulated card: a card is reached only through run(), which holds the
// card's lock for the call and hands over the model and the card's clock, the machine's monotonic
// clock. Whatever drives the card (device requests, control requests, a thread that moves it on
// by itself) goes through here, so one lock guards it whichever process holds it.
#pragma once

#include <cstdint>
#include <string>

#include "card_engine.h"
#include "card_name.h"
#include "card_segment.h"

namespace brenlo::sim {

// The card's clock, in microseconds.
std::uint64_t cardMicros();

class Card {
public:
    // The card of the choice: a new private one, or the shared one, built with its defaults by
    // the first process that needs it. nullptr, with the reason in error, when it is refused.
    static Card* attach(const CardChoice& choice, std::string& error);

    const CardChoice& choice() const { return choice_; }

    // f(TlvCard*, nowMicros) under the card's lock; false when the lock cannot be had (the card
    // is then beyond repair, and error says so). A holder that died inside the lock left the card
    // half written: the next one rebuilds it with its defaults first.
    template <typename F>
    bool run(F&& f) {
        if (!lock()) return false;
        f(model(), cardMicros());
        unlock();
        return true;
    }

    // Under the lock (inside run): the table of who holds the devices, and the repair count.
    OpenerTable& openers() { return header_->openers; }
    // Closes, for the processes that have ended, the handles they held.
    void closeForEndedProcesses();

private:
    Card(const CardChoice& choice, SegmentHeader* header) : choice_(choice), header_(header) {}
    TlvCard* model();
    bool lock();
    void unlock();
    void rebuild();

    CardChoice choice_;
    SegmentHeader* header_;
};

// The card this process's environment (BRENLO_CARD) chooses, attached at first use and kept for
// the process's life; nullptr when there is none, and why in processCardError().
Card* processCard();
const std::string& processCardError();

// A control request of \\.\TLVCTL on the card, as the driver answers it; *returned is the bytes
// written (0 on failure).
bool controlRequest(Card& card, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                    std::uint32_t outSize, std::uint32_t* returned);

}  // namespace brenlo::sim
