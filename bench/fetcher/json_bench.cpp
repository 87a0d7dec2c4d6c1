// Times the fetcher's answer screening (strict read + checks) and result writing on one answer
// file: mervane-json-bench ANSWER.json [ITERATIONS]. Prints one line of figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "document.h"
#include "screen.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ANSWER.json [ITERATIONS]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string answer((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    const int iterations = argc > 2 ? std::atoi(argv[2]) : 20;
    using Clock = std::chrono::steady_clock;
    Clock::duration screenTime{}, writeTime{};
    std::size_t written = 0;
    for (int i = 0; i < iterations; ++i) {
        std::string body;
        body.reserve(answer.size() + mervane::readPadding);
        body = answer;
        const auto t0 = Clock::now();
        auto data = mervane::screenOptions(body);
        const auto t1 = Clock::now();
        if (!data) {
            std::fprintf(stderr, "the answer did not pass screening\n");
            return 1;
        }
        mervane::ResultMap result;
        result.emplace("tickers", std::move(*data));
        const auto t2 = Clock::now();
        const std::string document = mervane::writeDocument(result);
        const auto t3 = Clock::now();
        written = document.size();
        screenTime += t1 - t0;
        writeTime += t3 - t2;
    }
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double mb = static_cast<double>(answer.size()) * iterations / 1e6;
    std::printf(
        "answer_bytes=%zu document_bytes=%zu iterations=%d screen_MBps=%.0f write_MBps=%.0f "
        "screen_and_write_MBps=%.0f ms_per_answer=%.2f\n",
        answer.size(), written, iterations, mb / seconds(screenTime), mb / seconds(writeTime),
        mb / seconds(screenTime + writeTime), 1000 * seconds(screenTime + writeTime) / iterations);
    return 0;
}
