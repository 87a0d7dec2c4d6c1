// macOS: the interpreter comes with Apple's command line tools, and the application belongs in
// the Applications folder.
#include "failure_texts.h"

namespace tarvo {

FailureTexts macosFailureTexts() {
    return {
        "无法启动行情服务。请先安装 Apple 命令行工具，并将应用放入「应用程序」。",
        "启动超时。请检查 Apple 命令行工具和本机端口后重新打开。",
        "本机行情服务已停止。请确认已安装 Apple 命令行工具，且没有另一个公开版正在运行。",
        // The system's web view always runs its content in a sandbox.
        "无法启动网页内容的隔离环境。请更新系统后重新打开。",
        "",  // an application always has the window server
        "",  // the system's web view always reaches the window server
    };
}

}  // namespace tarvo
