// Brenlo.cs on the simulated library under Mono: the raw declarations and BrenloChannel against the
// card's model in this process, driven through its control entry with the records of \\.\TLVCTL.
// Prints one line per test and ends with "N passed, M failed"; the exit status is 1 when any failed.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;
using Brenlo;

static class Card
{
    [DllImport("Brenlo")]
    static extern uint tlvSimControlRequest(uint code, byte[] input, uint inSize, byte[] output, uint outSize,
                                            out uint returned);

    // The answer of a control request (codes and sizes: Protocol, written from the protocol headers).
    public static byte[] Request(uint code, byte[] record)
    {
        int[] sizes = Protocol.RecordSizes[code];
        if (record.Length != sizes[0])
            throw new Exception("a " + record.Length + "-byte record for 0x" + code.ToString("X") + ", which takes " + sizes[0]);
        var answer = new byte[sizes[1]];
        uint returned;
        if (tlvSimControlRequest(code, record, (uint)record.Length, answer, (uint)answer.Length, out returned) == 0)
            throw new Exception("control request 0x" + code.ToString("X") + " failed");
        Array.Resize(ref answer, (int)returned);
        return answer;
    }

    public static void Reset() { Request(Protocol.ResetToDefaults, new byte[0]); }

    // CtlEmptyGetMsgRecord: mode 1, GET_MSG of an empty queue fails.
    public static void FailEmptyGetMsg() { Request(Protocol.SetEmptyGetMsgAnswer, new byte[] { 1, 0, 0, 0 }); }

    public static void RefuseSends(byte device, uint count)
    {
        var record = new byte[8];
        record[0] = device;
        BitConverter.GetBytes(count).CopyTo(record, 4);
        Request(Protocol.RefuseSends, record);
    }

    public static void AddErrors(byte device, uint busErrors, uint overruns)
    {
        var record = new byte[12];
        record[0] = device;
        BitConverter.GetBytes(busErrors).CopyTo(record, 4);
        BitConverter.GetBytes(overruns).CopyTo(record, 8);
        Request(Protocol.AddErrors, record);
    }

    // CtlDeviceStateRecord: the bit rate in bit/s at offset 12.
    public static uint BitRate(byte device)
    {
        return BitConverter.ToUInt32(Request(Protocol.DeviceState, BitConverter.GetBytes((uint)device)), 12);
    }

    // CtlGeneratorRecord: frames with a little-endian frame counter as data, one every gapMicros.
    public static void StartGenerator(byte timing0, byte timing1, uint identifier, byte length, uint gapMicros, uint count)
    {
        var record = new byte[32];
        record[1] = timing0;
        record[2] = timing1;
        record[4] = 1;  // data: increment
        record[5] = length;
        BitConverter.GetBytes(identifier).CopyTo(record, 8);
        BitConverter.GetBytes(gapMicros).CopyTo(record, 20);
        BitConverter.GetBytes(count).CopyTo(record, 24);
        Request(Protocol.StartGenerator, record);
    }

    // CtlDeviceStateRecord: onBus at offset 1.
    public static bool OnBus(byte device)
    {
        return Request(Protocol.DeviceState, BitConverter.GetBytes((uint)device))[1] != 0;
    }

    // CtlDeviceStateRecord: code1, mask1, code2, mask2 as 16-bit words from offset 16.
    public static ushort[] FilterWords(byte device)
    {
        var state = Request(Protocol.DeviceState, BitConverter.GetBytes((uint)device));
        var words = new ushort[4];
        for (int i = 0; i < 4; i++) words[i] = BitConverter.ToUInt16(state, 16 + 2 * i);
        return words;
    }
}

static class Program
{
    static int passed, failed;

    static void Check(bool condition, string what)
    {
        if (!condition) throw new Exception(what);
    }

    // Polls until condition holds, for up to 10 s.
    static void WaitFor(Func<bool> condition, string what)
    {
        var waited = System.Diagnostics.Stopwatch.StartNew();
        while (!condition())
        {
            if (waited.Elapsed > TimeSpan.FromSeconds(10)) throw new Exception("not within 10 s: " + what);
            Thread.Sleep(10);
        }
    }

    static CanFrame ReceiveWithin1s(BrenloChannel channel)
    {
        CanFrame frame;
        if (channel.Receive(TimeSpan.FromSeconds(1), out frame)) return frame;
        throw new Exception("nothing arrived on channel " + channel.Number);
    }

    static List<CanFrame> ReceiveAll(BrenloChannel channel)
    {
        var frames = new List<CanFrame>();
        CanFrame frame;
        while (channel.Receive(TimeSpan.FromMilliseconds(300), out frame)) frames.Add(frame);
        return frames;
    }

    static void CheckCounted(List<CanFrame> frames, int count)
    {
        Check(frames.Count == count, frames.Count + " frames of " + count);
        for (int i = 0; i < count; i++)
            Check(BitConverter.ToUInt32(frames[i].Data, 0) == i, "frame " + i + " lost or out of order");
    }

    const byte Timing0For1M = BitTimings.Btr0For1M, Timing1For1M = BitTimings.Btr1For1M;

    static void APausedReaderLosesNothingOfASaturatedBus()
    {
        using (var channel = new BrenloChannel(1, Timing0For1M, Timing1For1M))
        {
            Card.StartGenerator(Timing0For1M, Timing1For1M, 0x321, 8, 0, 7000);
            Thread.Sleep(1000);  // 256 frames of this bus last 34 ms
            var frames = ReceiveAll(channel);
            CheckCounted(frames, 7000);
            Check(channel.Overruns == 0 && channel.HostOverruns == 0, "overruns " + channel.Overruns);
            var span = frames[6999].Timestamp - frames[0].Timestamp;
            Check(span.TotalSeconds > 0.85, "timestamps span " + span.TotalSeconds + " s, not the 0.94 s the frames took");
        }
    }

    static void ReceiveWaitsForAFrameOrItsTimeout()
    {
        using (var sender = new BrenloChannel(0))
        using (var receiver = new BrenloChannel(1))
        {
            CanFrame frame;
            var waited = System.Diagnostics.Stopwatch.StartNew();
            Check(!receiver.Receive(TimeSpan.FromMilliseconds(200), out frame), "a frame nobody sent");
            Check(waited.ElapsedMilliseconds >= 195, "waited " + waited.ElapsedMilliseconds + " ms of 200");
            var later = new Thread(() => { Thread.Sleep(100); sender.Send(0x42, new byte[] { 1 }); });
            later.Start();
            Check(receiver.Receive(Timeout.InfiniteTimeSpan, out frame) && frame.Identifier == 0x42, "the frame sent later");
            later.Join();
        }
    }

    static void EventsCarryEveryFrameAndTheLosses()
    {
        using (var channel = new BrenloChannel(1))
        {
            var frames = new List<CanFrame>();
            var losses = new List<LossEventArgs>();
            channel.FrameReceived += (sender, e) => { lock (frames) frames.Add(e.Frame); };
            channel.Loss += (sender, e) => { lock (losses) losses.Add(e); };
            Card.StartGenerator(Channel125k0, Channel125k1, 0x321, 4, 2000, 50);
            Card.AddErrors(1, 2, 3);
            Thread.Sleep(500);
            lock (frames) CheckCounted(frames, 50);
            lock (losses)
                Check(losses.Count == 1 && losses[0].Overruns == 3 && losses[0].BusErrors == 2 && losses[0].HostOverruns == 0,
                      losses.Count + " loss reports");
            CanFrame none;
            Check(!channel.TryReceive(out none), "a frame went to the queue as well as to the event");
        }
    }

    const byte Channel125k0 = BrenloChannel.Timing0For125k, Channel125k1 = BrenloChannel.Timing1For125k;

    // Bursts into a queue of 10: 30 frames nobody reads, then 5 after the queue was read, then 15
    // nobody reads before Dispose. Each episode of drops is one Loss with its count.
    static void AFullReceiveQueueReportsEachEpisodeOnce()
    {
        var losses = new List<uint>();
        var channel = new BrenloChannel(1, Channel125k0, Channel125k1, 10);
        try
        {
            channel.Loss += (sender, e) => { lock (losses) losses.Add(e.HostOverruns); };
            Card.StartGenerator(Channel125k0, Channel125k1, 0x321, 4, 0, 30);
            Thread.Sleep(500);
            lock (losses) Check(losses.Count == 0, "a loss reported while the queue is still full");
            CheckCounted(ReceiveAll(channel), 10);
            Check(channel.HostOverruns == 20 && channel.Overruns == 0, "host overruns " + channel.HostOverruns);
            Card.StartGenerator(Channel125k0, Channel125k1, 0x322, 4, 0, 5);
            Check(ReceiveAll(channel).Count == 5, "the frames after the episode");
            lock (losses) Check(losses.Count == 1 && losses[0] == 20, "reports " + string.Join(",", losses));
            Card.StartGenerator(Channel125k0, Channel125k1, 0x323, 4, 0, 15);
            Thread.Sleep(500);
        }
        finally
        {
            channel.Dispose();
        }
        lock (losses) Check(losses.Count == 2 && losses[1] == 5, "reports " + string.Join(",", losses));
        Check(channel.HostOverruns == 25, "host overruns " + channel.HostOverruns);
    }

    // The reader backs off to its longest wait in each quiet spell; a burst of empty frames at
    // 1 Mbit/s fills the card's 256-frame queue in 12 ms.
    static void BurstsAfterQuietSpellsNeverOverrunTheCardsQueue()
    {
        using (var channel = new BrenloChannel(1, Timing0For1M, Timing1For1M))
        {
            for (int spell = 1; spell <= 4; spell++)
            {
                Thread.Sleep(500);
                Card.StartGenerator(Timing0For1M, Timing1For1M, 0x321, 0, 0, 1000);
                Thread.Sleep(100);
                Check(channel.Overruns == 0, "spell " + spell + ": " + channel.Overruns + " overruns");
            }
            Check(ReceiveAll(channel).Count == 4000 && channel.HostOverruns == 0, "frames lost in the bursts");
        }
    }

    static void ALossAfterResetCountersCountsFromZero()
    {
        using (var channel = new BrenloChannel(1))
        {
            var losses = new List<uint>();
            channel.Loss += (sender, e) => { lock (losses) losses.Add(e.Overruns); };
            Card.AddErrors(1, 0, 5);
            Thread.Sleep(300);
            channel.ResetCounters();
            Check(channel.Overruns == 0, "counters not reset");
            Card.AddErrors(1, 0, 7);  // more than before: a reader that kept 5 would report 2
            Thread.Sleep(300);
            lock (losses) Check(losses.Count == 2 && losses[0] == 5 && losses[1] == 7, "reports " + string.Join(",", losses));
        }
    }

    // A reset of the card under the object takes it off the bus, whether its counters went back
    // (overruns 5 before) or stood at 0: one Loss marked Restarted, the overruns after it (2)
    // counted from zero, and its bit rate and filters set again, so frames sent after it arrive.
    static void AResetUnderAnOpenChannelIsReportedAndItsBitRateAndFiltersPutBack()
    {
        foreach (uint overrunsBefore in new uint[] { 5, 0 })
        {
            Card.Reset();
            using (var channel = new BrenloChannel(1, code1: 0x321, mask1: 0, code2: 0x321, mask2: 0))
            {
                var losses = new List<LossEventArgs>();
                channel.Loss += (sender, e) => { lock (losses) losses.Add(e); };
                var words = string.Join(",", Card.FilterWords(1));
                Card.StartGenerator(Channel125k0, Channel125k1, 0x321, 4, 1000, 1);
                ReceiveWithin1s(channel);  // the reader polled the empty queue after it
                int before = 0;  // losses before the reset
                if (overrunsBefore != 0)
                {
                    Card.AddErrors(1, 0, overrunsBefore);
                    WaitFor(() => { lock (losses) return losses.Count == 1; }, "the overruns before the reset");
                    before = 1;
                }
                Card.Reset();
                Card.AddErrors(1, 0, 2);
                // The restart and the overruns after it, in one Loss or two, in either order.
                Func<string> after = () => {
                    lock (losses)
                    {
                        uint overruns = 0, restarts = 0;
                        for (int i = before; i < losses.Count; i++)
                        {
                            overruns += losses[i].Overruns;
                            if (losses[i].Restarted) restarts++;
                            if (losses[i].OffBus) return "off the bus";
                        }
                        return restarts + " restarted, " + overruns + " overruns";
                    }
                };
                WaitFor(() => after() == "1 restarted, 2 overruns", "the restart and the overruns after it");
                Check(Card.OnBus(1) && Card.BitRate(1) == 125000, "not put back on the bus at 125 kbit/s");
                Check(string.Join(",", Card.FilterWords(1)) == words, "filters " + string.Join(",", Card.FilterWords(1)));
                Card.StartGenerator(Channel125k0, Channel125k1, 0x321, 4, 1000, 20);
                CheckCounted(ReceiveAll(channel), 20);
                Check(after() == "1 restarted, 2 overruns", "after the frames: " + after());
            }
        }
    }

    // A card that fails GET_MSG on an empty queue tells the reader nothing of a reset while both
    // counters stand at 0: the reset shows only as refused sends, the first of which names it and
    // puts the channel back.
    static void ASendRefusedAfterAResetNamesItAndPutsTheChannelBack()
    {
        Card.FailEmptyGetMsg();
        using (var sender = new BrenloChannel(0))
        {
            Card.Reset();
            try
            {
                sender.Send(0x100, new byte[] { 1 });
                throw new Exception("a send on a channel off the bus did not throw");
            }
            catch (BrenloException error)
            {
                Check(error.Message.Contains("off the bus, as after a reset") && error.Message.Contains("set again"),
                      error.Message);
            }
            Check(Card.OnBus(0), "channel 0 not put back on the bus");
            sender.Send(0x101, new byte[] { 2 });
        }
    }

    // A refused send sets the bus parameters again, but not once Dispose took the channel off the bus.
    static void ASendRefusedWhileItsChannelIsDisposedLeavesItOffTheBus()
    {
        var channel = new BrenloChannel(0);
        Card.RefuseSends(0, 750);
        var sending = new Thread(() => { try { channel.Send(0x100, new byte[] { 1 }); } catch (Exception) { } });
        sending.Start();
        Thread.Sleep(200);  // within the library's 750 attempts
        channel.Dispose();
        sending.Join();
        Check(!Card.OnBus(0), "the refused send put a disposed channel back on the bus");
    }

    // The native reader's full ring, while a FrameReceived handler holds the reader's thread: the
    // frames it dropped are counted and reported once frames come again, not at Dispose only.
    static void FramesTheNativeRingDroppedAreReportedOnceFramesComeAgain()
    {
        uint ring = BrenloChannel.RingEntries;
        BrenloChannel.RingEntries = 100;
        try
        {
            using (var channel = new BrenloChannel(1, Timing0For1M, Timing1For1M))
            {
                int frames = 0;
                var dropped = new List<uint>();
                channel.FrameReceived += (sender, e) => { if (Interlocked.Increment(ref frames) == 1) Thread.Sleep(500); };
                channel.Loss += (sender, e) => { lock (dropped) dropped.Add(e.HostOverruns); };
                Card.StartGenerator(Timing0For1M, Timing1For1M, 0x321, 0, 0, 300);  // 16 ms of the bus
                Thread.Sleep(1000);
                Card.StartGenerator(Timing0For1M, Timing1For1M, 0x322, 0, 0, 5);
                Thread.Sleep(300);
                lock (dropped)
                    Check(dropped.Count == 1 && dropped[0] == channel.HostOverruns && dropped[0] > 0,
                          "reports " + string.Join(",", dropped));
                Check(Thread.VolatileRead(ref frames) + channel.HostOverruns == 305 && channel.Overruns == 0,
                      frames + " frames and " + channel.HostOverruns + " dropped of 305");
            }
        }
        finally
        {
            BrenloChannel.RingEntries = ring;
        }
    }

    // Filters at open: 0x123 exactly, and 0x400 to 0x4FF (a mask bit 1 means "any").
    static void AcceptanceFiltersAreSetAtOpen()
    {
        using (var sender = new BrenloChannel(0))
        using (var receiver = new BrenloChannel(1, code1: 0x123, mask1: 0, code2: 0x400, mask2: 0x0FF))
        {
            var words = Card.FilterWords(1);
            Check(words[0] == 0x2460 && words[1] == 0x001F && words[2] == 0x8000 && words[3] == 0x1FFF,
                  "filter words " + string.Join(",", words));
            foreach (uint identifier in new uint[] { 0x123, 0x124, 0x4AB, 0x500 })
                sender.Send(identifier, new byte[] { 1 });
            var identifiers = ReceiveAll(receiver).ConvertAll(frame => frame.Identifier);
            Check(string.Join(",", identifiers) == "291,1195", "received " + string.Join(",", identifiers));
        }
    }

    static void ASecondObjectOnAnOpenChannelIsRefused()
    {
        using (var sender = new BrenloChannel(0))
        {
            using (var receiver = new BrenloChannel(1))
            {
                try
                {
                    new BrenloChannel(1).Dispose();
                    throw new Exception("a second BrenloChannel opened channel 1");
                }
                catch (InvalidOperationException) { }
                sender.Send(0x55, new byte[] { 5 });
                Check(ReceiveWithin1s(receiver).Identifier == 0x55, "the first object lost its channel");
            }
            using (var reopened = new BrenloChannel(1))
            {
                sender.Send(0x56, new byte[] { 6 });
                Check(ReceiveWithin1s(reopened).Identifier == 0x56, "channel 1 did not reopen after Dispose");
            }
        }
    }

    static void FiltersGivenAtOpenPassOnlyTheirFrames()
    {
        // Filter 1 takes 0x123 alone, filter 2 the eight identifiers 0x780 to 0x787.
        using (var sender = new BrenloChannel(0))
        using (var receiver = new BrenloChannel(1, BitTimings.Btr0For125k, BitTimings.Btr1For125k,
                                               code1: 0x123, mask1: 0, code2: 0x780, mask2: 0x007))
        {
            foreach (uint identifier in new uint[] { 0x122, 0x123, 0x124, 0x77F, 0x780, 0x787, 0x788 })
                sender.Send(identifier, new byte[] { 1 });
            var identifiers = ReceiveAll(receiver).ConvertAll(frame => frame.Identifier);
            Check(string.Join(",", identifiers) == "291,1920,1927", "received " + string.Join(",", identifiers));
        }
    }

    static void ADisposedChannelRefusesCalls()
    {
        var channel = new BrenloChannel(0);
        channel.Dispose();
        try
        {
            CanFrame frame;
            channel.Receive(TimeSpan.FromSeconds(1), out frame);
            throw new Exception("Receive on a disposed channel");
        }
        catch (ObjectDisposedException) { }
    }

    static void RawDeclarationsCarryAFrameAndItsCounters()
    {
        Check(NativeMethods.cpConnectDriver() == 2, "cpConnectDriver did not open TLVDEV_0 and TLVDEV_1");
        Check(NativeMethods.cpSetBusParam(0, 3, 28, 0, 0x7FF, 0, 0x7FF) == 1, "cpSetBusParam on channel 0");
        Check(NativeMethods.cpSetBusParamEx(1, 3, 28, 0x24, 0x60, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00) == 1,
              "cpSetBusParamEx on channel 1");
        var words = Card.FilterWords(1);
        Check(words[0] == 0x2460 && words[1] == 0x001F && words[2] == 0 && words[3] == 0,
              "cpSetBusParamEx bytes reached the card as " + string.Join(",", words));
        Check(NativeMethods.cpSendCANMsg(0, new byte[] { 0x0A, 0x3C, 0x0B }, 3, 0x123) == 1, "cpSendCANMsg");
        var data = new byte[8];
        byte length = 0;
        uint identifier = 0;
        for (int i = 0; i < 1000 && NativeMethods.cpGetCANMsg(1, data, out length, out identifier) == 0; i++)
            Thread.Sleep(1);
        Check(identifier == 0x123 && length == 3 && data[0] == 0x0A && data[1] == 0x3C && data[2] == 0x0B,
              "received 0x" + identifier.ToString("X") + " length " + length);
        Card.AddErrors(1, 7, 2);
        uint busErrors, reserved = 99, overruns;
        Check(NativeMethods.cpGetErrorCounters(1, out busErrors, out reserved, out overruns) == 1, "cpGetErrorCounters");
        Check(busErrors == 7 && reserved == 0 && overruns == 2, "counters " + busErrors + "/" + reserved + "/" + overruns);
        Check(NativeMethods.cpResetErrorCounters(1) == 1 && NativeMethods.cpResetMsgQue(1) == 1, "resets");
        Check(NativeMethods.cpBlinkCommsLED(0, 5) != 0 && NativeMethods.cpBlinkErrorLED(0, 5) != 0, "LEDs");
        Check(NativeMethods.cpGetCANMsg(20, data, out length, out identifier) == 0, "channel 20 delivered a frame");
        Check(NativeMethods.cpDisableCAN(1) == 1, "cpDisableCAN");
    }

    static void ChannelsExchangeFramesOfEveryLength()
    {
        using (var sender = new BrenloChannel(0))
        using (var receiver = new BrenloChannel(1))
        {
            foreach (uint identifier in new uint[] { 0x000, 0x7FF, 0x800, 0x1FFFFFFF })
            {
                for (int length = 0; length <= 8; length++)
                {
                    var data = new byte[length];
                    for (int i = 0; i < length; i++) data[i] = (byte)(0xA0 + length + i);
                    sender.Send(identifier, data);
                    var frame = ReceiveWithin1s(receiver);
                    Check(frame.Identifier == identifier && frame.IsExtended == (identifier > 0x7FF),
                          "identifier 0x" + frame.Identifier.ToString("X"));
                    Check(Convert.ToBase64String(frame.Data) == Convert.ToBase64String(data),
                          "data of length " + length + " to 0x" + identifier.ToString("X"));
                }
            }
            CanFrame none;
            Check(!receiver.TryReceive(out none), "TryReceive found a frame nobody sent");
        }
    }

    static void CountersReadAndReset()
    {
        using (var channel = new BrenloChannel(0))
        {
            Card.AddErrors(0, 3, 4);
            Check(channel.BusErrors == 3 && channel.Overruns == 4, "counters " + channel.BusErrors + "/" + channel.Overruns);
            channel.ResetCounters();
            Check(channel.BusErrors == 0 && channel.Overruns == 0, "counters not reset");
        }
    }

    static void RefusedSendsThrow()
    {
        using (var channel = new BrenloChannel(0))
        {
            Card.RefuseSends(0, 750);
            try
            {
                channel.Send(0x100, new byte[] { 1 });
                throw new Exception("a send refused 750 times did not throw");
            }
            catch (BrenloException) { }
            try
            {
                channel.Send(0x100, new byte[9]);
                throw new Exception("nine data bytes did not throw");
            }
            catch (ArgumentException) { }
        }
    }

    // The README's default, written out: 125 kbit/s, and every standard identifier passes.
    static void AChannelOpensAt125kAndTakesEveryIdentifier()
    {
        using (var receiver = new BrenloChannel(0))
        {
            Check(Card.BitRate(0) == 125000, "opened at " + Card.BitRate(0) + " bit/s");
            Check(NativeMethods.cpSetBusParam(1, 3, 28, 0, 0x7FF, 0, 0x7FF) == 1, "cpSetBusParam on channel 1");
            foreach (uint identifier in new uint[] { 0, 0x555, 0x7FF })
            {
                Check(NativeMethods.cpSendCANMsg(1, new byte[0], 0, identifier) == 1, "cpSendCANMsg");
                Check(ReceiveWithin1s(receiver).Identifier == identifier, "identifier " + identifier + " did not pass");
            }
        }
    }

    static void AnAbsentChannelThrows()
    {
        try
        {
            new BrenloChannel(2).Dispose();
            throw new Exception("channel 2 opened on a card without TLVDEV_2");
        }
        catch (BrenloException) { }
    }

    static int Main()
    {
        var tests = new List<KeyValuePair<string, Action>> {
            new KeyValuePair<string, Action>("raw declarations carry a frame and its counters", RawDeclarationsCarryAFrameAndItsCounters),
            new KeyValuePair<string, Action>("channels exchange frames of every length", ChannelsExchangeFramesOfEveryLength),
            new KeyValuePair<string, Action>("counters read and reset", CountersReadAndReset),
            new KeyValuePair<string, Action>("refused sends throw", RefusedSendsThrow),
            new KeyValuePair<string, Action>("a channel opens at 125 kbit/s and takes every identifier", AChannelOpensAt125kAndTakesEveryIdentifier),
            new KeyValuePair<string, Action>("an absent channel throws", AnAbsentChannelThrows),
            new KeyValuePair<string, Action>("a paused reader loses nothing of a saturated bus", APausedReaderLosesNothingOfASaturatedBus),
            new KeyValuePair<string, Action>("receive waits for a frame or its timeout", ReceiveWaitsForAFrameOrItsTimeout),
            new KeyValuePair<string, Action>("events carry every frame and the losses", EventsCarryEveryFrameAndTheLosses),
            new KeyValuePair<string, Action>("a full receive queue reports each episode once", AFullReceiveQueueReportsEachEpisodeOnce),
            new KeyValuePair<string, Action>("a second object on an open channel is refused", ASecondObjectOnAnOpenChannelIsRefused),
            new KeyValuePair<string, Action>("a disposed channel refuses calls", ADisposedChannelRefusesCalls),
            new KeyValuePair<string, Action>("filters given at open pass only their frames", FiltersGivenAtOpenPassOnlyTheirFrames),
            new KeyValuePair<string, Action>("bursts after quiet spells never overrun the card's queue", BurstsAfterQuietSpellsNeverOverrunTheCardsQueue),
            new KeyValuePair<string, Action>("a loss after ResetCounters counts from zero", ALossAfterResetCountersCountsFromZero),
            new KeyValuePair<string, Action>("acceptance filters are set at open", AcceptanceFiltersAreSetAtOpen),
            new KeyValuePair<string, Action>("a reset under an open channel is reported and its bit rate and filters put back",
                                             AResetUnderAnOpenChannelIsReportedAndItsBitRateAndFiltersPutBack),
            new KeyValuePair<string, Action>("a send refused after a reset names it and puts the channel back",
                                             ASendRefusedAfterAResetNamesItAndPutsTheChannelBack),
            new KeyValuePair<string, Action>("a send refused while its channel is disposed leaves it off the bus",
                                             ASendRefusedWhileItsChannelIsDisposedLeavesItOffTheBus),
            new KeyValuePair<string, Action>("frames the native ring dropped are reported once frames come again",
                                             FramesTheNativeRingDroppedAreReportedOnceFramesComeAgain),
        };
        foreach (var test in tests)
        {
            try
            {
                Card.Reset();
                test.Value();
                passed++;
                Console.WriteLine("PASS " + test.Key);
            }
            catch (Exception error)
            {
                failed++;
                Console.WriteLine("FAIL " + test.Key + ": " + error.Message);
            }
        }
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 && passed > 0 ? 0 : 1;  // a run that tested nothing proves nothing
    }
}
