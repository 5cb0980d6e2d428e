#pragma once
// The fixture of the procedure tests that run against the update server: a game root whose
// "launcher" directory is the current one and whose other files are the client, a server
// tree "server" beside it (served once StartServer is called), temporary files below the
// root, and the procedure manager driving a recording dialog, with message boxes recorded
// and answered by m_boxAnswer.

#include "Procedure/ProcedureManager.h"
#include "tests/support/Faults.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class GameRootTest : public testing::Test {
protected:
    void TearDown() override;

    void StartServer();
    // Initialises the manager with the recording dialog.
    ProcedureManager& InitManager();
    // The server's base address with "/VELDMOR".
    std::string Base() const;
    // The decoded paths of the requests the server logged, from the index from on.
    std::vector<std::string> RequestedPaths(size_t from = 0) const;
    // The bytes of a file of the game root ("GameInfo.ini", "data/a.pak").
    std::string Game(const std::string& path) const;
    // The recorded messages whose ids are in keep, in order, each as its id in hexadecimal
    // digits followed by a blank and its text, or by its lParam when that is not 0 ("4927
    // 1.0.1", "493C 2", "4938").
    std::vector<std::string> Trace(const std::vector<uint32_t>& keep) const;
    // Points bases 2 and 3 of a procedure at base (by default they name the built-in address).
    template <typename Procedure>
    static void FallbacksTo(Procedure* procedure, const std::string& base) {
        procedure->SetSecondUrl(base);
        procedure->SetThirdUrl(base);
    }
    // How often needle occurs in the launcher's log.
    int LogCount(const std::string& needle) const;

    testsupport::TempDir m_dir;
    testsupport::ScopedCurrentDir m_cd{MakeLayout(m_dir)};
    testsupport::ScopedEnv m_tmp{"TMPDIR", m_dir.Path().c_str()};
    testsupport::ScopedFreeSpace m_space{uint64_t{1} << 40};
    std::unique_ptr<testsupport::UpdateServer> m_server;
    testsupport::RecordingWindow m_dialog{DialogTextInWParam(), DialogTextInLParam()};
    std::vector<std::u16string> m_boxes;
    int m_boxAnswer = 2;

private:
    // Makes the layout and returns the launcher's directory.
    static std::string MakeLayout(const testsupport::TempDir& dir);
    static std::vector<uint32_t> DialogTextInWParam();
    static std::vector<uint32_t> DialogTextInLParam();
};
