// The card's side of the server, through the library's exports and the native reader only: the
// channels cpConnectDriver opened, a reader per channel whose batches a thread hands to the loop,
// and a sender thread per channel with a bounded queue in front of cpSendCANMsg (which may retry
// a refused send for 750 ms, so the loop never calls it). Each thread wakes the loop when it has
// something for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "brenlo_reader.h"
#include "net.h"
#include "options.h"
#include "reader_os.h"
#include "server.h"

namespace tlvcand::os {

constexpr unsigned kSendQueueFrames = 64;
constexpr unsigned kReaderBatch = 256;

Now clockNow();

class CardLink : public CardPort {
public:
    using LogLine = Server::LogLine;
    CardLink(Waker& waker, LogLine log);
    ~CardLink() override;
    CardLink(const CardLink&) = delete;
    CardLink& operator=(const CardLink&) = delete;

    // Opens the card, sets the bit rates asked for, starts the threads; channels are those open.
    bool open(const std::vector<BitRateSetting>& bitRates, std::vector<std::uint8_t>& channels, std::string& error);
    void close();

    bool submit(std::uint8_t channel, const CanFrame& frame, SessionId sender) override;
    // Hands the server what the threads brought since the last call (loop thread).
    void deliver(Server& server);

private:
    struct Send {
        CanFrame frame;
        SessionId sender = 0;
        bool sent = false;
    };
    struct Channel {
        CardLink* link = nullptr;
        std::uint8_t number = 0;
        BrenloReader* reader = nullptr;
        brenlo::reader::os::Lock lock;
        brenlo::reader::os::Thread pump, sender;
        // Under lock:
        BrenloReaderEntry batch[kReaderBatch];
        std::int32_t batchSize = 0;  // > 0: a batch waits for the loop
        Send queue[kSendQueueFrames];
        unsigned queueStart = 0, queued = 0;
        std::vector<Send> done;
        bool stopping = false;
    };
    static void pumpBody(void* channel);
    static void senderBody(void* channel);
    void deliverEntries(Server& server, Channel& channel, const BrenloReaderEntry* entries, std::int32_t count);

    Waker& waker_;
    LogLine log_;
    std::vector<Channel*> channels_;
    Channel* byNumber_[kChannelCount] = {};
};

}  // namespace tlvcand::os
