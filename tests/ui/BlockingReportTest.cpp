// The launcher's own work services reporting to a slow or silent analytics service: a
// blocking report keeps the user-interface thread serving its windows, waits its full time
// only once, and every event still reaches the service in the order it was reported.

#include "common/Timings.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "telemetry/BiEventQueue.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "ui/DialogWorkServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Short limits for the test, restored afterwards.
struct ShortLimits {
    Timings saved;
    ShortLimits(uint32_t totalMs, int attempts, uint32_t slowServiceWaitMs) {
        Timings t = GetTimings();
        t.bi.connectMs = totalMs;
        t.bi.totalMs = totalMs;
        t.bi.attempts = attempts;
        t.bi.slowServiceWaitMs = slowServiceWaitMs;
        t.bi.exitGraceMs = 100;
        saved = SetTimings(t);
    }
    ~ShortLimits() { SetTimings(saved); }
};

std::vector<std::string> EventNames(const testsupport::UpdateServer& server) {
    std::vector<std::string> names;
    for (const auto& record : server.AnalyticsRecords()) {
        size_t end = record.log.rfind('\x01');
        size_t start = record.log.rfind('\x01', end - 1);
        names.push_back(record.log.substr(start + 1, end - start - 1));
    }
    return names;
}

// A launcher directory (the current one) whose analytics go to an update server answering
// posts with the fault given, until the test clears it.
struct AnalyticsSetup {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cd{dir.Path()};
    testsupport::UpdateServer server{dir.Path()};
    explicit AnalyticsSetup(const std::string& fault) {
        server.SetFaults({"/vx-bi-log-service/UploadHttpServlet=" + fault});
        testsupport::WriteFile("launcher.ini", "[bi]\nbiUrl=" + server.BaseUrl() + "\n");
    }
};

TEST(BlockingReportTest, ASilentServiceHoldsTheWindowOnceAndTheOrderIsKept) {
    // The service holds every answer until the test lets it answer, so no event can be
    // delivered before then (its attempts outlast the test); every report that returns
    // meanwhile has given up. Once one has waited in vain, later reports do not wait at all.
    AnalyticsSetup setup("stall");
    testsupport::UpdateServer& server = setup.server;
    ASSERT_TRUE(server.Started());
    ShortLimits limits(1500, 20, 0);
    std::unique_ptr<DialogWorkServices> services = DefaultWorkServices();

    // A window of this thread with a timer: its ticks show the thread kept serving it.
    int ticks = 0;
    platform::WindowHandle window = platform::MakeWindow("ticker", [&](platform::WindowHandle, uint32_t msg,
                                                                         platform::WParam, platform::LParam) {
        if (msg == platform::kMsgTimer) ++ticks;
        return platform::LResult{0};
    });
    platform::SetTimer(window, 1, 20);

    // Tickets rise by one per event: the reports below get the ones after this.
    const uint64_t zero = bi::QueueEvent(u"LE_Zero", u"");
    auto start = Clock::now();
    services->ReportEvent(u"LE_First", u"");
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1400));  // the full wait, once
    EXPECT_FALSE(bi::IsEventHandled(zero + 1));                         // it gave up
    EXPECT_GE(ticks, 2);                                                // serving the window

    // With the service still silent, the next blocking reports give up without serving the
    // window once: they did not wait.
    const int ticksBefore = ticks;
    services->ReportEvent(u"LE_Second", u"");
    services->ReportEventAsync(u"LE_Third", u"");
    services->ReportEvent(u"LE_Fourth", u"");
    EXPECT_EQ(ticks, ticksBefore);
    EXPECT_FALSE(bi::IsEventHandled(zero + 4));

    // The service answers again: everything goes out, in the order reported.
    server.ClearFaults();
    uint64_t last = bi::QueueEvent(u"LE_Last", u"");
    EXPECT_TRUE(bi::WaitForEvent(last, 10000));
    // The service stored each post whose answer it held, then the one it answered.
    std::vector<std::string> names = EventNames(server);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LE_Zero", "LE_First", "LE_Second", "LE_Third", "LE_Fourth",
                                               "LE_Last"}));
    platform::DestroyWindow(window);
}

TEST(BlockingReportTest, AWorkingServiceIsWaitedForEachTime) {
    AnalyticsSetup setup("delay:0.3");
    const testsupport::UpdateServer& server = setup.server;
    ASSERT_TRUE(server.Started());
    ShortLimits limits(3000, 5, 50);
    std::unique_ptr<DialogWorkServices> services = DefaultWorkServices();
    for (const char16_t* name : {u"LE_A", u"LE_B"}) {
        services->ReportEvent(name, u"");
        // Delivered before the report returns.
        EXPECT_EQ(server.AnalyticsRecords().size(), name[3] == u'A' ? 1u : 2u);
    }
}

}  // namespace
