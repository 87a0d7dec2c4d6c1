// Every text the shell itself shows, in one table: window and alert titles, buttons, panel
// titles and the messages the controller composes. Menu titles are in the menu table
// (menu.cpp), window titles beside the title rule (navigation.cpp, window_rules.h); the failure
// advice, which names one platform's own parts, is in failure_texts-*.cpp. Adapters show these
// texts and write none of their own.
#pragma once

#include <string>

namespace tarvo {

struct Texts {
    const char* productName;  // the application's name: alert titles, About, the desktop
    const char* quit;         // the failure alert's one button
    const char* ok;           // an error alert's one button
    const char* cancel;       // a panel's cancel button
    const char* saveTitle;    // the save panel's title and its accept button
    const char* openTitle;    // the open panel's title and its accept button
    const char* pageStopped;  // a page whose web process keeps ending
    const char* csvFilter;    // the name of the open panel's only filter
};

inline constexpr Texts shellTexts{
    "Tarvo Markets 公开版",
    "退出",
    "好",
    "取消",
    "存储",
    "打开",
    "此窗口的网页进程反复停止，页面无法重新载入。请关闭此窗口。",
    "CSV",
};

// A failed export write: the chosen file, then the system's own reason.
std::string writeFailedText(const std::string& path, const std::string& reason);

}  // namespace tarvo
