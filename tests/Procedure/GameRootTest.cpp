/*
 * Implements the fixture's helpers. It builds the directory layout, tells the recording dialog
 * which message ids carry text in wParam and which in lParam, and sets up the manager with a
 * recording message box. It also reads back server requests, game files, dialog traces and log
 * counts.
 */
#include "tests/Procedure/GameRootTest.h"

#include "common/ProcedureMessages.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

// Runs while m_cd is initialised, so the layout exists before the current directory moves into
// game/launcher.
std::string GameRootTest::MakeLayout(const testsupport::TempDir& dir) {
    fs::create_directories(dir / "game/launcher");
    fs::create_directories(dir / "server");
    return dir / "game/launcher";
}

std::vector<uint32_t> GameRootTest::DialogTextInWParam() {
    return {UM_LATEST_VERSION, UM_CURRENT_VERSION, UM_FILE_LIST_NAME};
}

std::vector<uint32_t> GameRootTest::DialogTextInLParam() {
    return {UM_PATCH_DOWNLOAD_TOTAL, UM_PATCH_DOWNLOAD_DONE, UM_INSTALL_DOWNLOAD_TOTAL, UM_INSTALL_DOWNLOAD_DONE};
}

// The manager is a single instance, so shutting it down and clearing the box keeps one test's
// state out of the next.
void GameRootTest::TearDown() {
    ProcedureManager::Instance().Shutdown();
    ProcedureManager::Instance().SetMessageBox({});
}

void GameRootTest::StartServer() { m_server = std::make_unique<testsupport::UpdateServer>(m_dir / "server"); }

ProcedureManager& GameRootTest::InitManager() {
    ProcedureManager& m = ProcedureManager::Instance();
    // Each box's text is recorded and answered with m_boxAnswer as it is at that moment, so a test
    // may change the answer between runs.
    m.SetMessageBox([this](std::u16string_view text, std::u16string_view, platform::WindowHandle) {
        m_boxes.emplace_back(text);
        return m_boxAnswer;
    });
    m.Init(m_dialog.Handle());
    return m;
}

std::string GameRootTest::Base() const { return m_server->BaseUrl() + "/VELDMOR"; }

std::vector<std::string> GameRootTest::RequestedPaths(size_t from) const {
    std::vector<std::string> paths;
    const std::vector<testsupport::ServedRequest> requests = m_server->Requests();
    for (size_t i = from; i < requests.size(); ++i) paths.push_back(requests[i].path);
    return paths;
}

std::string GameRootTest::Game(const std::string& path) const { return testsupport::ReadFile(m_dir / ("game/" + path)); }

std::vector<std::string> GameRootTest::Trace(const std::vector<uint32_t>& keep) const {
    std::vector<std::string> trace;
    for (const testsupport::RecordedMessage& m : m_dialog.Messages()) {
        if (std::find(keep.begin(), keep.end(), m.id) == keep.end()) continue;
        char id[16];
        // The id is written in upper-case hexadecimal without a prefix, such as 493C.
        std::snprintf(id, sizeof id, "%X", m.id);
        std::string line = id;
        // Text takes precedence over lParam, and a message with neither gives the bare id.
        if (!m.text.empty()) {
            line += " " + m.text;
        } else if (m.lParam != 0) {
            line += " " + std::to_string(m.lParam);
        }
        trace.push_back(line);
    }
    return trace;
}

int GameRootTest::LogCount(const std::string& needle) const {
    return testsupport::CountOccurrences(testsupport::ReadFile("Launch.log"), needle);
}
