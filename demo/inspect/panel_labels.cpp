// Prints the label texts of a running canpanel window, one "name: text" line each, for the demo
// script that runs canpanel where nobody can see it. Exit 1 when no window appears within 10 s.
// With --title it prints the window's title, which the script needs to find the window itself.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "panel_texts.h"
#include "resource.h"

namespace {

struct Label {
    int id;
    const char* name;
};

constexpr Label kLabels[] = {
    {IDC_LABEL9, "Label9"},        {IDC_LABEL1, "Label1"},        {IDC_LABEL4, "Label4"},
    {IDC_LABEL2, "Label2"},        {IDC_LBLRCVCOUNTER, "lblRcvCounter"}, {IDC_LABEL3, "Label3"},
    {IDC_LBLMSG, "lblMsg"},        {IDC_LABEL5, "Label5"},        {IDC_LABEL7, "Label7"},
    {IDC_LABEL6, "Label6"},        {IDC_LABEL8, "Label8"},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--title") == 0) {
        std::printf("%s\n", panel_texts::kWindowTitle);
        return 0;
    }
    HWND form = nullptr;
    for (int waited = 0; form == nullptr && waited < 10000; waited += 100) {
        form = FindWindowA(nullptr, panel_texts::kWindowTitle);
        if (form == nullptr) Sleep(100);
    }
    if (form == nullptr) {
        std::fprintf(stderr, "panel_labels: no canpanel window\n");
        return 1;
    }
    for (const Label& label : kLabels) {
        char text[256] = "";
        SendMessageA(GetDlgItem(form, label.id), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
        std::printf("%s: %s\n", label.name, text);
    }
    return 0;
}
