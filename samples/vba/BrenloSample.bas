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

' BTR0 and BTR1 of the standard bit rates, as Brenlo.h names them.
' BEGIN bit timing table (sdk/bit_timing_blocks.py writes it from protocol/bit_timings.txt)
Private Const BRENLO_BTR0_10K As Byte = &H31
Private Const BRENLO_BTR1_10K As Byte = &H1C
Private Const BRENLO_BTR0_20K As Byte = &H18
Private Const BRENLO_BTR1_20K As Byte = &H1C
Private Const BRENLO_BTR0_50K As Byte = &H9
Private Const BRENLO_BTR1_50K As Byte = &H1C
Private Const BRENLO_BTR0_100K As Byte = &H4
Private Const BRENLO_BTR1_100K As Byte = &H1C
Private Const BRENLO_BTR0_125K As Byte = &H3
Private Const BRENLO_BTR1_125K As Byte = &H1C
Private Const BRENLO_BTR0_250K As Byte = &H1
Private Const BRENLO_BTR1_250K As Byte = &H1C
Private Const BRENLO_BTR0_500K As Byte = &H0
Private Const BRENLO_BTR1_500K As Byte = &H1C
Private Const BRENLO_BTR0_800K As Byte = &H0
Private Const BRENLO_BTR1_800K As Byte = &H16
Private Const BRENLO_BTR0_1M As Byte = &H0
Private Const BRENLO_BTR1_1M As Byte = &H14
' END bit timing table

Public Sub SendAndReceive()
    Dim message(0 To 7) As Byte, received(0 To 7) As Byte
    Dim length As Byte, identifier As Long, waited As Long
    Dim busErrors As Long, reserved As Long, overruns As Long

    Debug.Print "channels opened: " & cpConnectDriver()
    ' Codes 0 and masks &H7FF ("any" in every identifier bit): every frame passes.
    If cpSetBusParam(0, BRENLO_BTR0_125K, BRENLO_BTR1_125K, 0, &H7FF, 0, &H7FF) = 0 Or _
       cpSetBusParam(1, BRENLO_BTR0_125K, BRENLO_BTR1_125K, 0, &H7FF, 0, &H7FF) = 0 Then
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
