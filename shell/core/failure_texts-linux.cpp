// Linux: the service runs on the system's python3, and the port and the single running copy
// are what the user can check.
#include "failure_texts.h"

namespace tarvo {

FailureTexts linuxFailureTexts() {
    return {
        "无法启动行情服务。请先安装 python3（/usr/bin/python3），并确认个人数据文件夹可以写入。",
        "启动超时。请检查 /usr/bin/python3 和本机端口 18784 后重新打开。",
        "本机行情服务已停止。请确认已安装 python3（/usr/bin/python3），端口 18784 "
        "未被占用，且没有另一个公开版正在运行。",
        "无法启动网页内容的隔离环境。请安装 bubblewrap（/usr/bin/bwrap），并确认系统允许"
        "创建用户命名空间。",
        // For the command line that started it, in the words of its manual page.
        "tarvodesk: needs a graphical session (X11 or Wayland), but no display could be opened",
        "网页内容的隔离环境无法连接到当前显示。请在本机的图形会话中打开公开版（不支持远程或"
        "经由网络转发的显示）。",
    };
}

}  // namespace tarvo
