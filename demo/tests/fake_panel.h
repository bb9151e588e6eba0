// A fake library and a fake view that write one shared log, so that a test sees the library calls
// and the window changes of a handler in the order they happened.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "channel_library.h"
#include "panel_view.h"

using EventLog = std::vector<std::string>;

struct FakeMessage {
    std::int32_t identifier;
    std::uint8_t length;
    std::uint8_t data[8];
};

class FakeLibrary : public ChannelLibrary {
public:
    explicit FakeLibrary(EventLog& log) : log_(log) {}

    std::optional<std::int32_t> connectCount = 0;  // nullopt: the call cannot be made
    std::int32_t sendResult = 1;
    std::deque<FakeMessage> queue;
    bool endlessQueue = false;  // every fetch delivers the message below
    FakeMessage endlessMessage{1, 1, {1}};
    // The n-th counter read (from 1) reports busErrors 100 + n and overruns 200 + n.
    int counterReads = 0;
    // The 11 bytes behind the data pointer of the last send.
    std::vector<std::uint8_t> lastSendBuffer;

    bool cpConnectDriver(std::int32_t& count) override;
    std::int32_t cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                              std::int32_t identifier) override;
    std::int32_t cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                             std::int32_t* identifier) override;
    std::int32_t cpResetErrorCounters(std::uint8_t channel) override;
    std::int32_t cpResetMsgQue(std::uint8_t channel) override;
    std::int32_t cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                               std::int32_t code1, std::int32_t mask1, std::int32_t code2,
                               std::int32_t mask2) override;
    std::uint8_t cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) override;
    std::uint8_t cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) override;
    std::int32_t cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors, std::int32_t* reserved,
                                    std::int32_t* overruns) override;
    std::int32_t cpDisableCAN(std::uint8_t channel) override;

private:
    EventLog& log_;
};

class FakeView : public PanelView {
public:
    explicit FakeView(EventLog& log);

    std::deque<std::string> replies;  // answers of the input box, in order; "" is Cancel
    std::map<PanelLabel, std::string> texts;

    void setLabelText(PanelLabel label, const std::string& text) override;
    std::string labelText(PanelLabel label) const override;
    void showMessage(const std::string& text, const std::string& title, MessageIcon icon) override;
    std::string inputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultReply) override;
    void endProgram() override;

private:
    EventLog& log_;
};
