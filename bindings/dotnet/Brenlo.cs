// Brenlo for .NET: the eleven functions of Brenlo.dll as P/Invoke declarations, exactly as Brenlo.h
// declares them, and BrenloChannel, a small class over one channel.
//
// On Windows, Brenlo.dll (the one matching the process, x86 or x64) goes beside the program. On Linux
// under Mono the same declarations bind to the simulated library libBrenlo.so, a development and test
// aid that runs the card's model in the process.
using System;
using System.Runtime.InteropServices;

namespace Brenlo
{
    // The library's functions as they are: results 1 (or a count) for success, 0 for failure.
    public static class NativeMethods
    {
        const string Library = "Brenlo";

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
    }

    public sealed class BrenloException : Exception
    {
        public BrenloException(string message) : base(message) { }
    }

    // BTR0 (timing0) and BTR1 (timing1) of the standard bit rates, as in Brenlo.h.
    // BEGIN bit timing table (sdk/bit_timing_blocks.py writes it from sdk/bit_timings.txt)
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
        public bool IsExtended { get { return Identifier > 0x7FF; } }
    }

    // One channel of the card on the bus. cpConnectDriver closes and reopens every channel, so the
    // first channel object of the process connects and later ones reuse the connection.
    public sealed class BrenloChannel : IDisposable
    {
        public const byte Timing0For125k = BitTimings.Btr0For125k, Timing1For125k = BitTimings.Btr1For125k;
        const uint PassAllCode = 0, PassAllMask = 0x7FF;
        static readonly object connection = new object();
        static bool connected;

        readonly byte channel;
        readonly byte[] receiveBuffer = new byte[8];
        bool open;

        // Puts the channel on the bus with the BTR0/BTR1 registers of the card's 16 MHz controllers
        // (3 and 28: 125 kbit/s) and acceptance filters that pass every frame.
        public BrenloChannel(byte channel, byte timing0 = Timing0For125k, byte timing1 = Timing1For125k)
        {
            lock (connection)
            {
                if (!connected && NativeMethods.cpConnectDriver() == 0)
                    throw new BrenloException("no channel of the card opened");
                connected = true;
            }
            if (NativeMethods.cpSetBusParam(channel, timing0, timing1, PassAllCode, PassAllMask, PassAllCode,
                                            PassAllMask) == 0)
                throw new BrenloException("channel " + channel + " did not open or refused its bus parameters");
            this.channel = channel;
            open = true;
        }

        public byte Number { get { return channel; } }

        // Sends up to 8 bytes; the library retries a refused frame every 1 ms, 750 times.
        public void Send(uint identifier, byte[] data)
        {
            if (data == null) data = new byte[0];
            if (data.Length > 8) throw new ArgumentException("at most 8 data bytes", "data");
            if (NativeMethods.cpSendCANMsg(channel, data, (byte)data.Length, identifier) == 0)
                throw new BrenloException("channel " + channel + " did not send frame 0x" + identifier.ToString("X"));
        }

        // Takes one waiting frame, if there is one; does not wait.
        public bool TryReceive(out CanFrame frame)
        {
            byte length;
            uint identifier;
            frame = new CanFrame();
            if (NativeMethods.cpGetCANMsg(channel, receiveBuffer, out length, out identifier) == 0) return false;
            frame.Identifier = identifier;
            frame.Data = new byte[length];
            Array.Copy(receiveBuffer, frame.Data, length);
            return true;
        }

        public uint BusErrors { get { return Counters()[0]; } }
        public uint Overruns { get { return Counters()[1]; } }

        public void ResetCounters()
        {
            if (NativeMethods.cpResetErrorCounters(channel) == 0)
                throw new BrenloException("channel " + channel + " did not reset its counters");
        }

        uint[] Counters()
        {
            uint busErrors, reserved, overruns;
            if (NativeMethods.cpGetErrorCounters(channel, out busErrors, out reserved, out overruns) == 0)
                throw new BrenloException("channel " + channel + " did not report its counters");
            return new[] { busErrors, overruns };
        }

        // Takes the channel off the bus.
        public void Dispose()
        {
            if (!open) return;
            open = false;
            NativeMethods.cpDisableCAN(channel);
        }
    }
}
