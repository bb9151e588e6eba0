// The native reader library BrenloReader (brenlo_reader.h) for BrenloChannel (Brenlo.cs): per
// channel a native thread drains the card into a ring, taken in batches by one wait. Compile it
// with Brenlo.cs; BrenloReader.dll (x86 or x64, as the process) goes beside Brenlo.dll, and under
// Mono on Linux libBrenloReader.so beside libBrenlo.so.
using System;
using System.Runtime.InteropServices;

namespace Brenlo
{
    // The native reader (brenlo_reader.h): one thread a channel drains the card into a ring.
    static class ReaderMethods
    {
        const string Library = "BrenloReader";
        public const byte Frame = 0;

        // BrenloReaderEntry, 40 bytes.
        [StructLayout(LayoutKind.Sequential, Pack = 4)]
        public struct Entry
        {
            public double HostTime;  // seconds since 1970-01-01 UTC
            public uint Identifier;
            public byte Kind, Length, Restarted, Reserved;  // Restarted: the channel was reset under the reader
            public ulong Data;       // the 8 data bytes, little-endian
            public uint Overruns, BusErrors, BadIdentifiers, RingOverruns;
        }

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern IntPtr brenloReaderStart(byte channel, double bitRate, double pollIntervalSeconds,
                                                      uint ringEntries);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern int brenloReaderWait(IntPtr reader, [Out] Entry[] entries, uint capacity,
                                                  double timeoutSeconds);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern uint brenloReaderResetCounters(IntPtr reader);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void brenloReaderStop(IntPtr reader);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
        public static extern void brenloReaderFree(IntPtr reader);
    }
}
