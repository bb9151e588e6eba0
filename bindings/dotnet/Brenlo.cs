// Brenlo for .NET: the eleven functions of Brenlo.dll as P/Invoke declarations, exactly as Brenlo.h
// declares them, and BrenloChannel, a small class over one channel that receives through the native
// reader library BrenloReader.
//
// On Windows, Brenlo.dll and BrenloReader.dll (the ones matching the process, x86 or x64) go beside
// the program. On Linux under Mono the same declarations bind to the simulated library libBrenlo.so,
// a development and test aid whose card in shared memory the user's processes share, and to
// libBrenloReader.so.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Threading;

namespace Brenlo
{
    // The library's functions as they are: results 1 (or a count) for success, 0 for failure.
    public static class NativeMethods
    {
        const string Library = "Brenlo";

        // BEGIN exports (written by tools/writer from protocol/exports.h)
        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpConnectDriver();

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpSendCANMsg(byte channel, byte[] data, byte length, uint identifier);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpGetCANMsg(byte channel, [Out] byte[] data, out byte length, out uint identifier);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpResetErrorCounters(byte channel);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpResetMsgQue(byte channel);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpSetBusParam(byte channel, byte timing0, byte timing1, uint code1, uint mask1,
                                                uint code2, uint mask2);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpSetBusParamEx(byte channel, byte timing0, byte timing1, byte code1Byte0,
                                                  byte code1Byte1, byte code2Byte0, byte code2Byte1, byte mask1Byte0,
                                                  byte mask1Byte1, byte mask2Byte0, byte mask2Byte1);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern byte cpBlinkCommsLED(byte channel, byte blinkValue);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern byte cpBlinkErrorLED(byte channel, byte blinkValue);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpGetErrorCounters(byte channel, out uint busErrors, out uint reserved,
                                                     out uint overruns);

        [DllImport(Library, CallingConvention = CallingConvention.StdCall)]
        public static extern uint cpDisableCAN(byte channel);
        // END exports
    }

    public sealed class BrenloException : Exception
    {
        public BrenloException(string message) : base(message) { }
    }

    // BTR0 (timing0) and BTR1 (timing1) of the standard bit rates, as in Brenlo.h.
    // BEGIN bit timing table (written by tools/writer from protocol/facts.h)
    public static class BitTimings
    {
        public const byte Btr0For10k = 0x31, Btr1For10k = 0x1C;
        public const byte Btr0For20k = 0x18, Btr1For20k = 0x1C;
        public const byte Btr0For50k = 0x09, Btr1For50k = 0x1C;
        public const byte Btr0For100k = 0x04, Btr1For100k = 0x1C;
        public const byte Btr0For125k = 0x03, Btr1For125k = 0x1C;
        public const byte Btr0For250k = 0x01, Btr1For250k = 0x1C;
        public const byte Btr0For500k = 0x00, Btr1For500k = 0x1C;
        public const byte Btr0For800k = 0x00, Btr1For800k = 0x16;
        public const byte Btr0For1M = 0x00, Btr1For1M = 0x14;
    }
    // END bit timing table

    // One received frame. The card tells extended identifiers from standard ones by their value.
    public struct CanFrame
    {
        public uint Identifier;
        public byte[] Data;
        public DateTime Timestamp;  // UTC, when the reader took the frame off the card
        public bool IsExtended { get { return Identifier > 0x7FF; } }
    }

    public sealed class FrameEventArgs : EventArgs
    {
        public CanFrame Frame { get; internal set; }
    }

    // Counts that grew since the last report: the card's overruns and bus errors (read every
    // 100 ms and after a burst), frames received with an identifier above 29 bits (dropped), or
    // the frames the receive queue (or the native reader's ring) had no room for in one episode
    // (reported when the queue or the FrameReceived handlers take a frame again, or when the channel
    // is disposed during it). Restarted: the channel was reset under the object (it left the bus,
    // or the card's counters went back; the counts after it start from zero), and its bit rate and
    // filters were set again, unless OffBus: the card refused them.
    public sealed class LossEventArgs : EventArgs
    {
        public uint Overruns { get; internal set; }
        public uint BusErrors { get; internal set; }
        public uint BadIdentifiers { get; internal set; }
        public uint HostOverruns { get; internal set; }
        public bool Restarted { get; internal set; }
        public bool OffBus { get; internal set; }
    }

    // One channel of the card on the bus. Its native reader drains the card into a ring on a
    // thread of its own, stamping each frame as it leaves the card, whatever the program's threads
    // do; a background thread takes the ring's frames in batches into a bounded receive queue (or
    // raises FrameReceived per frame, when it has handlers), and raises Loss for what the reader
    // reports. Sends go to the library beside the reader's polls (the library's channel objects do
    // not change while open); senders take turns through one lock. cpConnectDriver closes and
    // reopens every channel, so the first channel object of the process connects and later ones
    // reuse the connection. One object a channel in the process: a second on a channel open in it
    // throws InvalidOperationException.
    public sealed class BrenloChannel : IDisposable
    {
        public const byte Timing0For125k = BitTimings.Btr0For125k, Timing1For125k = BitTimings.Btr1For125k;
        public const int DefaultQueueCapacity = 212766;  // ten seconds of a saturated 1 Mbit/s bus
        public const uint PassAllCode = 0, PassAllMask = 0x7FF;
        const double PollIntervalSeconds = 0.001;
        internal static uint RingEntries = 212767;  // ten seconds of the shortest frames at 1 Mbit/s; tests take less
        const int BatchEntries = 1024;
        static readonly object connection = new object();
        static bool connected;
        // The channels a BrenloChannel of this process has open: a second one on a channel would
        // split its frames with the first and take it off the bus under it when disposed.
        static readonly HashSet<byte> openChannels = new HashSet<byte>();

        readonly byte channel;
        readonly byte timing0, timing1;
        readonly uint code1, mask1, code2, mask2;
        readonly object sends = new object();
        readonly Queue<CanFrame> received = new Queue<CanFrame>();
        readonly int queueCapacity;
        readonly IntPtr nativeReader;
        readonly Thread reader;
        uint hostOverruns;
        uint droppedInEpisode;  // frames dropped since the receive queue last had room
        volatile bool open;

        public event EventHandler<FrameEventArgs> FrameReceived;
        public event EventHandler<LossEventArgs> Loss;

        // Puts the channel on the bus with the BTR0/BTR1 registers of the card's 16 MHz controllers
        // (3 and 28: 125 kbit/s) and its two acceptance filters, as cpSetBusParam takes them: codes
        // and masks on the low 11 bits of an identifier, a mask bit 1 meaning "any" (by default both
        // pass every frame). The card drops what both filters reject.
        public BrenloChannel(byte channel, byte timing0 = Timing0For125k, byte timing1 = Timing1For125k,
                             int queueCapacity = DefaultQueueCapacity, uint code1 = PassAllCode,
                             uint mask1 = PassAllMask, uint code2 = PassAllCode, uint mask2 = PassAllMask)
        {
            if (queueCapacity < 1) throw new ArgumentOutOfRangeException("queueCapacity");
            lock (connection)
            {
                if (openChannels.Contains(channel))
                    throw new InvalidOperationException("channel " + channel + " is open in this process already: " +
                                                        "use its BrenloChannel, or dispose of it first");
                if (!connected && NativeMethods.cpConnectDriver() == 0)
                    throw new BrenloException("no channel of the card opened");
                connected = true;
                openChannels.Add(channel);
            }
            this.channel = channel;
            this.timing0 = timing0;
            this.timing1 = timing1;
            this.code1 = code1;
            this.mask1 = mask1;
            this.code2 = code2;
            this.mask2 = mask2;
            if (!PutOnBus())
            {
                lock (connection) openChannels.Remove(channel);
                throw new BrenloException("channel " + channel + " did not take its bus parameters: it did not open, or " +
                                          "the card refused them (it refuses bus parameters that differ from those " +
                                          "another program holds the channel on the bus with; the library cannot " +
                                          "ask which those are)");
            }
            nativeReader = ReaderMethods.brenloReaderStart(channel, BitRate(timing0, timing1), PollIntervalSeconds,
                                                           RingEntries);
            if (nativeReader == IntPtr.Zero)
            {
                NativeMethods.cpDisableCAN(channel);
                lock (connection) openChannels.Remove(channel);
                throw new BrenloException("channel " + channel + ": the native reader did not start");
            }
            this.queueCapacity = queueCapacity;
            open = true;
            reader = new Thread(Read) { IsBackground = true, Name = "Brenlo channel " + channel + " reader" };
            reader.Start();
        }

        // bit/s of BTR0/BTR1: quanta of (BRP + 1) cycles of the 8 MHz controller clock, a bit of
        // 1 + (TSEG1 + 1) + (TSEG2 + 1) quanta.
        static double BitRate(byte timing0, byte timing1)
        {
            int quanta = 3 + (timing1 & 0x0F) + ((timing1 >> 4) & 0x07);
            return 8000000.0 / ((timing0 & 0x3F) + 1) / quanta;
        }

        public byte Number { get { return channel; } }

        // Sets the channel's bit rate and filters (again): whether the card took them.
        bool PutOnBus()
        {
            return NativeMethods.cpSetBusParam(channel, timing0, timing1, code1, mask1, code2, mask2) != 0;
        }

        // Sends up to 8 bytes; the library retries a refused frame every 1 ms, 750 times. A refused
        // frame sets the channel's bit rate and filters again: the card refuses every frame of a
        // channel off the bus, as after a reset of the card.
        public void Send(uint identifier, byte[] data)
        {
            CheckOpen();
            if (data == null) data = new byte[0];
            if (data.Length > 8) throw new ArgumentException("at most 8 data bytes", "data");
            bool sent, onBus = true;
            lock (sends)
            {
                sent = NativeMethods.cpSendCANMsg(channel, data, (byte)data.Length, identifier) != 0;
                if (!sent && open) onBus = PutOnBus();  // Dispose takes this lock to leave the bus
            }
            string frame = "channel " + channel + " did not send frame 0x" + identifier.ToString("X");
            if (!onBus)
                throw new BrenloException(frame + ": the channel is off the bus (the card refused the frame 750 times, " +
                                          "and its bus parameters when they were set again)");
            if (!sent)
                throw new BrenloException(frame + ": the card refused it 750 times (it refuses every frame of a " +
                                          "channel off the bus, as after a reset of the card: the channel's bit " +
                                          "rate and filters are set again)");
        }

        // Takes the next received frame, if there is one; does not wait.
        public bool TryReceive(out CanFrame frame) { return Receive(TimeSpan.Zero, out frame); }

        // Waits up to timeout (Timeout.InfiniteTimeSpan: for ever) for the next received frame.
        public bool Receive(TimeSpan timeout, out CanFrame frame)
        {
            bool forever = timeout == Timeout.InfiniteTimeSpan;
            var deadline = DateTime.UtcNow + (forever ? TimeSpan.Zero : timeout);
            lock (received)
            {
                while (received.Count == 0)
                {
                    CheckOpen();
                    var left = deadline - DateTime.UtcNow;
                    if (!forever && left <= TimeSpan.Zero)
                    {
                        frame = new CanFrame();
                        return false;
                    }
                    Monitor.Wait(received, forever ? Timeout.InfiniteTimeSpan : left);
                }
                frame = received.Dequeue();
                return true;
            }
        }

        public uint BusErrors { get { return Counters()[0]; } }
        public uint Overruns { get { return Counters()[1]; } }
        // Frames dropped because the receive queue was full.
        public uint HostOverruns { get { lock (received) return hostOverruns; } }

        // Resets the card's error counters; a Loss after it counts from zero.
        public void ResetCounters()
        {
            CheckOpen();
            if (ReaderMethods.brenloReaderResetCounters(nativeReader) == 0)
                throw new BrenloException("channel " + channel + " did not reset its counters");
        }

        uint[] Counters()
        {
            CheckOpen();
            uint busErrors, overruns, reserved;
            if (NativeMethods.cpGetErrorCounters(channel, out busErrors, out reserved, out overruns) == 0)
                throw new BrenloException("channel " + channel + " did not report its counters");
            return new[] { busErrors, overruns };
        }

        void Read()
        {
            var batch = new ReaderMethods.Entry[BatchEntries];
            int count;
            while ((count = ReaderMethods.brenloReaderWait(nativeReader, batch, BatchEntries, -1)) >= 0)
            {
                for (int i = 0; i < count; i++)
                {
                    var entry = batch[i];
                    if (entry.Kind != ReaderMethods.Frame)
                    {
                        if (entry.RingOverruns != 0) Dropped(entry.RingOverruns);
                        bool restarted = entry.Restarted != 0;
                        bool offBus = restarted && !PutOnBus();
                        if (entry.Overruns != 0 || entry.BusErrors != 0 || entry.BadIdentifiers != 0 || restarted)
                            RaiseLoss(new LossEventArgs {
                                Overruns = entry.Overruns, BusErrors = entry.BusErrors,
                                BadIdentifiers = entry.BadIdentifiers, Restarted = restarted, OffBus = offBus
                            });
                        continue;
                    }
                    var data = new byte[entry.Length];
                    Array.Copy(BitConverter.GetBytes(entry.Data), data, entry.Length);
                    Deliver(new CanFrame {
                        Identifier = entry.Identifier, Data = data,
                        Timestamp = DateTime.SpecifyKind(new DateTime(1970, 1, 1).AddTicks((long)(entry.HostTime * 1e7)),
                                                         DateTimeKind.Utc)
                    });
                }
            }
        }

        void Dropped(uint frames)
        {
            lock (received)
            {
                hostOverruns += frames;
                droppedInEpisode += frames;
            }
        }

        void Deliver(CanFrame frame)
        {
            var handlers = FrameReceived;
            uint episodeEnded;
            lock (received)
            {
                if (handlers == null && received.Count >= queueCapacity)
                {
                    hostOverruns++;
                    droppedInEpisode++;
                    return;
                }
                episodeEnded = droppedInEpisode;
                droppedInEpisode = 0;
            }
            // An episode of drops is reported once, with its count, before the first frame that
            // found room after it (only this thread adds to the queue, so the room stays).
            if (episodeEnded != 0) RaiseLoss(new LossEventArgs { HostOverruns = episodeEnded });
            if (handlers != null)
            {
                handlers(this, new FrameEventArgs { Frame = frame });
                return;
            }
            lock (received)
            {
                received.Enqueue(frame);
                Monitor.PulseAll(received);
            }
        }

        void RaiseLoss(LossEventArgs loss)
        {
            var handlers = Loss;
            if (handlers != null) handlers(this, loss);
        }

        void CheckOpen()
        {
            if (!open) throw new ObjectDisposedException("BrenloChannel " + channel);
        }

        // Ends the readers and takes the channel off the bus.
        public void Dispose()
        {
            if (!open) return;
            open = false;
            lock (received) Monitor.PulseAll(received);
            ReaderMethods.brenloReaderStop(nativeReader);
            reader.Join();
            ReaderMethods.brenloReaderFree(nativeReader);
            lock (sends) NativeMethods.cpDisableCAN(channel);  // after a refused send has set the bus parameters again
            lock (connection) openChannels.Remove(channel);
            uint dropped;
            lock (received) { dropped = droppedInEpisode; droppedInEpisode = 0; }
            if (dropped != 0) RaiseLoss(new LossEventArgs { HostOverruns = dropped });
        }
    }
}
