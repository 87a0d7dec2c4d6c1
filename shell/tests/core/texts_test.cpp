// The failure alerts' texts of each platform: the same messages, each opening with what
// went wrong in the same words, then advice that names only that platform's own parts.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "failure_texts.h"

namespace tarvo {
namespace {

std::string firstSentence(const std::string& text) {
    return text.substr(0, text.find("。") + std::string("。").size());
}

TEST(FailureTexts, EveryPlatformSaysWhatWentWrongThenGivesItsOwnAdvice) {
    struct Case {
        const char* platform;
        FailureTexts texts;
        std::vector<std::string> mustName;     // in every text's advice
        std::vector<std::string> mustNotName;  // another platform's parts
    };
    const Case cases[] = {
        {"linux", linuxFailureTexts(), {"python3"}, {"Apple", "「应用程序」", "macOS"}},
        {"macos", macosFailureTexts(), {"Apple 命令行工具"}, {"python3", "/usr/bin", "Linux"}},
    };
    const FailureTexts reference = macosFailureTexts();
    for (const auto& c : cases) {
        const std::pair<std::string, std::string> texts[] = {
            {c.texts.cannotStart, reference.cannotStart},
            {c.texts.startTimedOut, reference.startTimedOut},
            {c.texts.serviceStopped, reference.serviceStopped},
        };
        for (const auto& [text, same] : texts) {
            EXPECT_EQ(firstSentence(text), firstSentence(same)) << c.platform << ": " << text;
            EXPECT_GT(text.size(), firstSentence(text).size()) << c.platform << ": no advice";
            for (const auto& part : c.mustName) {
                EXPECT_NE(text.find(part), std::string::npos) << c.platform << ": " << text;
            }
            for (const auto& part : c.mustNotName) {
                EXPECT_EQ(text.find(part), std::string::npos) << c.platform << ": " << text;
            }
        }
        // The web content's sandbox is not the service: same form, none of the service's
        // advice, and still nothing of another platform's.
        const std::string& sandbox = c.texts.noSandbox;
        EXPECT_EQ(firstSentence(sandbox), firstSentence(reference.noSandbox)) << c.platform;
        EXPECT_GT(sandbox.size(), firstSentence(sandbox).size()) << c.platform << ": no advice";
        for (const auto& part : c.mustNotName) {
            EXPECT_EQ(sandbox.find(part), std::string::npos) << c.platform << ": " << sandbox;
        }
    }
}

TEST(FailureTexts, LinuxAdviceNamesTheInterpreterThePortAndTheOtherCopy) {
    const FailureTexts texts = linuxFailureTexts();
    EXPECT_NE(texts.cannotStart.find("/usr/bin/python3"), std::string::npos);
    EXPECT_NE(texts.startTimedOut.find("18784"), std::string::npos);
    EXPECT_NE(texts.serviceStopped.find("18784"), std::string::npos);
    EXPECT_NE(texts.serviceStopped.find("没有另一个公开版正在运行"), std::string::npos);
    EXPECT_NE(texts.noSandbox.find("bubblewrap"), std::string::npos);
}

TEST(FailureTexts, MacosKeepsTheOriginalWording) {
    const FailureTexts macos = macosFailureTexts();
    EXPECT_EQ(macos.cannotStart,
              "无法启动行情服务。请先安装 Apple 命令行工具，并将应用放入「应用程序」。");
    EXPECT_EQ(macos.startTimedOut, "启动超时。请检查 Apple 命令行工具和本机端口后重新打开。");
    EXPECT_EQ(macos.serviceStopped,
              "本机行情服务已停止。请确认已安装 Apple 命令行工具，且没有另一个公开版正在运行。");
}

}  // namespace
}  // namespace tarvo
