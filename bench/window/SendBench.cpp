// The cost of one synchronous cross-thread send: a worker sends messages one after another
// to a window whose owner thread sits in a modal loop, as the downloader's notifications
// reach the relay window and the procedures' messages reach the dialog. Reports the time
// of one send (best of --rounds) and the heap allocations made per send (operator new
// calls counted while the worker sends).
// With --gap-us G the worker works G microseconds between two sends, as a downloader does
// between its notifications, so the owner thread has fallen asleep when each send comes.
// Usage: bench_send [--sends N] [--rounds N] [--gap-us G]

#include "bench/BenchTable.h"
#include "platform/Thread.h"
#include "platform/Window.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kMsgCount = platform::kMsgUser + 1;

struct Result {
    double nsPerSend = 0;
    double allocationsPerSend = 0;
};

// Busy work for about us microseconds (not a sleep: the worker stays on its processor).
void Work(int us) {
    if (us <= 0) return;
    const auto until = Clock::now() + std::chrono::microseconds(us);
    while (Clock::now() < until) {
    }
}

// One round: a user-interface thread in RunModal, a worker sending `sends` messages with
// gapUs of work before each.
Result Round(int sends, int gapUs) {
    platform::ManualResetEvent ready;
    platform::WindowHandle window;
    uint64_t handled = 0;
    platform::Thread ui;
    ui.Start([&] {
        window = platform::MakeWindow("BENCH_SEND", [&](platform::WindowHandle, uint32_t message,
                                                          platform::WParam wParam, platform::LParam) {
            if (message == kMsgCount) handled += wParam;
            return platform::LResult{1};
        });
        ready.Set();
        platform::RunModal(window);
        platform::DestroyWindow(window);
    });
    ready.Wait(UINT32_MAX);

    Result result;
    platform::Thread worker;
    worker.Start([&] {
        for (int i = 0; i < 1000; ++i) platform::SendToWindow(window, kMsgCount, 1, 0);  // warm up
        const uint64_t allocationsBefore = g_allocations.load();
        const auto start = Clock::now();
        for (int i = 0; i < sends; ++i) {
            Work(gapUs);
            platform::SendToWindow(window, kMsgCount, 1, 0);
        }
        const double seconds =
            std::chrono::duration<double>(Clock::now() - start).count() - double(gapUs) * 1e-6 * sends;
        result.allocationsPerSend = double(g_allocations.load() - allocationsBefore) / sends;
        result.nsPerSend = seconds * 1e9 / sends;
    });
    worker.Join();
    platform::EndModal(window, 0);
    ui.Join();
    if (handled != uint64_t(sends) + 1000) std::printf("FAILED: %llu of %d sends handled\n",
                                                       static_cast<unsigned long long>(handled), sends + 1000);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int sends = 200000;
    int rounds = 5;
    int gapUs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sends" && i + 1 < argc) sends = std::max(1, std::atoi(argv[++i]));
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--gap-us" && i + 1 < argc) gapUs = std::max(0, std::atoi(argv[++i]));
        else {
            std::printf("usage: %s [--sends N] [--rounds N] [--gap-us G]\n", argv[0]);
            return 2;
        }
    }
    Result best;
    best.nsPerSend = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const Result result = Round(sends, gapUs);
        if (result.nsPerSend < best.nsPerSend) best = result;
    }
    std::printf("cross-thread send: %.2f us per send, %.3f allocations per send (best of %d rounds of %d)\n",
                best.nsPerSend / 1000.0, best.allocationsPerSend, rounds, sends);
    benchtable::Row("one cross-thread send", benchtable::Figure(best.nsPerSend / 1000.0, "us", 2) + ", " +
                        benchtable::Figure(best.allocationsPerSend, "alloc", 3),
                    "-", "-", "no allocation", best.allocationsPerSend == 0);
    return 0;
}
