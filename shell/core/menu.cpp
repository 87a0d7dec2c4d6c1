/*
 * Returns the menu bar as a fresh value built from fixed entries, each item pairing a label with
 * an action and a key letter (0 where there is none), while the flag that closes each menu is true
 * for "窗口" alone.
 */
#include "menu.h"

namespace tarvo {

MenuBar menuBar() {
    return {
        Menu{"Tarvo Markets",
             {
                 {"关于 Tarvo Markets 公开版", Action::about, 0},
                 {"隐藏", Action::hide, 'h'},
                 {"退出 Tarvo Markets 公开版", Action::quit, 'q'},
             },
             false},
        Menu{"窗口",
             {
                 {"新建图表", Action::newChart, 'n'},
                 {"打开工具箱", Action::tools, 't'},
                 {"关闭窗口", Action::closeWindow, 'w'},
                 {"最小化", Action::minimize, 'm'},
             },
             true},
        Menu{"编辑",
             {
                 {"剪切", Action::cut, 'x'},
                 {"复制", Action::copy, 'c'},
                 {"粘贴", Action::paste, 'v'},
                 {"全选", Action::selectAll, 'a'},
             },
             false},
    };
}

}  // namespace tarvo
