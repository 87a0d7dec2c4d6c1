/*
 * Composes the failed write's message; path and reason go in unchanged.
 */
#include "texts.h"

namespace tarvo {

std::string writeFailedText(const std::string& path, const std::string& reason) {
    return "无法存储“" + path + "”：" + reason;
}

}  // namespace tarvo
