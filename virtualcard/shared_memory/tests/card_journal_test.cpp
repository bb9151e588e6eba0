// A holder of a shared card's lock killed at each step of an operation's protocol, for every kind
// of operation that changes the card: the next holder finds the card as it was before the
// operation or after it, never between, and a table of invariants holds. The holder is a child
// made by fork(), which shares the card's memory and its robust lock with the test.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "card_journal.h"
#include "card_name.h"
#include "card_segment.h"
#include "control_protocol.h"
#include "protocol.h"
#include "process_liveness.h"
#include "simulated_card_access.h"

namespace brenlo::sim {
namespace {

using tlv::controlCode;
using tlv::ControlRequest;

JournalStep dieAt;

// Killed at the step; after the live state changed, it is overwritten halfway as well, as a
// holder that died in the middle of writing it would leave it.
void dieAtStep(JournalStep step, void* model, std::size_t modelBytes) {
    if (step != dieAt) return;
    if (step == JournalStep::applied || step == JournalStep::replaying) std::memset(model, 0xA5, modelBytes / 2);
    kill(getpid(), SIGKILL);
}

struct Request {
    Operation op;
    std::vector<std::uint8_t> input;
};

template <typename Record>
std::vector<std::uint8_t> bytesOf(const Record& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    return std::vector<std::uint8_t>(bytes, bytes + sizeof record);
}

// A request through the model's handle numbered `handle`.
Request device(std::uint32_t handle, std::uint32_t code, std::vector<std::uint8_t> input, std::uint32_t outSize = 0) {
    Request request{};
    request.op.kind = OperationKind::deviceRequest;
    request.op.handle = handle;
    request.op.code = code;
    request.op.inSize = static_cast<std::uint32_t>(input.size());
    request.op.outSize = outSize;
    request.input = std::move(input);
    return request;
}

Request control(ControlRequest which, std::vector<std::uint8_t> input = {}, std::uint32_t outSize = 0) {
    Request request{};
    request.op.kind = OperationKind::controlRequest;
    request.op.code = controlCode(which);
    request.op.inSize = static_cast<std::uint32_t>(input.size());
    request.op.outSize = outSize;
    request.input = std::move(input);
    return request;
}

// A handle of process opened on device `number` (its number the lowest free), or dropOpener's entry.
Request handle(OperationKind kind, unsigned number, Process process) {
    Request request{};
    request.op.kind = kind;
    request.op.device = number;
    request.op.handle = TLV_CARD_NO_HANDLE;
    request.op.process = process;
    return request;
}

// The model's handle numbered `number` of process closed.
Request closing(std::uint32_t number, Process process) {
    Request request{};
    request.op.kind = OperationKind::closed;
    request.op.handle = number;
    request.op.process = process;
    return request;
}

std::vector<std::uint8_t> busParam(unsigned channel, std::uint8_t timing0, std::uint8_t timing1) {
    BusParamRecord record{};
    record.cardChannel = static_cast<std::uint8_t>(channel);
    record.mask1.bytes[0] = record.mask1.bytes[1] = record.mask2.bytes[0] = record.mask2.bytes[1] = 0xFF;
    record.timing0 = timing0;
    record.timing1 = timing1;
    return bytesOf(record);
}

std::vector<std::uint8_t> message(unsigned channel, std::uint32_t identifier) {
    CanMsgRecord record{};
    record.cardChannel = static_cast<std::uint8_t>(channel);
    record.length = 2;
    record.data[0] = 0x12, record.data[1] = 0x34;
    record.identifier = identifier;
    return bytesOf(record);
}

// A process that has ended: its entries are dropped.
constexpr Process kEnded{0x7FFFFFF0, 1};

struct Kind {
    const char* what;
    std::function<Request()> make;
};

struct Step {
    JournalStep step;
    const char* what;
    bool done;  // the operation counts as done
};
const Step kSteps[] = {
    {JournalStep::entryWritten, "journalled, not begun", false},
    {JournalStep::applied, "halfway through", false},
    {JournalStep::committed, "done, not settled", true},
};

class CardJournal : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(chooseCard(("journal-" + std::to_string(getpid())).c_str(), geteuid(), choice_, error)) << error;
        card_ = Card::attach(choice_, error);
        ASSERT_NE(card_, nullptr) << error;
        const int fd = shm_open(choice_.objectName.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        header_ = static_cast<SegmentHeader*>(mmap(nullptr, segmentBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        close(fd);
        ASSERT_NE(header_, MAP_FAILED);
        now_ = cardMicros();
        self_ = thisProcess();
    }
    void TearDown() override {
        setJournalHook(nullptr);
        delete card_;
        if (header_ != MAP_FAILED) munmap(header_, segmentBytes());
        shm_unlink(choice_.objectName.c_str());
    }

    // Applied by the test itself, at the card's time now_ (which only moves forward).
    Outcome apply(Request request) {
        request.op.nowMicros = now_;
        Outcome outcome;
        std::vector<std::uint8_t> answer(request.op.outSize);
        EXPECT_TRUE(card_->run([&](Card& held) {
            outcome = held.apply(request.op, request.input.empty() ? nullptr : request.input.data(),
                                 answer.empty() ? nullptr : answer.data());
        }));
        return outcome;
    }

    // Devices 0 and 1 on the bus with a handle each, a frame queued on 1, a dead process's handle
    // on 1 (on the bus too), and a second handle of 0 off the bus; the handles of a run before
    // closed first (a reset keeps handles open).
    void setUp() {
        for (std::uint32_t index = 0; index < kMaxOpeners; ++index) {
            const Opener entry = header_->openers.entries[index];
            if (entry.pid == self_.pid) apply(closing(entry.handle, self_));
            if (entry.pid == kEnded.pid) {
                Request drop = handle(OperationKind::dropOpener, index, {});
                apply(drop);
            }
        }
        apply(control(ControlRequest::resetToDefaults));
        for (unsigned n = 0; n < 2; ++n) {
            handles_[n] = apply(handle(OperationKind::opened, n, self_)).handle;
            ASSERT_NE(handles_[n], TLV_CARD_NO_HANDLE);
            ASSERT_TRUE(apply(device(handles_[n], IOCTL_CAN_SET_BUS_PARAM, busParam(n, 0x03, 0x1C))).succeeded);
        }
        ended_ = apply(handle(OperationKind::opened, 1, kEnded)).handle;
        ASSERT_NE(ended_, TLV_CARD_NO_HANDLE);
        ASSERT_TRUE(apply(device(ended_, IOCTL_CAN_SET_BUS_PARAM, busParam(1, 0x03, 0x1C))).succeeded);
        second_ = apply(handle(OperationKind::opened, 0, self_)).handle;
        ASSERT_NE(second_, TLV_CARD_NO_HANDLE);
        ASSERT_TRUE(apply(device(handles_[0], IOCTL_CAN_SEND_MSG, message(0, 0x123))).succeeded);
        now_ += 5000;
        Request advance{};
        advance.op.kind = OperationKind::advance;
        advance.op.stepMicros = 10000;
        apply(advance);
    }

    // Everything a client can read of the card and its table, read on a copy (at time 0, which
    // moves no card on), so that reading changes nothing; op (when given) applied to the copy
    // first, at now_.
    std::vector<std::uint8_t> fingerprint(const Request* op = nullptr) {
        std::vector<std::uint8_t> seen;
        EXPECT_TRUE(card_->run([&](Card& held) {
            auto memory = std::make_unique<std::uint8_t[]>(tlvCardSize() + tlvCardAlignment());
            void* aligned = memory.get() + (tlvCardAlignment() - reinterpret_cast<std::uintptr_t>(memory.get()) % tlvCardAlignment());
            std::memcpy(aligned, held.model(), tlvCardSize());
            auto openers = std::make_unique<OpenerTable>(header_->openers);
            const CardState copy{static_cast<TlvCard*>(aligned), openers.get()};
            if (op != nullptr) {
                Operation applied = op->op;
                applied.nowMicros = now_;
                std::vector<std::uint8_t> answer(applied.outSize + 1);
                execute(copy, applied, op->input.empty() ? nullptr : op->input.data(), answer.data());
            }
            const auto read = [&](ControlRequest which, std::vector<std::uint8_t> input, std::size_t outSize) {
                Operation reading{};
                reading.kind = OperationKind::controlRequest;
                reading.code = controlCode(which);
                reading.inSize = static_cast<std::uint32_t>(input.size());
                reading.outSize = static_cast<std::uint32_t>(outSize);
                std::vector<std::uint8_t> answer(outSize);
                const Outcome outcome = execute(copy, reading, input.data(), answer.data());
                EXPECT_TRUE(outcome.succeeded);
                seen.insert(seen.end(), answer.begin(), answer.end());
            };
            read(ControlRequest::cardState, {}, sizeof(tlv::CtlCardStateRecord));
            for (std::uint32_t n = 0; n < TLV_DEVICE_COUNT; ++n) {
                tlv::CtlValueRecord which{};
                which.value = n;
                read(ControlRequest::deviceState, bytesOf(which), sizeof(tlv::CtlDeviceStateRecord));
            }
            tlv::CtlLogQueryRecord since{};
            read(ControlRequest::readBusLog, bytesOf(since), sizeof(tlv::CtlBusLogRecord));
            read(ControlRequest::readRequestLog, bytesOf(since), sizeof(tlv::CtlRequestLogRecord));
            read(ControlRequest::handleStates, bytesOf(tlv::CtlValueRecord{}), sizeof(tlv::CtlHandleListRecord));
            const auto* table = reinterpret_cast<const std::uint8_t*>(openers.get());
            seen.insert(seen.end(), table, table + sizeof *openers);
        }));
        return seen;
    }

    // The table of what must hold whatever the holder before did.
    void expectInvariants() {
        ASSERT_TRUE(card_->run([&](Card& held) {
            EXPECT_EQ(tlvCardConsistent(held.model()), 1);
            EXPECT_EQ(header_->phase.load(), JournalPhase::settled);
            EXPECT_LE(header_->journalUsed.load(), kJournalBytes);
            std::uint32_t counted[TLV_DEVICE_COUNT] = {};
            std::vector<std::pair<std::uint32_t, unsigned>> heldTable;
            forEachHeld(header_->openers, TLV_DEVICE_COUNT, [&](unsigned n, std::uint32_t number) {
                ++counted[n];
                heldTable.emplace_back(number, n);
            });
            // Number by number, the model's open handles are the table's.
            tlv::CtlHandleListRecord list{};
            Operation listing{};
            listing.kind = OperationKind::controlRequest;
            listing.code = controlCode(ControlRequest::handleStates);
            listing.inSize = sizeof(tlv::CtlValueRecord);
            listing.outSize = sizeof list;
            listing.nowMicros = now_;
            const tlv::CtlValueRecord fromFirst{};
            EXPECT_TRUE(held.apply(listing, &fromFirst, &list).succeeded);
            std::vector<std::pair<std::uint32_t, unsigned>> open;
            for (std::uint32_t n = 0; n < list.count; ++n) open.emplace_back(list.entries[n].handle, list.entries[n].device);
            std::sort(heldTable.begin(), heldTable.end());
            EXPECT_EQ(open, heldTable) << "the model's handles are the table's, with their numbers";
            for (std::uint32_t n = 0; n < TLV_DEVICE_COUNT; ++n) {
                tlv::CtlValueRecord which{};
                which.value = n;
                tlv::CtlDeviceStateRecord state{};
                Operation reading{};
                reading.kind = OperationKind::controlRequest;
                reading.code = controlCode(ControlRequest::deviceState);
                reading.inSize = sizeof which;
                reading.outSize = sizeof state;
                reading.nowMicros = now_;
                // Read on the live card, through its journal: a read is an operation too.
                held.apply(reading, &which, &state);
                EXPECT_EQ(state.openHandles, counted[n]) << "TLVDEV_" << n << ": the model's handles are the table's";
                EXPECT_LE(state.queueDepth, tlv::kMaxQueueCapacity);
            }
        }));
    }

    // A child that applies the request and is killed at step; true when it died there.
    bool killedAt(JournalStep step, const Request& request) {
        const pid_t child = fork();
        if (child == 0) {
            dieAt = step;
            setJournalHook(dieAtStep);
            Request timed = request;
            timed.op.nowMicros = now_;
            std::vector<std::uint8_t> answer(timed.op.outSize + 1);
            card_->run([&](Card& held) { held.apply(timed.op, timed.input.empty() ? nullptr : timed.input.data(), answer.data()); });
            _exit(3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // A child that answers the request alone, in its device's lane, and is killed at step; true
    // when it died there.
    bool killedAloneAt(JournalStep step, const Request& request) {
        const pid_t child = fork();
        if (child == 0) {
            dieAt = step;
            setJournalHook(dieAtStep);
            _exit(answerAlone(request) == 1 ? 3 : 4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The request answered alone by the test, at now_: 1 or 0, or TLV_CARD_NOT_ALONE.
    int answerAlone(Request request) {
        request.op.nowMicros = now_;
        request.op.order = ++order_;
        std::vector<std::uint8_t> answer(request.op.outSize + 1);
        std::uint32_t returned = 0;
        return card_->requestAlone(request.op, request.input.empty() ? nullptr : request.input.data(), answer.data(),
                                   &returned);
    }

    // A holder of the kind's operation (alone: in its device's lane) killed at the step: the next
    // operation finds the card as before it or after it.
    void expectKilledAtStepLeavesBeforeOrAfter(const Kind& kind, const Step& step, bool alone) {
        SCOPED_TRACE(std::string(kind.what) + ", killed " + step.what);
        setUp();
        now_ += 3000;
        const Request request = kind.make();
        // An answer alone before it, so that its lane's journal holds an entry to keep.
        if (alone) {
            ASSERT_EQ(answerAlone(device(handles_[0], IOCTL_CAN_READ_STATUS, {0}, 1)), 1);
        }
        const std::vector<std::uint8_t> before = fingerprint(), after = fingerprint(&request);
        ASSERT_TRUE(before != after) << "the operation changes the card";
        const std::uint32_t interrupted = header_->interrupted;
        ASSERT_TRUE(alone ? killedAloneAt(step.step, request) : killedAt(step.step, request));
        EXPECT_TRUE(fingerprint() == (step.done ? after : before)) << (step.done ? "not done" : "not undone");
        EXPECT_EQ(header_->interrupted, interrupted + (step.step == JournalStep::entryWritten ? 0 : 1));
        EXPECT_EQ(header_->recoveries, 0u) << "nothing rebuilt";
        expectInvariants();
        if (alone) {
            EXPECT_EQ(answerAlone(request), 1) << "the lane is free again";
        }
    }

    std::uint64_t order_ = 0;
    std::uint32_t handles_[2] = {};  // this process's on devices 0 and 1
    std::uint32_t second_ = 0;        // this process's second on device 0, off the bus
    std::uint32_t ended_ = 0;         // the ended process's on device 1
    CardChoice choice_;
    Card* card_ = nullptr;
    SegmentHeader* header_ = static_cast<SegmentHeader*>(MAP_FAILED);
    std::uint64_t now_ = 0;
    Process self_{};
};

TEST_F(CardJournal, AHolderKilledAtAnyStepLeavesTheCardAsBeforeOrAfterItsOperation) {
    tlv::CtlValueRecord queue100{};
    queue100.value = 100;
    tlv::CtlGeneratorRecord generator{};
    generator.timing0 = 0x03, generator.timing1 = 0x1C, generator.length = 4, generator.identifier = 0x300;
    generator.gapMicros = 1000;
    tlv::CtlPlaybackChunkRecord chunk{};
    chunk.flags = tlv::kPlaybackStart;
    chunk.timing0 = 0x03, chunk.timing1 = 0x1C, chunk.count = 2;
    chunk.frames[0].identifier = 0x400, chunk.frames[1].identifier = 0x401;
    chunk.frames[1].endMicros = 2000;
    chunk.frames[0].origin = chunk.frames[1].origin = tlv::kOriginPlayback;
    tlv::CtlClockMoveRecord move{};
    move.micros = 1000000;
    const LedRecord led{0, 7, 0};
    const Kind kinds[] = {
        {"set bus parameters", [this] { return device(handles_[0], IOCTL_CAN_SET_BUS_PARAM, busParam(0, 0x01, 0x1C)); }},
        {"join the bus through a second handle", [this] { return device(second_, IOCTL_CAN_SET_BUS_PARAM, busParam(0, 0x03, 0x1C)); }},
        {"send", [this] { return device(handles_[0], IOCTL_CAN_SEND_MSG, message(0, 0x321)); }},
        {"take a queued frame", [this] { return device(handles_[1], IOCTL_CAN_GET_MSG, {1}, sizeof(CanMsgRecord)); }},
        {"empty the queue", [this] { return device(handles_[1], IOCTL_CAN_RESET_QUEUE, {1}); }},
        {"reset the counters", [this] { return device(handles_[1], IOCTL_CAN_RESET_ERROR_COUNTERS, {1}); }},
        {"blink", [&] { return device(handles_[0], IOCTL_CAN_BLINK_COMMS_LED, bytesOf(led)); }},
        {"leave the bus", [this] { return device(handles_[1], IOCTL_CAN_DISABLE, {1}); }},
        {"queue size", [&] { return control(ControlRequest::setQueueCapacity, bytesOf(queue100)); }},
        {"start a generator", [&] { return control(ControlRequest::startGenerator, bytesOf(generator)); }},
        {"feed a play", [&] { return control(ControlRequest::feedPlayback, bytesOf(chunk), sizeof(tlv::CtlPlaybackStateRecord)); }},
        {"move the clock", [&] { return control(ControlRequest::moveClock, bytesOf(move), sizeof(tlv::CtlClockRecord)); }},
        {"reset the card", [] { return control(ControlRequest::resetToDefaults); }},
        {"open a handle", [this] { return handle(OperationKind::opened, 0, self_); }},
        {"close a handle", [this] { return closing(handles_[1], self_); }},
        {"close a handle below another", [this] { return closing(handles_[0], self_); }},
        {"drop an ended process", [this] {
             Request drop = handle(OperationKind::dropOpener, 0, {});
             for (std::uint32_t n = 0; n < kMaxOpeners; ++n)
                 if (header_->openers.entries[n].pid == kEnded.pid) drop.op.device = n;
             return drop;
         }},
        {"the card's clock", [] {
             Request advance{};
             advance.op.kind = OperationKind::advance;
             advance.op.stepMicros = 10000;
             return advance;
         }},
    };
    for (const Kind& kind : kinds)
        for (const Step& step : kSteps) expectKilledAtStepLeavesBeforeOrAfter(kind, step, false);
}

// The same for requests answered alone in a device's lane: the next operation of the card finds
// the card as before the request or after it, as the whole card would have answered it.
TEST_F(CardJournal, AHolderOfALaneKilledAtAnyStepLeavesTheCardAsBeforeOrAfterItsRequest) {
    const LedRecord led{0, 7, 0};
    const Kind kinds[] = {
        {"take a queued frame", [this] { return device(handles_[1], IOCTL_CAN_GET_MSG, {1}, sizeof(CanMsgRecord)); }},
        {"empty the queue", [this] { return device(handles_[1], IOCTL_CAN_RESET_QUEUE, {1}); }},
        {"reset the counters", [this] { return device(handles_[1], IOCTL_CAN_RESET_ERROR_COUNTERS, {1}); }},
        {"blink", [&] { return device(handles_[0], IOCTL_CAN_BLINK_COMMS_LED, bytesOf(led)); }},
    };
    for (const Kind& kind : kinds)
        for (const Step& step : kSteps) expectKilledAtStepLeavesBeforeOrAfter(kind, step, true);
}

// Lanes' entries between the card's are made again in their place: a frame taken alone before a
// send and one after it leave another card, and another request log, than both before or after.
TEST_F(CardJournal, ALanesEntriesAreMadeAgainInTheirPlaceAmongTheCardsOperations) {
    setUp();
    Request advance{};
    advance.op.kind = OperationKind::advance;
    advance.op.stepMicros = 10000;
    now_ += 1000;
    const Request take = device(handles_[1], IOCTL_CAN_GET_MSG, {1}, sizeof(CanMsgRecord));
    ASSERT_EQ(answerAlone(take), 1);
    ASSERT_TRUE(apply(device(handles_[0], IOCTL_CAN_SEND_MSG, message(0, 0x456))).succeeded);
    now_ += 5000;
    apply(advance);
    ASSERT_EQ(answerAlone(take), 1);
    ASSERT_EQ(answerAlone(take), 1);  // an empty queue now
    ASSERT_GT(header_->lanes[1].used.load(), 0u);
    const std::vector<std::uint8_t> before = fingerprint();
    std::memset(reinterpret_cast<std::uint8_t*>(header_) + modelOffset(), 0xA5, 4096);
    apply(advance);
    EXPECT_TRUE(fingerprint() == before) << "made again from the checkpoint and the journals";
    EXPECT_EQ(header_->restorations, 1u);
    EXPECT_EQ(header_->recoveries, 0u);
}

// A death while the card is made whole again, and one in the middle of a checkpoint's copy: the
// next holder starts again and finds the card as before.
TEST_F(CardJournal, AHolderKilledWhileRepairingOrCopyingLeavesTheCardAsBefore) {
    setUp();
    now_ += 3000;
    const Request send = device(handles_[0], IOCTL_CAN_SEND_MSG, message(0, 0x321));
    const std::vector<std::uint8_t> before = fingerprint();
    ASSERT_TRUE(killedAt(JournalStep::applied, send));
    ASSERT_TRUE(killedAt(JournalStep::replaying, device(handles_[1], IOCTL_CAN_RESET_QUEUE, {1})));
    EXPECT_TRUE(fingerprint() == before);
    expectInvariants();

    // Filled to its last entry, the journal is emptied by a checkpoint before the next operation.
    Request advance{};
    advance.op.kind = OperationKind::advance;
    advance.op.stepMicros = 10000;
    while (kJournalBytes - header_->journalUsed.load() >= sizeof(Operation)) apply(advance);
    const std::vector<std::uint8_t> full = fingerprint();
    ASSERT_TRUE(killedAt(JournalStep::checkpointing, send));
    EXPECT_TRUE(fingerprint() == full);
    EXPECT_LT(header_->journalUsed.load(), kJournalBytes / 2) << "the checkpoint was taken again";
    expectInvariants();
    EXPECT_TRUE(apply(send).succeeded);
}

// Bytes over the live state: made again from the checkpoint and the journal, nothing lost; over
// both, rebuilt with each device's settings and counters, the queued frames counted as lost.
TEST_F(CardJournal, ADamagedStateIsMadeAgainOrRebuiltWithTheDevicesSettings) {
    setUp();
    const std::vector<std::uint8_t> before = fingerprint();
    auto* live = reinterpret_cast<std::uint8_t*>(header_) + modelOffset();
    Request advance{};
    advance.op.kind = OperationKind::advance;
    std::memset(live, 0xA5, 4096);
    apply(advance);
    EXPECT_TRUE(fingerprint() == before) << "made again from the journal";
    EXPECT_EQ(header_->restorations, 1u);
    EXPECT_EQ(header_->recoveries, 0u);

    tlv::CtlValueRecord which{};
    which.value = 1;
    tlv::CtlDeviceStateRecord was{}, is{};
    const auto state = [&](tlv::CtlDeviceStateRecord& into) {
        Request read = control(ControlRequest::deviceState, bytesOf(which), sizeof into);
        read.op.nowMicros = now_;
        card_->run([&](Card& held) { held.apply(read.op, read.input.data(), &into); });
    };
    const auto handleStates = [&] {
        tlv::CtlHandleListRecord list{};
        Request read = control(ControlRequest::handleStates, bytesOf(tlv::CtlValueRecord{}), sizeof list);
        read.op.nowMicros = now_;
        card_->run([&](Card& held) { held.apply(read.op, read.input.data(), &list); });
        return list;
    };
    const auto stateOf = [](const tlv::CtlHandleListRecord& list, std::uint32_t number) {
        for (std::uint32_t n = 0; n < list.count; ++n)
            if (list.entries[n].handle == number) return list.entries[n];
        ADD_FAILURE() << "handle " << number << " not open";
        return tlv::CtlHandleStateRecord{};
    };
    // A number left free below the others, and the second handle of 0 on the bus: a salvage that
    // numbered the handles anew would show.
    ASSERT_TRUE(apply(closing(handles_[0], self_)).succeeded);
    ASSERT_TRUE(apply(device(second_, IOCTL_CAN_SET_BUS_PARAM, busParam(0, 0x03, 0x1C))).succeeded);
    state(was);
    const tlv::CtlHandleListRecord handlesWere = handleStates();
    ASSERT_EQ(was.queueDepth, 1u);
    // The configuration at the card's start overwritten in both: the devices and handles after it
    // are whole, and kept.
    std::memset(live, 0xA5, 16);
    std::memset(reinterpret_cast<std::uint8_t*>(header_) + checkpointModelOffset(), 0xA5, 16);
    state(is);
    EXPECT_EQ(header_->recoveries, 1u);
    EXPECT_EQ(is.onBus, 1);
    EXPECT_EQ(is.timing0, 0x03);
    EXPECT_EQ(is.timing1, 0x1C);
    EXPECT_EQ(is.queueDepth, 0u);
    EXPECT_EQ(is.overruns, was.overruns + 1) << "the queued frame is counted lost";
    EXPECT_EQ(is.framesReceived, was.framesReceived);
    EXPECT_EQ(is.openHandles, 1u) << "the live process's handle is kept, the ended one's closed";
    // Each live handle under its number, with its own filter and counters, its lost frame its overrun.
    const tlv::CtlHandleListRecord handlesAre = handleStates();
    EXPECT_EQ(handlesAre.count, 2u);
    for (const std::uint32_t number : {handles_[1], second_}) {
        SCOPED_TRACE("handle " + std::to_string(number));
        const tlv::CtlHandleStateRecord wasHandle = stateOf(handlesWere, number), isHandle = stateOf(handlesAre, number);
        EXPECT_EQ(isHandle.device, wasHandle.device);
        EXPECT_EQ(isHandle.onBus, wasHandle.onBus);
        EXPECT_EQ(isHandle.mask1, wasHandle.mask1);
        EXPECT_EQ(isHandle.queueDepth, 0u);
        EXPECT_EQ(isHandle.overruns, wasHandle.overruns + wasHandle.queueDepth);
        EXPECT_EQ(isHandle.framesReceived, wasHandle.framesReceived);
    }
    EXPECT_EQ(stateOf(handlesWere, handles_[1]).queueDepth, 1u);
    tlv::CtlCardStateRecord card{};
    Request read = control(ControlRequest::cardState, {}, sizeof card);
    read.op.nowMicros = now_;
    card_->run([&](Card& held) { held.apply(read.op, nullptr, &card); });
    EXPECT_EQ(card.recoveries, 1u) << "the status says so";
    EXPECT_NE(card.lastRecoveryMicros, 0u);
    expectInvariants();
}

}  // namespace
}  // namespace brenlo::sim
