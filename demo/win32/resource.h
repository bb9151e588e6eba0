// Resource and control identifiers of canpanel (shared by canpanel.rc, the window and the GUI test).
#pragma once

#define IDI_CANPANEL 1

// The channel input box.
#define IDD_INPUTBOX 100
#define IDC_INPUT_PROMPT 1000
#define IDC_INPUT_REPLY 1001

// Form1's buttons, in their focus order.
#define IDC_COMMAND1 1101
#define IDC_COMMAND2 1102
#define IDC_COMMAND3 1103
#define IDC_COMMAND4 1104
#define IDC_COMMAND5 1105
#define IDC_COMMAND6 1106

// Form1's labels.
#define IDC_LABEL1 1201
#define IDC_LABEL2 1202
#define IDC_LABEL3 1203
#define IDC_LABEL4 1204
#define IDC_LABEL5 1205
#define IDC_LABEL6 1206
#define IDC_LABEL7 1207
#define IDC_LABEL8 1208
#define IDC_LABEL9 1209
#define IDC_LBLRCVCOUNTER 1210
#define IDC_LBLMSG 1211
