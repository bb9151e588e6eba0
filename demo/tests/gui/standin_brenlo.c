/* A stand-in Brenlo.dll that exports cpConnectDriver only, reporting one channel: canpanel's
 * start-up then reaches cpSetBusParam, which the library lacks. */
__declspec(dllexport) int __stdcall cpConnectDriver(void) { return 1; }
