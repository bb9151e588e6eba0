// A modal input box: a prompt, one line of reply, OK and Cancel (the IDD_INPUTBOX dialog).
#pragma once

#include <windows.h>

#include <string>

// Returns the reply as typed, or an empty text for Cancel.
std::string runInputBox(HINSTANCE instance, HWND owner, const std::string& prompt, const std::string& title,
                        const std::string& defaultReply);
