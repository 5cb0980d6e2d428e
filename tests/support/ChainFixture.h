#pragma once
// A game root and an update server for running each update procedure through the
// procedure manager under faults, and checking afterwards that no file was left half-made.
//
// The server tree is published once per test program: game versions 1.0 and 1.1 (the
// install page carries 1.1, one patch goes from 1.0 to 1.1, the repair brings a client to
// 1.1) and launcher version 2. Each run lays a fresh game root whose launcher directory is
// the current directory, in the state its procedure starts from.

#include "tests/support/RecordingWindow.h"
#include "tests/support/TempDir.h"
#include "tests/support/UpdateServer.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace testsupport {

enum class Work { SelfUpdate, Repair, Install, Patch };

// What a procedure's run ended with.
struct RunOutcome {
    uint32_t finalMessage = 0;  // 0: no final message in time
    double seconds = 0;
    std::string log;            // the launcher's log of the run
};

class ChainFixture {
public:
    // Serves the tree published once for the program, or the tree at servedDir (a changed
    // copy of it: see PublishedServerDir).
    explicit ChainFixture(const std::string& servedDir = "");
    ~ChainFixture();
    // The directory of the published server tree (holding "VELDMOR/...").
    static std::string PublishedServerDir();
    ChainFixture(const ChainFixture&) = delete;
    ChainFixture& operator=(const ChainFixture&) = delete;

    static const char* Name(Work work);
    // The final message of a successful run of work.
    static uint32_t SuccessMessage(Work work);
    // Every final message work's worker may send.
    static const std::vector<uint32_t>& FinalMessages(Work work);

    // The server's addresses: base 1, and the base of a second server with the same tree.
    std::string Base() const;
    std::string MirrorBase() const;
    UpdateServer& Server() { return *m_server; }
    // The server path of a published file ("/VELDMOR/...").
    static std::string PatchPackagePath();
    std::string InstallPackagePath() const;
    // The bytes the server serves at path ("/VELDMOR/..."), as published.
    std::string ServedFile(const std::string& path) const;

    // Lays the game root in the state work starts from and makes its launcher directory the
    // current one. Its settings file names base 1 for every kind of work.
    void Lay(Work work);
    // Runs work through the manager with bases 2 and 3 at fallback (default: a refused
    // port); waits at most timeoutMs for its final message.
    RunOutcome Run(Work work, const std::string& fallback = "", uint32_t timeoutMs = 60000);
    // Points bases 2 and 3 of every procedure of the initialised manager at fallback
    // (empty: a refused port).
    void SetFallbacks(const std::string& fallback);
    // The launcher's log written since the last call, removed from the disk.
    std::string TakeLog();

    // Faults of the files: a client or launcher file that is no version of itself, a
    // temporary sibling left beside one, a program that lost its execute bits.
    std::vector<std::string> HalfMadeFiles() const;
    // Files laid by Lay that are gone now.
    std::vector<std::string> VanishedFiles() const;
    // What differs from the newest client and launcher.
    std::vector<std::string> DifferencesFromNewest() const;

    std::string LauncherDir() const;
    std::string ClientDir() const;

private:
    std::string m_source;  // published sources and the server tree (once per program)
    std::string m_served;  // the tree the servers serve
    std::unique_ptr<TempDir> m_root;
    std::unique_ptr<ScopedCurrentDir> m_cd;
    std::unique_ptr<UpdateServer> m_server;
    std::unique_ptr<UpdateServer> m_mirror;
    RefusedPort m_refused;
    std::vector<std::string> m_laid;  // paths below the root laid by Lay
};

}  // namespace testsupport
