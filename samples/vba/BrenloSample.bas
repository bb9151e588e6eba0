Attribute VB_Name = "BrenloSample"
' Brenlo sample for VBA and VB6: import it beside vb/BRENLO_DLL.bas (VBA: File > Import File) and
' run SendAndReceive. Channels 0 and 1 go on the bus at 125 kbit/s; a frame sent on channel 0 is
' waited for on channel 1 for up to one second, polling every millisecond, since the library has
' no blocking receive. Brenlo.dll (x86, or x64 for 64-bit Office) goes beside the document or
' on the PATH.
Option Explicit

#If VBA7 Then
Private Declare PtrSafe Sub Sleep Lib "kernel32" (ByVal milliseconds As Long)
#Else
Private Declare Sub Sleep Lib "kernel32" (ByVal milliseconds As Long)
#End If

' BTR0 and BTR1 for 125 kbit/s: BRENLO_BTR0_125K and BRENLO_BTR1_125K of Brenlo.h.
Private Const BTR0_125K As Byte = &H3
Private Const BTR1_125K As Byte = &H1C

Public Sub SendAndReceive()
    Dim message(0 To 7) As Byte, received(0 To 7) As Byte
    Dim length As Byte, identifier As Long, waited As Long
    Dim busErrors As Long, reserved As Long, overruns As Long

    Debug.Print "channels opened: " & cpConnectDriver()
    ' Codes 0 and masks &H7FF ("any" in every identifier bit): every frame passes.
    If cpSetBusParam(0, BTR0_125K, BTR1_125K, 0, &H7FF, 0, &H7FF) = 0 Or _
       cpSetBusParam(1, BTR0_125K, BTR1_125K, 0, &H7FF, 0, &H7FF) = 0 Then
        Debug.Print "channel 0 or 1 did not open"
        Exit Sub
    End If
    message(0) = &HA: message(1) = &H3C: message(2) = &HB
    If cpSendCANMsg(0, message(0), 3, &H780) = 0 Then
        Debug.Print "send refused"
        Exit Sub
    End If
    Do While cpGetCANMsg(1, received(0), length, identifier) = 0
        If waited >= 1000 Then
            Debug.Print "nothing within 1000 ms"
            Exit Sub
        End If
        Sleep 1
        waited = waited + 1
    Loop
    Debug.Print "received identifier &H" & Hex(identifier) & ", " & length & " bytes, first " & received(0)
    If cpGetErrorCounters(1, busErrors, reserved, overruns) <> 0 Then
        Debug.Print "bus errors " & busErrors & ", overruns " & overruns
    End If
End Sub
