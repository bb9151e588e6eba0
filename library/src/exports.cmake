# The exports of Brenlo.dll, written by tools/writer from protocol/exports.h.
set(BRENLO_EXPORT_NAMES
  cpConnectDriver
  cpSendCANMsg
  cpGetCANMsg
  cpResetErrorCounters
  cpResetMsgQue
  cpSetBusParam
  cpSetBusParamEx
  cpBlinkCommsLED
  cpBlinkErrorLED
  cpGetErrorCounters
  cpDisableCAN
)
