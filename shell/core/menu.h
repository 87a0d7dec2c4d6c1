// The main menu as data: the adapter builds the platform's menu bar from it.
#pragma once

#include "platform.h"

namespace tarvo {

// The three menus "Tarvo Markets", "窗口" (the Windows menu) and "编辑", with their items in
// order. newChart and tools go to the controller; the rest are the platform's standard actions.
MenuBar menuBar();

}  // namespace tarvo
