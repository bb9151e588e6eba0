"""The eleven functions of Brenlo.dll as ctypes declares them, written by tools/writer from
protocol/exports.h."""
from ctypes import POINTER, c_uint8, c_uint32

_u8 = c_uint8
_u32 = c_uint32
_bytes = POINTER(c_uint8)  # the caller's data buffer: a (c_uint8 * 8) array
_u8_out = POINTER(c_uint8)
_u32_out = POINTER(c_uint32)

# Name: (result, argument types), in the order of the exports.
PROTOTYPES = {
    "cpConnectDriver": (_u32, ()),
    "cpSendCANMsg": (_u32, (_u8, _bytes, _u8, _u32)),
    "cpGetCANMsg": (_u32, (_u8, _bytes, _u8_out, _u32_out)),
    "cpResetErrorCounters": (_u32, (_u8,)),
    "cpResetMsgQue": (_u32, (_u8,)),
    "cpSetBusParam": (_u32, (_u8, _u8, _u8, _u32, _u32, _u32, _u32)),
    "cpSetBusParamEx": (_u32, (_u8, _u8, _u8, _u8, _u8, _u8, _u8, _u8, _u8, _u8, _u8)),
    "cpBlinkCommsLED": (_u8, (_u8, _u8)),
    "cpBlinkErrorLED": (_u8, (_u8, _u8)),
    "cpGetErrorCounters": (_u32, (_u8, _u32_out, _u32_out, _u32_out)),
    "cpDisableCAN": (_u32, (_u8,)),
}
