Attribute VB_Name = "BRENLO_DLL"
' The eleven functions of Brenlo.dll, for VB6, 32-bit VBA and 64-bit VBA7. Brenlo.dll must be
' beside the program or on the DLL search path: without it a call raises run-time error 53, and
' error 453 when the DLL lacks the function.
'
' Channels are 0 to 19. A data buffer is passed as its first element: after
' Dim buffer(0 To 7) As Byte, call cpSendCANMsg(channel, buffer(0), 3, identifier).
' Identifiers, codes and masks are Long: an identifier with the top bit set reads as negative.
' Every call blocks until the driver has answered.
Option Explicit

' BEGIN exports (written by tools/writer from protocol/exports.h)
' Closes every channel, then tries all 20 devices. Returns how many opened (0 to 20): a count, not
' the highest channel number. Call it first; calling it again reopens them.
#If VBA7 Then
Public Declare PtrSafe Function cpConnectDriver Lib "Brenlo" () As Long
#Else
Public Declare Function cpConnectDriver Lib "Brenlo" () As Long
#End If

' Sends length (0 to 8) bytes of data with the identifier. A refused send is tried again after 1 ms,
' up to 750 attempts. 1 sent, 0 not sent (bad channel or length, channel not open, or refused).
#If VBA7 Then
Public Declare PtrSafe Function cpSendCANMsg Lib "Brenlo" (ByVal channel As Byte, _
    ByRef data As Byte, ByVal length As Byte, ByVal identifier As Long) As Long
#Else
Public Declare Function cpSendCANMsg Lib "Brenlo" (ByVal channel As Byte, ByRef data As Byte, _
    ByVal length As Byte, ByVal identifier As Long) As Long
#End If

' Takes at most one received message. 1 a message was delivered, 0 none. Whenever the driver
' answers, all 8 data bytes, the length and the identifier are written, also when the result is 0
' (the driver says "no message" with a length above 8): use them only after a result of 1. With a
' bad, unopened or unanswering channel nothing is written.
#If VBA7 Then
Public Declare PtrSafe Function cpGetCANMsg Lib "Brenlo" (ByVal channel As Byte, _
    ByRef data As Byte, ByRef length As Byte, ByRef identifier As Long) As Long
#Else
Public Declare Function cpGetCANMsg Lib "Brenlo" (ByVal channel As Byte, ByRef data As Byte, _
    ByRef length As Byte, ByRef identifier As Long) As Long
#End If

' Sets the channel's bus-error and overrun counters to 0. 1 done, 0 refused or channel bad.
#If VBA7 Then
Public Declare PtrSafe Function cpResetErrorCounters Lib "Brenlo" (ByVal channel As Byte) As Long
#Else
Public Declare Function cpResetErrorCounters Lib "Brenlo" (ByVal channel As Byte) As Long
#End If

' Empties the channel's receive queue. 1 done, 0 refused or channel bad.
#If VBA7 Then
Public Declare PtrSafe Function cpResetMsgQue Lib "Brenlo" (ByVal channel As Byte) As Long
#Else
Public Declare Function cpResetMsgQue Lib "Brenlo" (ByVal channel As Byte) As Long
#End If

' Bit timing and two acceptance filters; the low 11 bits of each code and mask are used. Blocks
' about 350 ms after the driver accepts the settings. 1 applied, 0 not.
#If VBA7 Then
Public Declare PtrSafe Function cpSetBusParam Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, ByVal code1 As Long, ByVal mask1 As Long, _
    ByVal code2 As Long, ByVal mask2 As Long) As Long
#Else
Public Declare Function cpSetBusParam Lib "Brenlo" (ByVal channel As Byte, ByVal timing0 As Byte, _
    ByVal timing1 As Byte, ByVal code1 As Long, ByVal mask1 As Long, ByVal code2 As Long, _
    ByVal mask2 As Long) As Long
#End If

' As cpSetBusParam, with the eight filter bytes given to the driver unchanged.
#If VBA7 Then
Public Declare PtrSafe Function cpSetBusParamEx Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, ByVal code1Byte0 As Byte, _
    ByVal code1Byte1 As Byte, ByVal code2Byte0 As Byte, ByVal code2Byte1 As Byte, _
    ByVal mask1Byte0 As Byte, ByVal mask1Byte1 As Byte, ByVal mask2Byte0 As Byte, _
    ByVal mask2Byte1 As Byte) As Long
#Else
Public Declare Function cpSetBusParamEx Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, ByVal code1Byte0 As Byte, _
    ByVal code1Byte1 As Byte, ByVal code2Byte0 As Byte, ByVal code2Byte1 As Byte, _
    ByVal mask1Byte0 As Byte, ByVal mask1Byte1 As Byte, ByVal mask2Byte0 As Byte, _
    ByVal mask2Byte1 As Byte) As Long
#End If

' Blinks the channel's communications LED. One byte: nonzero when the driver accepted the request.
#If VBA7 Then
Public Declare PtrSafe Function cpBlinkCommsLED Lib "Brenlo" (ByVal channel As Byte, _
    ByVal blinkValue As Byte) As Byte
#Else
Public Declare Function cpBlinkCommsLED Lib "Brenlo" (ByVal channel As Byte, _
    ByVal blinkValue As Byte) As Byte
#End If

' Blinks the channel's error LED. One byte: nonzero when the driver accepted the request.
#If VBA7 Then
Public Declare PtrSafe Function cpBlinkErrorLED Lib "Brenlo" (ByVal channel As Byte, _
    ByVal blinkValue As Byte) As Byte
#Else
Public Declare Function cpBlinkErrorLED Lib "Brenlo" (ByVal channel As Byte, _
    ByVal blinkValue As Byte) As Byte
#End If

' Writes the bus-error and overrun counters; reserved is always written 0. 1 counters read, 0 not.
' Nothing is written for a channel of 20 or more, before the first cpConnectDriver, for a channel
' whose object could not be allocated, or when any pointer is null; otherwise all three are cleared
' first, so a channel whose device did not open, or a refused request, leaves them 0.
#If VBA7 Then
Public Declare PtrSafe Function cpGetErrorCounters Lib "Brenlo" (ByVal channel As Byte, _
    ByRef busErrors As Long, ByRef reserved As Long, ByRef overruns As Long) As Long
#Else
Public Declare Function cpGetErrorCounters Lib "Brenlo" (ByVal channel As Byte, _
    ByRef busErrors As Long, ByRef reserved As Long, ByRef overruns As Long) As Long
#End If

' Asks the driver to disable the channel; 1 the driver accepted. What the channel does then is the
' driver's: the virtual card takes it off the bus until cpSetBusParam or cpSetBusParamEx configures
' it again. The device stays open.
#If VBA7 Then
Public Declare PtrSafe Function cpDisableCAN Lib "Brenlo" (ByVal channel As Byte) As Long
#Else
Public Declare Function cpDisableCAN Lib "Brenlo" (ByVal channel As Byte) As Long
#End If
' END exports
