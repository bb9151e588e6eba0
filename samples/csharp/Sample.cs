// Brenlo sample in C#: puts channels 0 and 1 on the bus at 125 kbit/s, sends a frame on channel 0,
// waits up to one second for it on channel 1 (BrenloChannel's reader queues what the card
// receives; Receive waits for it) and prints the error counters. Exit code 0 when it arrived.
// It builds with dotnet/Brenlo.cs and dotnet/BrenloReader.cs. Windows: build.bat (csc, and
// Brenlo.dll and BrenloReader.dll of the architecture beside Sample.exe). Linux with Mono: make run
// (mcs, and the simulated libBrenlo.so and libBrenloReader.so of linux/ beside Sample.exe).
using System;
using Brenlo;

static class Sample
{
    static int Main()
    {
        try
        {
            using (var sender = new BrenloChannel(0, BitTimings.Btr0For125k, BitTimings.Btr1For125k))
            using (var receiver = new BrenloChannel(1, BitTimings.Btr0For125k, BitTimings.Btr1For125k))
            {
                sender.Send(0x780, new byte[] { 0x0A, 0x3C, 0x0B });
                CanFrame frame;
                bool received = receiver.Receive(TimeSpan.FromSeconds(1), out frame);
                if (received)
                    Console.WriteLine("channel 1 received {0:X3}#{1}", frame.Identifier,
                                      BitConverter.ToString(frame.Data).Replace("-", ""));
                else
                    Console.WriteLine("channel 1: nothing within 1000 ms");
                Console.WriteLine("channel 1 counters: bus errors {0}, overruns {1}", receiver.BusErrors,
                                  receiver.Overruns);
                return received ? 0 : 1;
            }
        }
        catch (BrenloException error)
        {
            Console.WriteLine(error.Message);
            return 1;
        }
    }
}
