// The launcher's own work services reporting to a slow analytics service: no report waits
// for the service, every event reaches it in the order reported, and a flush (before the
// game start) waits for what was reported, for a bounded time.

#include "common/Timings.h"
#include "telemetry/BiEventQueue.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"
#include "ui/DialogWorkServices.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Short limits for the test, restored afterwards; events left queued are dropped.
struct ShortLimits {
    Timings saved;
    ShortLimits(uint32_t totalMs, uint32_t flushMs) {
        Timings t = GetTimings();
        t.bi.connectMs = totalMs;
        t.bi.totalMs = totalMs;
        t.bi.attempts = 1;
        t.bi.exitGraceMs = flushMs;
        saved = SetTimings(t);
    }
    ~ShortLimits() {
        bi::FinishQueuedEvents(0);
        SetTimings(saved);
    }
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

TEST(ReportFlushTest, ReportsReturnBeforeTheServiceAnswersAndAFlushSendsThemInOrder) {
    AnalyticsSetup setup("delay:0.2");
    ASSERT_TRUE(setup.server.Started());
    ShortLimits limits(5000, 20000);
    std::unique_ptr<DialogWorkServices> services = DefaultWorkServices();

    services->ReportEvent(u"LE_First", u"");
    services->ReportEventAsync(u"LE_Second", u"");
    services->ReportEvent(u"LE_Third", u"");
    services->ReportEventOnOwnThread(u"LE_Fourth", u"");
    // Every report has returned while the service still holds the first answer.
    EXPECT_FALSE(bi::WaitForQueuedEvents(0));

    services->FlushReports();
    EXPECT_TRUE(bi::WaitForQueuedEvents(0));
    EXPECT_TRUE(bi::LastEventDelivered());
    EXPECT_EQ(EventNames(setup.server), (std::vector<std::string>{"LE_First", "LE_Second", "LE_Third", "LE_Fourth"}));
}

TEST(ReportFlushTest, AFlushGivesUpOnASilentServiceAndTheEventsStayQueued) {
    AnalyticsSetup setup("stall");
    ASSERT_TRUE(setup.server.Started());
    ShortLimits limits(30000, 300);
    std::unique_ptr<DialogWorkServices> services = DefaultWorkServices();

    services->ReportEvent(u"LE_First", u"");
    services->ReportEvent(u"LE_Second", u"");
    services->FlushReports();
    // The flush ended on its own bound, far inside the attempt's limit; nothing was dropped
    // and the second event still waits for the first.
    EXPECT_FALSE(bi::WaitForQueuedEvents(0));
    EXPECT_LE(EventNames(setup.server).size(), 1u);
}

}  // namespace
