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
    explicit ShortLimits(uint32_t totalMs, int attempts) {
        Timings t = GetTimings();
        t.bi.connectMs = totalMs;
        t.bi.totalMs = totalMs;
        t.bi.attempts = attempts;
        t.bi.slowServiceWaitMs = 50;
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
// posts with the fault given.
struct AnalyticsSetup {
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cd{dir.Path()};
    testsupport::UpdateServer server;
    explicit AnalyticsSetup(const std::string& fault)
        : server(dir.Path(), testsupport::UpdateServerOptions{{"/vx-bi-log-service/UploadHttpServlet=" + fault}}) {
        testsupport::WriteFile("launcher.ini", "[bi]\nbiUrl=" + server.BaseUrl() + "\n");
    }
};

TEST(BlockingReportTest, ASilentServiceHoldsTheWindowOnceAndTheOrderIsKept) {
    // The first post is answered only after 2 s, beyond an attempt's limit of 1.5 s; its
    // second attempt goes through. Every later post is answered at once.
    AnalyticsSetup setup("delay:2:times=1");
    const testsupport::UpdateServer& server = setup.server;
    ASSERT_TRUE(server.Started());
    ShortLimits limits(1500, 2);
    std::unique_ptr<DialogWorkServices> services = DefaultWorkServices();

    // A window of this thread with a timer: its ticks show the thread kept serving.
    int ticks = 0;
    platform::WindowHandle window = platform::MakeWindow("ticker", [&](platform::WindowHandle, uint32_t msg,
                                                                         platform::WParam, platform::LParam) {
        if (msg == platform::kMsgTimer) ++ticks;
        return platform::LResult{0};
    });
    platform::SetTimer(window, 1, 20);

    auto start = Clock::now();
    services->ReportEvent(u"LE_First", u"");
    auto firstWait = Clock::now() - start;
    EXPECT_GE(firstWait, std::chrono::milliseconds(1400));  // the full wait, once
    EXPECT_LT(firstWait, std::chrono::milliseconds(2500));
    EXPECT_GE(ticks, 20);                                   // the window kept being served

    start = Clock::now();
    services->ReportEvent(u"LE_Second", u"");
    services->ReportEventAsync(u"LE_Third", u"");
    services->ReportEvent(u"LE_Fourth", u"");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));  // short waits meanwhile

    uint64_t last = bi::QueueEvent(u"LE_Last", u"");
    EXPECT_TRUE(bi::WaitForEvent(last, 10000));
    // The service stored the first post whose answer came too late, then its retry.
    std::vector<std::string> names = EventNames(server);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"LE_First", "LE_Second", "LE_Third", "LE_Fourth", "LE_Last"}));
    platform::DestroyWindow(window);
}

TEST(BlockingReportTest, AWorkingServiceIsWaitedForEachTime) {
    AnalyticsSetup setup("delay:0.3");
    const testsupport::UpdateServer& server = setup.server;
    ASSERT_TRUE(server.Started());
    ShortLimits limits(3000, 5);
    std::unique_ptr<DialogWorkServices> services = DefaultWorkServices();
    for (const char16_t* name : {u"LE_A", u"LE_B"}) {
        services->ReportEvent(name, u"");
        // Delivered before the report returns.
        EXPECT_EQ(server.AnalyticsRecords().size(), name[3] == u'A' ? 1u : 2u);
    }
}

}  // namespace
