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

' Closes every channel, then opens all that exist: the count of channels opened, 0 for none.
' Call it first; calling it again reopens the channels.
#If VBA7 Then
Public Declare PtrSafe Function cpConnectDriver Lib "Brenlo" () As Long
#Else
Public Declare Function cpConnectDriver Lib "Brenlo" () As Long
#End If

' Sends length (0 to 8) bytes with the identifier. 0: not sent (bad channel or length, channel
' not open, or refused by the driver 750 times, 1 ms apart).
#If VBA7 Then
Public Declare PtrSafe Function cpSendCANMsg Lib "Brenlo" (ByVal channel As Byte, _
    ByRef data As Byte, ByVal length As Byte, ByVal identifier As Long) As Long
#Else
Public Declare Function cpSendCANMsg Lib "Brenlo" (ByVal channel As Byte, _
    ByRef data As Byte, ByVal length As Byte, ByVal identifier As Long) As Long
#End If

' Takes one received message into data (8 bytes written), length and identifier. 0: no message.
#If VBA7 Then
Public Declare PtrSafe Function cpGetCANMsg Lib "Brenlo" (ByVal channel As Byte, _
    ByRef data As Byte, ByRef length As Byte, ByRef identifier As Long) As Long
#Else
Public Declare Function cpGetCANMsg Lib "Brenlo" (ByVal channel As Byte, _
    ByRef data As Byte, ByRef length As Byte, ByRef identifier As Long) As Long
#End If

' Sets the channel's bus-error and overrun counters to 0. 0: not done (or channel not open).
#If VBA7 Then
Public Declare PtrSafe Function cpResetErrorCounters Lib "Brenlo" (ByVal channel As Byte) As Long
#Else
Public Declare Function cpResetErrorCounters Lib "Brenlo" (ByVal channel As Byte) As Long
#End If

' Empties the channel's receive queue. 0: not done (or channel not open).
#If VBA7 Then
Public Declare PtrSafe Function cpResetMsgQue Lib "Brenlo" (ByVal channel As Byte) As Long
#Else
Public Declare Function cpResetMsgQue Lib "Brenlo" (ByVal channel As Byte) As Long
#End If

' Bit timing and two acceptance filters (low 11 bits of each code and mask); takes about 350 ms.
' 0: not applied.
#If VBA7 Then
Public Declare PtrSafe Function cpSetBusParam Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, ByVal code1 As Long, ByVal mask1 As Long, _
    ByVal code2 As Long, ByVal mask2 As Long) As Long
#Else
Public Declare Function cpSetBusParam Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, ByVal code1 As Long, ByVal mask1 As Long, _
    ByVal code2 As Long, ByVal mask2 As Long) As Long
#End If

' As cpSetBusParam, with the eight filter bytes given to the driver unchanged. 0: not applied.
#If VBA7 Then
Public Declare PtrSafe Function cpSetBusParamEx Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, _
    ByVal code1Byte0 As Byte, ByVal code1Byte1 As Byte, ByVal code2Byte0 As Byte, ByVal code2Byte1 As Byte, _
    ByVal mask1Byte0 As Byte, ByVal mask1Byte1 As Byte, ByVal mask2Byte0 As Byte, ByVal mask2Byte1 As Byte) As Long
#Else
Public Declare Function cpSetBusParamEx Lib "Brenlo" (ByVal channel As Byte, _
    ByVal timing0 As Byte, ByVal timing1 As Byte, _
    ByVal code1Byte0 As Byte, ByVal code1Byte1 As Byte, ByVal code2Byte0 As Byte, ByVal code2Byte1 As Byte, _
    ByVal mask1Byte0 As Byte, ByVal mask1Byte1 As Byte, ByVal mask2Byte0 As Byte, ByVal mask2Byte1 As Byte) As Long
#End If

' Blinks the channel's communications or error LED. Byte result, 0: the driver did not accept it.
#If VBA7 Then
Public Declare PtrSafe Function cpBlinkCommsLED Lib "Brenlo" (ByVal channel As Byte, ByVal blinkValue As Byte) As Byte
Public Declare PtrSafe Function cpBlinkErrorLED Lib "Brenlo" (ByVal channel As Byte, ByVal blinkValue As Byte) As Byte
#Else
Public Declare Function cpBlinkCommsLED Lib "Brenlo" (ByVal channel As Byte, ByVal blinkValue As Byte) As Byte
Public Declare Function cpBlinkErrorLED Lib "Brenlo" (ByVal channel As Byte, ByVal blinkValue As Byte) As Byte
#End If

' Reads the bus-error and overrun counters (reserved is written 0). 0: not read; for an existing
' channel that is not open the three are still set to 0, for a channel of 20 or more left alone.
#If VBA7 Then
Public Declare PtrSafe Function cpGetErrorCounters Lib "Brenlo" (ByVal channel As Byte, _
    ByRef busErrors As Long, ByRef reserved As Long, ByRef overruns As Long) As Long
#Else
Public Declare Function cpGetErrorCounters Lib "Brenlo" (ByVal channel As Byte, _
    ByRef busErrors As Long, ByRef reserved As Long, ByRef overruns As Long) As Long
#End If

' Takes the channel off the bus until cpSetBusParam or cpSetBusParamEx sets it up again.
' 0: not done.
#If VBA7 Then
Public Declare PtrSafe Function cpDisableCAN Lib "Brenlo" (ByVal channel As Byte) As Long
#Else
Public Declare Function cpDisableCAN Lib "Brenlo" (ByVal channel As Byte) As Long
#End If
