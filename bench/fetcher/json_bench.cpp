// Times the fetcher's answer screening and result writing on one answer file:
// mervane-json-bench ANSWER.json [ITERATIONS]. Prints one line of figures: the path the program
// takes (the data written straight from the body where it is already in the document's form,
// one gathered write to /dev/null), and the full reader and writer on the same answer.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "answer.h"
#include "compact_screen.h"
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
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    using Clock = std::chrono::steady_clock;
    Clock::duration keptTime{}, fullScreenTime{}, fullWriteTime{};
    std::vector<double> perAnswer;  // seconds of the program's path, one per iteration
    std::size_t written = 0;
    const bool sliced = mervane::compactScreen(answer, std::nullopt).has_value();
    for (int i = 0; i < iterations; ++i) {
        // The program's path: the body is taken over whole, as it arrives from the transfer.
        std::string body;
        body.reserve(answer.size() + mervane::readPadding);
        body = answer;
        const auto t0 = Clock::now();
        auto kept = mervane::keepOptions(std::move(body));
        if (!kept) {
            std::fprintf(stderr, "the answer did not pass screening\n");
            return 1;
        }
        mervane::KeptMap result;
        result.emplace("tickers", std::move(*kept));
        mervane::writeDocument(sink, result);
        const auto t1 = Clock::now();
        keptTime += t1 - t0;
        perAnswer.push_back(std::chrono::duration<double>(t1 - t0).count());
        written = mervane::documentText(result).size();

        // The full reader and writer alone.
        std::string again;
        again.reserve(answer.size() + mervane::readPadding);
        again = answer;
        const auto t2 = Clock::now();
        auto data = mervane::screenOptions(again);
        const auto t3 = Clock::now();
        mervane::ResultMap full;
        full.emplace("tickers", std::move(*data));
        const std::string document = mervane::writeDocument(full);
        const auto t4 = Clock::now();
        fullScreenTime += t3 - t2;
        fullWriteTime += t4 - t3;
    }
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    const double mb = static_cast<double>(answer.size()) * iterations / 1e6;
    // The median and the best iteration: the machine may be busy with other work.
    std::sort(perAnswer.begin(), perAnswer.end());
    const double median = perAnswer[perAnswer.size() / 2];
    const double answerMb = static_cast<double>(answer.size()) / 1e6;
    std::printf(
        "answer_bytes=%zu document_bytes=%zu iterations=%d straight_from_body=%s "
        "screen_and_write_MBps=%.0f best_MBps=%.0f mean_MBps=%.0f ms_per_answer=%.3f "
        "full_reader_MBps=%.0f full_writer_MBps=%.0f full_screen_and_write_MBps=%.0f\n",
        answer.size(), written, iterations, sliced ? "yes" : "no", answerMb / median,
        answerMb / perAnswer.front(), mb / seconds(keptTime), 1000 * median,
        mb / seconds(fullScreenTime), mb / seconds(fullWriteTime),
        mb / seconds(fullScreenTime + fullWriteTime));
    ::close(sink);
    return 0;
}
