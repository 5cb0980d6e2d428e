// The message layer with several threads: sends served by the owner thread (also inside
// nested modal loops), posts, timers, calls on the owner thread, destruction with senders
// waiting, and the modal loop's end and filter.

#include "platform/Window.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Ids above kMsgUser. Each test gives them its own meaning, and kMsgPing is the one most
// procedures count or answer.
constexpr uint32_t kMsgPing = kMsgUser + 1;
constexpr uint32_t kMsgOpenBox = kMsgUser + 2;
constexpr uint32_t kMsgStartNext = kMsgUser + 3;
constexpr uint32_t kMsgSecondStarted = kMsgUser + 4;
constexpr uint32_t kMsgDestroySelf = kMsgUser + 5;

// A window whose procedure is a lambda of the test; destroyed with the fixture.
class OwnedWindow {
public:
    // The window is made here and destroyed by the destructor. DestroyWindow from another thread
    // returns false, so an OwnedWindow has to end on the thread that built it.
    OwnedWindow(std::string_view cls, WindowProc proc) : m_handle(MakeWindow(cls, std::move(proc))) {}
    ~OwnedWindow() { DestroyWindow(m_handle); }
    WindowHandle Get() const { return m_handle; }

private:
    WindowHandle m_handle;
};

TEST(WindowTest, SendsFromSeveralThreadsRunOnTheOwnerAndReturnResults) {
    constexpr int kThreads = 4;
    constexpr int kSends = 200;
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> wrongThread{false};
    int handled = 0;  // touched only by the owner thread
    WindowHandle self;
    OwnedWindow window("test", [&](WindowHandle w, uint32_t msg, WParam wp, LParam lp) -> LResult {
        if (msg != kMsgPing) return DefaultWindowProc(w, msg, wp, lp);
        if (std::this_thread::get_id() != ui) wrongThread = true;
        // The 800th ping (4 threads times 200) ends the loop with 42, so RunModal returns only
        // after every send has been served.
        if (++handled == kThreads * kSends) EndModal(w, 42);
        return static_cast<LResult>(wp) * 3 + lp;
    });
    self = window.Get();
    std::atomic<int> badResults{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < kSends; ++i) {
                // The thread index shifted by 33 sets bits above 32: t=1, i=5 gives 0x200000005. A
                // result that lost the high half would then fail the wp * 3 + 1 check.
                WParam wp = static_cast<WParam>(t) << 33 | static_cast<WParam>(i);  // above 32 bits
                if (SendToWindow(self, kMsgPing, wp, 1) != static_cast<LResult>(wp) * 3 + 1) ++badResults;
            }
        });
    }
    // The workers' sends are served only while this owner thread runs the loop; without it they
    // would stay blocked.
    EXPECT_EQ(RunModal(self), 42);
    for (auto& w : workers) w.join();
    EXPECT_EQ(handled, kThreads * kSends);
    EXPECT_EQ(badResults.load(), 0);
    EXPECT_FALSE(wrongThread.load());
}

TEST(WindowTest, SendOnTheOwnerThreadCallsTheProcedureDirectly) {
    int calls = 0;
    OwnedWindow window("test", [&](WindowHandle, uint32_t msg, WParam wp, LParam) -> LResult {
        if (msg == kMsgPing) ++calls;
        return static_cast<LResult>(wp);
    });
    // A send from the owner thread runs the procedure at once and returns its value, here 7. A
    // default WindowHandle names no window and gives 0.
    EXPECT_EQ(SendToWindow(window.Get(), kMsgPing, 7, 0), 7);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(SendToWindow(WindowHandle{}, kMsgPing, 7, 0), 0);
}

TEST(WindowTest, WorkerSendIsServedWhileTheOwnerIsInsideANestedModalBox) {
    int pingsSeenDuringBox = 0;
    bool boxOpen = false;
    WindowHandle box;
    std::thread worker;
    OwnedWindow dialog("dialog", [&](WindowHandle w, uint32_t msg, WParam wp, LParam lp) -> LResult {
        if (msg == kMsgOpenBox) {
            OwnedWindow boxWindow("box", DefaultWindowProc);
            box = boxWindow.Get();
            boxOpen = true;
            // The worker sends to the dialog while the box's loop runs, then ends the box.
            worker = std::thread([d = w, b = box] {
                SendToWindow(d, kMsgPing, 0, 0);
                EndModal(b, 1);
            });
            // This returns the 1 from EndModal(b, 1), which is passed on as the dialog loop's
            // result.
            LResult answer = RunModal(box);
            boxOpen = false;
            EndModal(w, answer);
            return 0;
        }
        if (msg == kMsgPing && boxOpen) ++pingsSeenDuringBox;
        return DefaultWindowProc(w, msg, wp, lp);
    });
    PostToWindow(dialog.Get(), kMsgOpenBox, 0, 0);
    EXPECT_EQ(RunModal(dialog.Get()), 1);
    worker.join();
    EXPECT_EQ(pingsSeenDuringBox, 1);
}

TEST(WindowTest, WorkerBlockedInItsFinalSendWhileTheOwnerStartsTheNextWorkerDoesNotDeadlock) {
    std::thread first, second;
    std::atomic<bool> firstReturned{false};
    OwnedWindow dialog("dialog", [&](WindowHandle w, uint32_t msg, WParam wp, LParam lp) -> LResult {
        if (msg == kMsgStartNext) {
            // Reaction to the first worker's final message: start the next worker at once,
            // while the first one is still inside its send.
            second = std::thread([w] { SendToWindow(w, kMsgSecondStarted, 0, 0); });
            return 5;
        }
        if (msg == kMsgSecondStarted) {
            EndModal(w, 9);
            return 0;
        }
        return DefaultWindowProc(w, msg, wp, lp);
    });
    first = std::thread([&, d = dialog.Get()] {
        EXPECT_EQ(SendToWindow(d, kMsgStartNext, 0, 0), 5);
        firstReturned = true;
    });
    EXPECT_EQ(RunModal(dialog.Get()), 9);
    first.join();
    second.join();
    EXPECT_TRUE(firstReturned.load());
}

TEST(WindowTest, DestroyingTheWindowReleasesAWorkerBlockedInASend) {
    std::atomic<bool> workerAboutToSend{false};
    std::atomic<int> pingsHandled{0};
    LResult workerResult = -5;
    std::thread worker;
    WindowHandle w = MakeWindow("dialog", [&](WindowHandle self, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == kMsgPing) ++pingsHandled;
        if (msg == kMsgDestroySelf) {
            // The close is confirmed while a worker is (about to be) blocked in a send.
            worker = std::thread([&, self] {
                workerAboutToSend = true;
                workerResult = SendToWindow(self, kMsgPing, 0, 0);
            });
            while (!workerAboutToSend) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            DestroyWindow(self);
        }
        return 1;
    });
    PostToWindow(w, kMsgDestroySelf, 0, 0);
    // A window destroyed inside its own loop makes RunModal return kModalWindowDestroyed instead
    // of an EndModal value.
    EXPECT_EQ(RunModal(w), kModalWindowDestroyed);
    worker.join();
    EXPECT_EQ(workerResult, 0);
    EXPECT_EQ(pingsHandled.load(), 0);
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(PostToWindow(w, kMsgPing, 0, 0));
    EXPECT_EQ(SendToWindow(w, kMsgPing, 0, 0), 0);
}

TEST(WindowTest, OwnerThreadEndingReleasesWaitingSenders) {
    std::atomic<uint64_t> handle{0};
    std::atomic<bool> release{false};
    std::atomic<bool> procRan{false};
    std::thread owner([&] {
        WindowHandle w = MakeWindow("orphan", [&](WindowHandle, uint32_t, WParam, LParam) -> LResult {
            procRan = true;
            return 1;
        });
        // Only the raw id crosses threads, through an atomic; the other thread rebuilds a
        // WindowHandle from it.
        handle = w.id;
        while (!release) std::this_thread::yield();
        // Ends without ever pumping: the window goes with the thread.
    });
    while (handle == 0) std::this_thread::yield();
    // The owner never pumps, so this send can be released only by the owner thread ending. It must
    // then return 0 without running the procedure.
    std::thread sender([&] { EXPECT_EQ(SendToWindow(WindowHandle{handle}, kMsgPing, 0, 0), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    release = true;
    owner.join();
    sender.join();
    EXPECT_FALSE(procRan.load());
    EXPECT_FALSE(IsWindow(WindowHandle{handle}));
}

TEST(WindowTest, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    std::atomic<uint64_t> otherWindow{0};
    std::atomic<bool> done{false};
    std::thread other([&] {
        WindowHandle w = MakeWindow("other", [&](WindowHandle, uint32_t msg, WParam wp, LParam) -> LResult {
            return msg == kMsgPing ? static_cast<LResult>(wp) + 1 : 0;
        });
        otherWindow = w.id;
        while (!done) PumpMessages(5);
        DestroyWindow(w);
    });
    while (otherWindow == 0) std::this_thread::yield();
    WindowHandle mine;
    std::thread::id ui = std::this_thread::get_id();
    bool ranHere = false;
    OwnedWindow window("mine", [&](WindowHandle, uint32_t msg, WParam wp, LParam) -> LResult {
        if (msg == kMsgPing) ranHere = std::this_thread::get_id() == ui;
        return static_cast<LResult>(wp) * 10;
    });
    mine = window.Get();
    // A plain cross-thread send to a window whose thread pumps in 5 ms slices: wp 1 comes back as
    // 2.
    EXPECT_EQ(SendToWindow(WindowHandle{otherWindow}, kMsgPing, 1, 0), 2);
    // While we wait for "other", it sends to our window: we serve it from inside our send.
    auto viaOther = CallOnOwnerThread(WindowHandle{otherWindow}, [&] { return SendToWindow(mine, kMsgPing, 4, 0); });
    ASSERT_TRUE(viaOther.has_value());
    EXPECT_EQ(*viaOther, 40);
    EXPECT_TRUE(ranHere);
    done = true;
    other.join();
}

TEST(WindowTest, PostedMessagesKeepTheirOrder) {
    std::vector<int> order;
    OwnedWindow window("test", [&](WindowHandle, uint32_t msg, WParam wp, LParam) -> LResult {
        if (msg == kMsgPing) order.push_back(static_cast<int>(wp));
        return 0;
    });
    std::thread poster([w = window.Get()] {
        for (int i = 0; i < 50; ++i) PostToWindow(w, kMsgPing, static_cast<WParam>(i), 0);
    });
    poster.join();
    // PumpMessages(0) dispatches what is already queued and returns how many it handled: the 50
    // posts, in posting order.
    EXPECT_EQ(PumpMessages(0), 50);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
}

TEST(WindowTest, TimersFireOnTheOwnerThreadUntilKilled) {
    int ticksA = 0, ticksB = 0;
    OwnedWindow window("timer", [&](WindowHandle w, uint32_t msg, WParam wp, LParam lp) -> LResult {
        if (msg != kMsgTimer) return DefaultWindowProc(w, msg, wp, lp);
        // Timer 512521 fires every 5 ms. Its third tick kills it and ends the loop with ticksB,
        // which stays 0 because timer 7 is due only after 60000 ms.
        if (wp == 512521 && ++ticksA == 3) {
            EXPECT_TRUE(KillTimer(w, 512521));
            EndModal(w, ticksB);
        }
        if (wp == 7) ++ticksB;
        return 0;
    });
    ASSERT_TRUE(SetTimer(window.Get(), 512521, 5));
    ASSERT_TRUE(SetTimer(window.Get(), 7, 60000));  // never due during the test
    RunModal(window.Get());
    EXPECT_EQ(ticksA, 3);
    EXPECT_EQ(ticksB, 0);
    // Killing a timer that is already killed returns false; killing timer 7, still running,
    // returns true.
    EXPECT_FALSE(KillTimer(window.Get(), 512521));
    EXPECT_TRUE(KillTimer(window.Get(), 7));
    EXPECT_FALSE(SetTimer(WindowHandle{}, 1, 5));
    // A killed timer stays silent.
    PumpMessages(20);
    EXPECT_EQ(ticksA, 3);
}

TEST(WindowTest, TimersOfADestroyedWindowStop) {
    int ticks = 0;
    WindowHandle w = MakeWindow("timer", [&](WindowHandle, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == kMsgTimer) ++ticks;
        return 0;
    });
    // A 1 ms timer is set, then its window is destroyed, so 15 ms of pumping must bring no tick.
    SetTimer(w, 1, 1);
    DestroyWindow(w);
    PumpMessages(15);
    EXPECT_EQ(ticks, 0);
}

TEST(WindowTest, CallOnOwnerThreadRunsThereOrNotAtAll) {
    std::thread::id ui = std::this_thread::get_id();
    OwnedWindow window("dialog", DefaultWindowProc);
    WindowHandle w = window.Get();
    std::thread worker([&] {
        // CallOnOwnerThread returns the lambda's value once the owner's loop has run it. Here the
        // lambda also ends that loop with 3.
        auto r = CallOnOwnerThread(w, [&] {
            EXPECT_EQ(std::this_thread::get_id(), ui);
            EndModal(w, 3);
            return LResult{2};
        });
        EXPECT_EQ(r, std::optional<LResult>(2));
    });
    EXPECT_EQ(RunModal(w), 3);
    worker.join();

    WindowHandle gone = MakeWindow("gone", DefaultWindowProc);
    DestroyWindow(gone);
    bool ran = false;
    // For a destroyed window the call returns an empty optional and never runs the lambda.
    EXPECT_FALSE(CallOnOwnerThread(gone, [&] { ran = true; return LResult{1}; }).has_value());
    EXPECT_FALSE(ran);
}

TEST(WindowTest, EndModalBeforeTheLoopEndsItAtOnceAndFromAnotherThreadWakesIt) {
    OwnedWindow window("dialog", DefaultWindowProc);
    // An EndModal before any loop is stored, so the next RunModal returns 2 at once.
    EXPECT_TRUE(EndModal(window.Get(), 2));
    EXPECT_EQ(RunModal(window.Get()), 2);

    // An EndModal from another thread after 10 ms must wake the loop that is waiting for messages.
    std::thread ender([w = window.Get()] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EndModal(w, 1);
    });
    EXPECT_EQ(RunModal(window.Get()), 1);
    ender.join();
    EXPECT_FALSE(EndModal(WindowHandle{}, 1));
}

TEST(WindowTest, TheLoopFilterConsumesPostedMessages) {
    std::vector<WParam> keys;
    OwnedWindow window("dialog", [&](WindowHandle w, uint32_t msg, WParam wp, LParam lp) -> LResult {
        if (msg == kMsgKeyDown) keys.push_back(wp);
        // The command id is the low 16 bits of wParam, so the 0xABCD in the high half does not
        // matter.
        if (msg == kMsgCommand && (wp & 0xFFFF) == 1007) EndModal(w, 2);
        return DefaultWindowProc(w, msg, wp, lp);
    });
    WindowHandle w = window.Get();
    PostToWindow(w, kMsgKeyDown, kKeyEscape, 0);
    PostToWindow(w, kMsgKeyDown, 'A', 0);
    PostToWindow(w, kMsgCommand, 0xABCD0000u | 1007u, 0);
    // A message the filter returns true for is consumed before the procedure sees it. Escape
    // therefore never reaches keys, while 'A' does.
    auto escapeFilter = [](const Message& m) { return m.id == kMsgKeyDown && m.wParam == kKeyEscape; };
    EXPECT_EQ(RunModal(w, escapeFilter), 2);
    EXPECT_EQ(keys, (std::vector<WParam>{'A'}));
}

TEST(WindowTest, UserDataClassLookupAndDestroyRules) {
    int destroyed = 0;
    WindowHandle w = MakeWindow("DOWNLOAD_CMD_WINDOW_CLASS", [&](WindowHandle, uint32_t msg, WParam, LParam) -> LResult {
        if (msg == kMsgDestroy) ++destroyed;
        return 0;
    });
    EXPECT_EQ(FindWindowByClass("DOWNLOAD_CMD_WINDOW_CLASS"), w);
    EXPECT_EQ(GetWindowUserData(w), 0);
    // SetWindowUserData returns the previous value, 0 for a new window.
    EXPECT_EQ(SetWindowUserData(w, 1234), 0);
    EXPECT_EQ(GetWindowUserData(w), 1234);
    EXPECT_TRUE(IsOwnerThread(w));
    std::thread other([w] {
        EXPECT_FALSE(IsOwnerThread(w));
        EXPECT_FALSE(DestroyWindow(w));  // only the owner destroys
    });
    other.join();
    EXPECT_TRUE(DestroyWindow(w));
    // A second destroy fails, and kMsgDestroy reached the procedure only once.
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(FindWindowByClass("DOWNLOAD_CMD_WINDOW_CLASS"));
    // An empty procedure gives no window.
    EXPECT_FALSE(MakeWindow("none", WindowProc{}));
}

TEST(WindowTest, EventPumpRunsWhileTheLoopIsIdle) {
    int pumps = 0;
    OwnedWindow window("dialog", [&](WindowHandle w, uint32_t msg, WParam wp, LParam lp) -> LResult {
        if (msg == kMsgKeyDown) EndModal(w, 4);
        return DefaultWindowProc(w, msg, wp, lp);
    });
    WindowHandle w = window.Get();
    // The pump is called while the loop is idle. Its third call posts the key that ends the loop
    // with 4.
    SetThreadEventPump([&] {
        if (++pumps == 3) PostToWindow(w, kMsgKeyDown, 'X', 0);
    }, 2);
    EXPECT_EQ(RunModal(w), 4);
    // Clearing the pump stops it from running in later loops on this thread.
    SetThreadEventPump({}, 0);
    EXPECT_EQ(pumps, 3);
}

}  // namespace
