// The patch applier on published fixtures: a chain of patches, the messages of one patch,
// the failures and their results, unsafe paths, a full disk in each phase, and the install.

#include <algorithm>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

#include "common/ProcedureMessages.h"
#include "download/QzChecksum_MD5.h"
#include "patch/QzPatchUser.h"
#include "platform/SysOps.h"
#include "tests/patch/ClientFixture.h"
#include "tests/support/RecordingWindow.h"
#include "tools/publish/lib/EnvelopeWriter.h"
#include "tools/publish/lib/ZipPackageWriter.h"

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::RecordedMessage;
using testsupport::RecordingWindow;
using testsupport::WriteFile;

namespace patchtest {
namespace {

// Formats the id as at least four upper-case hex digits, so the expected trails below can be
// written as literals such as "450C"; an id of 0xFFFFFFFF still fits the buffer (8 digits and the
// terminator).
std::string Hex(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", id);
    return text;
}

// A recording window that turns each applier message into one line: the id, then the text,
// the four integers of a count record, or wParam and lParam.
class MessageTrail {
public:
    // The two ids given to the window are the ones whose line is built from the message text
    // below; every other id is read either as a count record or as plain wParam and lParam.
    MessageTrail() : m_window({}, {UM_PATCH_FILE_NAME, UM_UNZIP_FILE}) {
        m_window.OnMessage([this](const RecordedMessage& m) {
            std::string line = Hex(m.id);
            if (m.id == UM_PATCH_FILE_NAME || m.id == UM_UNZIP_FILE) {
                line += " " + m.text;
            } else if (m.id == UM_PATCH_FILE_COUNT || m.id == UM_UNZIP_COUNT) {
                // lParam of a count message is dereferenced as four int32 values while the handler
                // runs. In MessagesOfOnePatchInOrder, 6 entries in 2 packages with 2 adds, 3
                // updates and 1 delete give the line "4509 8 2 3 1".
                const int32_t* record = reinterpret_cast<const int32_t*>(m.lParam);
                for (int i = 0; i < 4; ++i) line += " " + std::to_string(record[i]);
            } else {
                // Every other message becomes "id wParam lParam", for example "450B 0 3" for the
                // third step.
                line += " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
            }
            m_lines.push_back(line);
            // The extra handler runs only after the line is stored. A fault armed from it is
            // already in the trail for this message and affects only what the applier does after
            // it.
            if (m_onMessage) m_onMessage(m.id);
        });
    }
    platform::WindowHandle Handle() const { return m_window.Handle(); }
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Called with each message id after it is recorded.
    void OnMessage(std::function<void(uint32_t)> handler) { m_onMessage = std::move(handler); }

private:
    RecordingWindow m_window;
    std::vector<std::string> m_lines;
    std::function<void(uint32_t)> m_onMessage;
};

// Returns the textual MD5 of a file. A failed digest is recorded as a non-fatal failure and the
// test carries on with whatever the string holds.
std::string Md5Text(const std::string& path) {
    std::string md5;
    EXPECT_TRUE(QzChecksum_MD5::Instance().DigestFileText(path, md5)) << path;
    return md5;
}

// Only the first occurrence is replaced. The ASSERT returns from this helper only, so a caller
// goes on after a missing match, with the failure recorded.
void ReplaceIn(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = ReadFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " not in " << path;
    text.replace(at, from.size(), to);
    WriteFile(path, text);
}

// File-system faults from the moment they are armed. A full disk fails every write with
// ENOSPC except those to the launcher's log, so the failure's own log line is still written.
// A working directory on another volume fails every rename from it into the game root with
// EXDEV; a refused rename fails every rename into the game root. A disk that fills while a
// delta is applied fails every write to a file the delta step writes (its output, in the
// unpacking directory) with ENOSPC.
struct FsFaults {
    // Every write and pwrite fails with ENOSPC except those to a descriptor opened on Launch.log
    // after Arm.
    bool diskFull = false;
    // Only renames whose source starts with "TempUpdata/" and whose target starts with "../" fail,
    // with EXDEV.
    bool otherVolume = false;
    // Every rename whose target starts with "../" fails with EACCES. If otherVolume also holds and
    // the source is in TempUpdata, EXDEV wins because it is checked first.
    bool renameRefused = false;
    // Read only by the write wrapper: pwrite ignores it. Only descriptors opened under
    // "TempUpdata/Unzip/" after Arm are affected.
    bool deltaOutputFull = false;
};

// A path as the table sees it ("/" on Linux, "\" on Windows) with "/" separators.
std::string Slashed(const char* path) {
    // Turns "..\\client\\a.pak" into "../client/a.pak", so the prefix and suffix tests in the
    // wrappers work the same for either separator.
    std::string slashed(path);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    return slashed;
}

class ScopedFsFaults {
public:
    // Nothing is replaced yet; the table is swapped only by Arm. The wrappers below capture
    // nothing, so the real table and the faults live in statics shared by every instance. A second
    // instance overwrites them.
    explicit ScopedFsFaults(FsFaults faults) : m_saved(platform::Ops()) {
        s_real = m_saved;
        s_faults = faults;
    }
    // Restores the saved table only if Arm ran, because an unarmed instance never replaced it.
    ~ScopedFsFaults() {
        if (m_armed) platform::ReplaceSysOps(m_saved);
    }
    // Idempotent. It is called from a message handler that can fire on every phase message, and
    // only the first call builds and installs the table.
    void Arm() {
        if (m_armed) return;
        m_armed = true;
        platform::SysOps ops = m_saved;
        // Descriptors are classified when they are opened, so only files opened after Arm land in
        // the log or unpacking sets. The real open runs first and a failed open (negative fd) is
        // not recorded.
        ops.open = [](const char* path, int flags, mode_t mode) {
            const int fd = s_real.open(path, flags, mode);
            const std::string slashed = Slashed(path);
            std::lock_guard<std::mutex> lock(s_mutex);
            if (fd >= 0 && slashed.ends_with("Launch.log")) s_logFds.insert(fd);
            if (fd >= 0 && slashed.starts_with("TempUpdata/Unzip/")) s_unpackedFds.insert(fd);
            return fd;
        };
        // The descriptor is forgotten before the real close. If the number is reused by a later
        // open, it does not inherit the old classification.
        ops.close = [](int fd) {
            {
                std::lock_guard<std::mutex> lock(s_mutex);
                s_logFds.erase(fd);
                s_unpackedFds.erase(fd);
            }
            return s_real.close(fd);
        };
        // The decision and the real write both happen under the mutex. With diskFull, a log
        // descriptor writes and any other gets ENOSPC; with deltaOutputFull alone, only
        // descriptors in the unpacking set fail.
        ops.write = [](int fd, const void* data, size_t n) -> ssize_t {
            {
                std::lock_guard<std::mutex> lock(s_mutex);
                const bool full = (s_faults.diskFull && s_logFds.count(fd) == 0) ||
                                  (s_faults.deltaOutputFull && s_unpackedFds.count(fd) != 0);
                if (!full) return s_real.write(fd, data, n);
            }
            errno = ENOSPC;
            return -1;
        };
        // Only diskFull is consulted here; descriptors in the unpacking set still pwrite normally.
        ops.pwrite = [](int fd, const void* data, size_t n, off_t offset) -> ssize_t {
            {
                std::lock_guard<std::mutex> lock(s_mutex);
                if (!s_faults.diskFull || s_logFds.count(fd) != 0) return s_real.pwrite(fd, data, n, offset);
            }
            errno = ENOSPC;
            return -1;
        };
        // Paths are compared after Slashed, relative to the process's working directory: "into the
        // game root" means a target starting "../". No lock is taken because the faults are set
        // only by the constructor.
        ops.rename = [](const char* from, const char* to) {
            const bool intoRoot = Slashed(to).starts_with("../");
            if (intoRoot && s_faults.otherVolume && Slashed(from).starts_with("TempUpdata/")) {
                errno = EXDEV;
                return -1;
            }
            if (intoRoot && s_faults.renameRefused) {
                errno = EACCES;
                return -1;
            }
            return s_real.rename(from, to);
        };
        platform::ReplaceSysOps(ops);
    }

private:
    // The table the wrappers forward to, copied from the one in force when the guard was built.
    static inline platform::SysOps s_real{};
    static inline FsFaults s_faults{};
    static inline std::mutex s_mutex;
    // Both sets are guarded by s_mutex because the wrappers may run on any thread the applier
    // uses.
    static inline std::set<int> s_logFds;
    static inline std::set<int> s_unpackedFds;
    platform::SysOps m_saved;
    bool m_armed = false;
};

class QzPatchUserTest : public ClientFixture {
public:
    // Reads the whole launcher log. Tests attach it to failed assertions and search it for one
    // expected line.
    std::string Log() const { return ReadFile(Launcher("Launch.log")); }
    bool WorkDirExists() const { return fs::exists(Launcher("TempUpdata")); }
    // The name of the last package of a staged description (read from a copy).
    std::string LastPackage(const std::string& description, bool install) {
        const std::string copy = m_dir / "description-copy.ini";
        // Removed first: the Windows runtime's copy does not overwrite.
        fs::remove(copy);
        // copy_file does not overwrite here, which is why the remove above must come first.
        fs::copy_file(Launcher(description), copy);
        QzPatchInfo info;
        // Install and patch descriptions are read by different QzPatchInfo entry points, so the
        // caller says which kind it staged.
        if (install) {
            info.InputInstallInfoFile(copy);
        } else {
            info.InputPatchInfoFile(copy);
        }
        EXPECT_FALSE(info.GetPackageInfoVec().empty());
        // When the description yields no packages, the failed expectation is recorded and an empty
        // name is returned instead of indexing an empty vector.
        return info.GetPackageInfoVec().empty() ? "" : info.GetPackageInfoVec().back().m_strName;
    }
};

// Runs the whole version chain under two publishing options. After each patch the client must
// match the target version, and both the working directory and the staged patch directory must be
// gone.
TEST_F(QzPatchUserTest, ChainOfPatchesGivesEachVersionAndCleansUp) {
    const struct {
        const char* what;
        FixtureOptions options;
    } cases[] = {
        {"LZMA members, enveloped lists and descriptions", {true, true}},
        {"plain members, plain descriptions", {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGame();
        Publish(c.options);
        InstallBase();
        ExpectClientIs("1.0.0");
        // Updates arrive both ways: as deltas and as whole files.
        const QzPatchInfo first = ReadDescription(StagePatch("1.0.0", "1.0.1"), PatchInfoName("1.0.0", "1.0.1"));
        // An update entry with an empty source MD5 is counted as a whole-file replacement and any
        // other as a delta. Requiring one of each makes the chain exercise both update paths.
        int deltas = 0, wholes = 0;
        for (const PatchPackageInfo& p : first.GetPackageInfoVec()) {
            for (const PatchFileInfo& f : p.m_vecFiles) {
                if (f.m_nType == PFT_UPDATE) (f.m_strSrcMd5.empty() ? wholes : deltas)++;
            }
        }
        EXPECT_GT(deltas, 0);
        EXPECT_GT(wholes, 0);

        // Starts at 1 so each pass applies the patch from the previous version to the current one.
        // The client must already be at Versions()[0], as InstallBase leaves it.
        for (size_t i = 1; i < Versions().size(); ++i) {
            const std::string& from = Versions()[i - 1];
            const std::string& to = Versions()[i];
            SCOPED_TRACE(from + " -> " + to);
            ASSERT_EQ(ApplyPatch(from, to), CP_USER_SUCCESS) << Log();
            ExpectClientIs(to);
            EXPECT_FALSE(WorkDirExists());
            EXPECT_FALSE(fs::exists(Launcher("temp_patch/AutoPatch_" + from + "_" + to)));
        }
    }
}

TEST_F(QzPatchUserTest, MessagesOfOnePatchInOrder) {
    Publish();
    InstallBase();
    const std::string dir = StagePatch("1.0.0", "1.0.1");
    const std::string name = PatchInfoName("1.0.0", "1.0.1");
    // Packages and entries are taken from the staged description itself, so the expected trail
    // follows whatever the publisher produced rather than fixed counts.
    const PatchPackageInfoVec packages = ReadDescription(dir, name).GetPackageInfoVec();

    // What the description makes of the protocol: steps count packages and entries through
    // extraction and analysis, entries again through the copy, the list's entry last.
    int adds = 0, updates = 0, deletes = 0;
    std::vector<const PatchFileInfo*> entries;
    for (const PatchPackageInfo& p : packages) {
        for (const PatchFileInfo& f : p.m_vecFiles) {
            adds += f.m_nType == PFT_ADD;
            updates += f.m_nType == PFT_UPDATE;
            deletes += f.m_nType == PFT_DELETE;
            entries.push_back(&f);
        }
    }
    const int n = int(entries.size());
    // Shared by both count messages. With 2 adds, 3 updates and 1 delete it is " 2 3 1".
    const std::string counts = " " + std::to_string(adds) + " " + std::to_string(updates) + " " + std::to_string(deletes);
    std::vector<std::string> expected = {"4507 0 0", "4509 " + std::to_string(n + int(packages.size())) + counts,
                                         "450A 0 0"};
    // One step counter runs through package extraction and entry analysis. With 2 packages and 6
    // entries it goes 1..8, and it is reset to 1 for the copy phase.
    int step = 0;
    for (const PatchPackageInfo& p : packages) {
        expected.push_back("450C " + p.m_strName);
        expected.push_back("450B 0 " + std::to_string(++step));
    }
    expected.push_back("450D 0 0");
    for (const PatchFileInfo* f : entries) {
        expected.push_back("450C " + f->m_strFilePath);
        expected.push_back("450B 0 " + std::to_string(++step));
    }
    expected.push_back("4509 " + std::to_string(n) + counts);
    expected.push_back("450E 0 0");
    // The copy phase puts the list last. stable_partition moves GameInfo.ini to the end and keeps
    // every other entry in description order; the ASSERT makes sure the list is an entry at all.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const PatchFileInfo* f) { return f->m_strFilePath != "GameInfo.ini"; });
    ASSERT_EQ(entries.back()->m_strFilePath, "GameInfo.ini");
    step = 0;
    for (const PatchFileInfo* f : entries) {
        expected.push_back("450C " + f->m_strFilePath);
        expected.push_back("450B 0 " + std::to_string(++step));
    }
    expected.push_back("450F 1 0");
    expected.push_back("4510 0 0");

    MessageTrail trail;
    ASSERT_EQ(RunPatch(dir, name, trail.Handle()), CP_USER_SUCCESS) << Log();
    EXPECT_EQ(trail.Lines(), expected);
    // The log's milestones, in order.
    const std::string log = Log();
    // Each milestone is searched from the previous hit, so they must appear in this order. After a
    // miss `at` is npos, and every later search also fails and is reported.
    size_t at = 0;
    for (const char* milestone : {"Start UpdatePatchFile", "Start Unzip", "Start Update", "Start CopyFile",
                                  ",CP_USER_SUCCESS "}) {
        at = log.find(milestone, at);
        EXPECT_NE(at, std::string::npos) << milestone;
    }
}

// Each case starts from an installed 1.0.0 and the staged patch to 1.0.1 (plain descriptions,
// so a case can edit them), changes one thing and applies the patch.
TEST_F(QzPatchUserTest, FailuresEndWithTheirResult) {
    // Untouched means the client tree equals the snapshot taken after the change. PartlyCopied
    // means the copy phase ran and stopped at the failing entry.
    enum class Client { Untouched, PartlyCopied };
    const std::string exe = "client/Morvane.exe";
    struct Case {
        const char* what;
        std::function<void(QzPatchUserTest&, const std::string& dir, const std::string& name)> change;
        QzPatchUserResult result;
        Client client;
        const char* logLine;
    };
    const Case cases[] = {
        {"a changed byte in a package",
         [](QzPatchUserTest& t, const std::string& dir, const std::string&) {
             const std::string package = t.Launcher(dir + "/patch_1.0.0_1.0.1_0.zip");
             std::string bytes = ReadFile(package);
             // Flips the low bit of the middle byte, so the package no longer matches the MD5 in
             // the description.
             bytes[bytes.size() / 2] ^= 1;
             WriteFile(package, bytes);
         },
         CP_USER_MD5_MISMATCH, Client::Untouched, "Package Md5 not mate"},
        {"an installed file that is not the delta's source",
         [&](QzPatchUserTest& t, const std::string&, const std::string&) {
             // Appending bytes makes the installed file differ from the MD5 the delta was made
             // against.
             WriteFile(t.Game(exe), ReadFile(t.Game(exe)) + "local change");
         },
         CP_USER_ANALYSIS_ERROR, Client::Untouched, "mate md5 error file=client\\Morvane.exe"},
        {"a delta made against another source",
         [&](QzPatchUserTest& t, const std::string& dir, const std::string& name) {
             // The description names the changed file as the source, so the delta is applied
             // to bytes it was not made from.
             const std::string source = Md5Text(t.Game(exe));
             std::string changed = ReadFile(t.Game(exe));
             // Flips one bit of byte 100 and then writes the new MD5 into the description. The
             // source check passes, and the failure must come from applying the delta to the wrong
             // bytes.
             changed[100] ^= 0x20;
             WriteFile(t.Game(exe), changed);
             ReplaceIn(t.Launcher(dir + "/" + name), source, Md5Text(t.Game(exe)));
         },
         CP_USER_ANALYSIS_ERROR, Client::Untouched, "mate md5 error"},
        {"a delta update of a missing file",
         [&](QzPatchUserTest& t, const std::string&, const std::string&) { fs::remove(t.Game(exe)); },
         CP_USER_ANALYSIS_ERROR, Client::Untouched, "CCT_MD5 error"},
        {"a whole-file update of a missing file",
         [](QzPatchUserTest& t, const std::string&, const std::string&) { fs::remove(t.Game("client/data/a.pak")); },
         CP_USER_FILE_ERROR, Client::PartlyCopied, "DeleteFile error  Path =..\\\\client\\data\\a.pak"},
        {"a delete entry for a missing file",
         [](QzPatchUserTest& t, const std::string&, const std::string&) {
             fs::remove(t.Game("client/data/gone.txt"));
         },
         CP_USER_FILE_ERROR, Client::PartlyCopied, "DeleteFile error  Path =..\\\\client\\data\\gone.txt"},
        {"a patch for another installed version",
         [](QzPatchUserTest& t, const std::string&, const std::string&) {
             // Edits the installed list so its version line no longer reads the patch's source
             // version.
             ReplaceIn(t.Game("GameInfo.ini"), "Version=1.0.0", "Version=0.9.9");
         },
         CP_USER_VERSION_MISMATCH, Client::Untouched, "GameVersion not mate,GameVersion=1.0.0,updateVersion=0.9.9"},
        {"no installed list",
         [](QzPatchUserTest& t, const std::string&, const std::string&) { fs::remove(t.Game("GameInfo.ini")); },
         CP_USER_NO_GAMEINFO, Client::Untouched, "Cant Find GameInfo.ini"},
        {"a missing package",
         [](QzPatchUserTest& t, const std::string& dir, const std::string& name) {
             // The package name comes from parsing a copy of the description, so the last listed
             // package is removed whatever it is called.
             fs::remove(t.Launcher(dir + "/" + t.LastPackage(dir + "/" + name, false)));
         },
         CP_USER_FILE_ERROR, Client::Untouched, "UpdatePackge cant find"},
        {"a missing description",
         [](QzPatchUserTest& t, const std::string& dir, const std::string& name) {
             fs::remove(t.Launcher(dir + "/" + name));
         },
         CP_USER_FILE_ERROR, Client::Untouched, "not found"},
        {"a description entry that climbs out of the client",
         [](QzPatchUserTest& t, const std::string& dir, const std::string& name) {
             // The literal holds single backslashes, so the entry becomes a path two levels above
             // the client.
             ReplaceIn(t.Launcher(dir + "/" + name), "=client\\Morvane.exe,", "=..\\..\\Morvane.exe,");
         },
         CP_USER_PATCHINFO_ERROR, Client::Untouched, "unsafe path=..\\..\\Morvane.exe"},
        {"an absolute description entry",
         [](QzPatchUserTest& t, const std::string& dir, const std::string& name) {
             ReplaceIn(t.Launcher(dir + "/" + name), "=client\\Morvane.exe,", "=\\tmp\\Morvane.exe,");
         },
         CP_USER_PATCHINFO_ERROR, Client::Untouched, "unsafe path"},
        {"an archive member that climbs out",
         [](QzPatchUserTest& t, const std::string& dir, const std::string& name) {
             // The last package replaced by one whose member climbs out, its MD5 mended in
             // the description.
             const std::string package = t.Launcher(dir + "/" + t.LastPackage(dir + "/" + name, false));
             const std::string before = Md5Text(package);
             ZipPackageWriter zip;
             // Written beside the package and renamed over it. The MD5 of the old bytes is taken
             // first so it can be swapped in the description for the MD5 of the new ones.
             ASSERT_TRUE(zip.Open(package + ".new"));
             ASSERT_TRUE(zip.AddBytes("../../../escaped.txt", "outside", ZipMethod::Deflate));
             ASSERT_TRUE(zip.Close()) << zip.Error();
             fs::rename(package + ".new", package);
             ReplaceIn(t.Launcher(dir + "/" + name), before, Md5Text(package));
         },
         CP_USER_UNZIP_ERROR, Client::Untouched, "unsafe member name"},
    };
    // Published with plain descriptions, as the note above the test says, so ReplaceIn can edit
    // them in each case.
    Publish({true, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGame();
        InstallBase();
        const std::string dir = StagePatch("1.0.0", "1.0.1");
        const std::string name = PatchInfoName("1.0.0", "1.0.1");
        c.change(*this, dir, name);
        // Taken after the change, so Untouched compares against the changed client rather than a
        // fresh 1.0.0.
        const Tree before = ClientTree();

        MessageTrail trail;
        ASSERT_EQ(RunPatch(dir, name, trail.Handle()), c.result) << Log();
        ASSERT_FALSE(trail.Lines().empty());
        // The failure's last message carries the result as lParam. For example, a file error ends
        // the trail with "4508 0 " and the numeric value of CP_USER_FILE_ERROR.
        EXPECT_EQ(trail.Lines().back(), "4508 0 " + std::to_string(static_cast<int>(c.result)));
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.logLine;
        // On failure the staged patch directory is left in place.
        EXPECT_TRUE(fs::exists(Launcher(dir)));  // the procedure's to clean
        // Neither the test root nor the game root may hold the file the climbing archive member
        // names.
        EXPECT_FALSE(fs::exists(m_dir / "escaped.txt"));
        EXPECT_FALSE(fs::exists(m_dir / "game/escaped.txt"));
        if (c.result == CP_USER_UNZIP_ERROR) {
            // An unsafe member name refuses the package before the unpacking directory is created.
            EXPECT_FALSE(fs::exists(Launcher("TempUpdata/Unzip")));  // no package extracted
        }
        if (c.client == Client::Untouched) {
            EXPECT_TRUE(ClientTree() == before);
        } else {
            // Entries before the failing one are in place, every file whole, and the list
            // still names the old version.
            EXPECT_EQ(ReadFile(Game(exe)), Version("1.0.1").at(exe));
            EXPECT_EQ(InstalledVersion(), "1.0.0");
            ExpectEveryFileWhole({"1.0.0", "1.0.1"});
        }
    }
}

// Two descriptions the publisher never writes but the format allows: an entry of another type
// is passed over without a trace; a package listed twice is extracted twice and its entries
// are applied again, with the same result.
TEST_F(QzPatchUserTest, EntriesOfOtherTypesAndRepeatedPackages) {
    // Plain descriptions again, so the entry's type field and package list can be rewritten as
    // text.
    Publish({true, false});
    const std::string name = PatchInfoName("1.0.0", "1.0.1");
    {
        SCOPED_TRACE("an entry of type 0");
        InstallBase();
        const std::string dir = StagePatch("1.0.0", "1.0.1");
        // Rewrites readme.txt's type field to 0. The expected tree keeps the 1.0.0 readme, and no
        // message may name the file.
        ReplaceIn(Launcher(dir + "/" + name), "=readme.txt,2,", "=readme.txt,0,");
        MessageTrail trail;
        ASSERT_EQ(RunPatch(dir, name, trail.Handle()), CP_USER_SUCCESS) << Log();
        for (const std::string& line : trail.Lines()) EXPECT_EQ(line.find("readme.txt"), std::string::npos) << line;
        Tree expected = Version("1.0.1");
        expected["readme.txt"] = Version("1.0.0").at("readme.txt");
        Tree client = ClientTree();
        // The list is left out of the comparison, since the Version trees used here do not hold
        // it.
        client.erase("GameInfo.ini");
        EXPECT_TRUE(client == expected);
    }
    {
        SCOPED_TRACE("a package listed twice");
        ResetGame();
        InstallBase();
        const std::string dir = StagePatch("1.0.0", "1.0.1");
        const std::string path = Launcher(dir + "/" + name);
        std::string text = ReadFile(path);
        // The offsets skip "PackageNum=" (11 characters), "Package0=" (9) and "[Package0]\r\n"
        // (12). With PackageNum=2, n is "2" and the count becomes 3.
        const size_t count = text.find("PackageNum=") + 11;
        const size_t countEnd = text.find("\r\n", count);
        const std::string n = text.substr(count, countEnd - count);
        const size_t line = text.find("Package0=") + 9;
        const std::string packageLine = text.substr(line, text.find("\r\n", line) - line);
        const size_t section = text.find("[Package0]\r\n") + 12;
        // The repeated package without the deletes (a second delete of a file finds it gone).
        std::string entries;
        // The section runs to the next "\r\n[", or to the end of the text when Package0 is the
        // last section. getline splits on '\n', so each entry keeps its '\r' and gets back "\r\n".
        std::istringstream lines(text.substr(section, text.find("\r\n[", section) - section));
        for (std::string entry; std::getline(lines, entry);) {
            if (entry.find(",3,0") == std::string::npos) entries += entry + "\n";
        }
        // The count is replaced by n+1 followed by a new line "Package<n>=" that repeats
        // Package0's line, so the new package sits right after the count.
        text.replace(count, countEnd - count, std::to_string(std::stoi(n) + 1) + "\r\nPackage" + n + "=" + packageLine);
        text += "[Package" + n + "]\r\n" + entries;
        WriteFile(path, text);
        ASSERT_EQ(RunPatch(dir, name), CP_USER_SUCCESS) << Log();
        ExpectClientIs("1.0.1");
    }
}

// Each case arms its faults only when the phase's opening message arrives. The phases before it
// run on the real file system, and the result and log line show where the applier noticed the
// fault.
TEST_F(QzPatchUserTest, FileSystemFaultsInEachPhase) {
    const struct {
        const char* what;
        uint32_t phase;  // the message that starts the phase
        FsFaults faults;
        QzPatchUserResult result;
        const char* logLine;
    } cases[] = {
        {"disk full in the extraction", UM_PATCH_UNPACKING, {true, false, false}, CP_USER_UNZIP_ERROR,
         "UnComPress Error"},
        {"disk full in the analysis", UM_PATCH_ANALYSING, {true, false, false}, CP_USER_ANALYSIS_ERROR,
         "Analysis Error, DoUnLzma error"},
        {"disk full while a delta is applied", UM_PATCH_ANALYSING, {.deltaOutputFull = true},
         CP_USER_ANALYSIS_ERROR, "xdelta Fail ErrorCode"},
        {"disk full in the copy, working directory on another volume", UM_PATCH_REPLACING, {true, true, false},
         CP_USER_COPY_ERROR, "Analysis Error,MoveFile error"},
        {"a rename into the client refused", UM_PATCH_REPLACING, {false, false, true}, CP_USER_COPY_ERROR,
         "Analysis Error,MoveFile error"},
    };
    Publish();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGame();
        InstallBase();
        const Tree before = ClientTree();
        MessageTrail trail;
        // Initialised only so it has a value if ApplyPatch is never reached; every path below
        // assigns it.
        QzPatchUserResult result{-1};
        {
            // The block ends before the checks, so the guard restores the real table first and the
            // retry below runs without faults.
            ScopedFsFaults faults(c.faults);
            trail.OnMessage([&](uint32_t id) {
                // Arm is idempotent, so a phase message sent more than once changes nothing.
                if (id == c.phase) faults.Arm();
            });
            result = ApplyPatch("1.0.0", "1.0.1", trail.Handle());
        }
        EXPECT_EQ(result, c.result);
        EXPECT_NE(Log().find(c.logLine), std::string::npos) << c.logLine;
        // Before the copy the client is untouched; during it every file stays whole.
        if (c.phase != UM_PATCH_REPLACING) {
            EXPECT_TRUE(ClientTree() == before);
        }
        ExpectEveryFileWhole({"1.0.0", "1.0.1"});
        // No ".dav-partial" file may be left in the client after the failed run.
        for (const auto& item : ClientTree()) EXPECT_FALSE(item.first.ends_with(".dav-partial")) << item.first;
        // Once the fault is gone, the same patch goes through.
        ASSERT_EQ(ApplyPatch("1.0.0", "1.0.1"), CP_USER_SUCCESS) << Log();
        ExpectClientIs("1.0.1");
    }
}

class InstallGamePageTest : public QzPatchUserTest {
public:
    // The last package of the staged install page.
    std::string LastInstallPackage() {
        // The install description is read through the same copy-based path as patch descriptions,
        // with the install reader.
        return Launcher("temp_game_install/" + LastPackage("temp_game_install/intallinfo_1.0.0.ini", true));
    }
};

TEST_F(InstallGamePageTest, ExtractsEveryPackageWithTheListLast) {
    Publish();
    const std::string info = StageInstall();
    // The description is read from a copy, as in LastPackage.
    const std::vector<PatchPackageInfo> packages = [&] {
        QzPatchInfo copy;
        fs::copy_file(Launcher("temp_game_install/intallinfo_1.0.0.ini"), m_dir / "info.ini");
        copy.InputInstallInfoFile(m_dir / "info.ini");
        return copy.GetPackageInfoVec();
    }();
    ASSERT_GE(packages.size(), 2u);
    const std::string n = std::to_string(packages.size());
    // The install's count record carries the package count twice followed by two zeros. For 3
    // packages it is "4512 3 3 0 0".
    std::vector<std::string> expected = {"4511 0 0", "4512 " + n + " " + n + " 0 0", "4513 0 0"};
    for (size_t i = 0; i < packages.size(); ++i) {
        expected.push_back("4514 " + packages[i].m_strName);
        expected.push_back("4515 0 " + std::to_string(i + 1));
    }
    expected.push_back("4518 0 0");

    MessageTrail trail;
    bool listEarly = false;
    // Checked at every UM_UNZIP_PROGRESS message, so the list must not exist while any package's
    // progress is reported.
    trail.OnMessage([&](uint32_t id) {
        if (id == UM_UNZIP_PROGRESS) listEarly = listEarly || fs::exists(Game("GameInfo.ini"));
    });
    QzPatchUser user(trail.Handle());
    user.SetInstallFile(info, "temp_game_install");
    ASSERT_EQ(user.InstallGamePage(), CP_USER_SUCCESS) << Log();
    EXPECT_EQ(trail.Lines(), expected);
    EXPECT_FALSE(listEarly);
    ExpectClientIs("1.0.0");
    // A successful install removes its staging directory as well as the working directory.
    EXPECT_FALSE(fs::exists(Launcher("temp_game_install")));
    EXPECT_FALSE(WorkDirExists());
}

TEST_F(InstallGamePageTest, FailuresAndEmptyInstalls) {
    struct Case {
        const char* what;
        std::function<void(InstallGamePageTest&)> change;
        QzPatchUserResult result;
        const char* lastMessage;
        bool somethingExtracted;
    };
    const Case cases[] = {
        {"no packages",
         [](InstallGamePageTest& t) {
             // The old count stays behind as the value of a new key. "PackageNum=3" becomes
             // "PackageNum=0\r\nX=3", so the description lists no packages.
             ReplaceIn(t.Launcher("temp_game_install/intallinfo_1.0.0.ini"), "PackageNum=", "PackageNum=0\r\nX=");
         },
         CP_USER_SUCCESS, "4518 0 0", false},
        {"a description that cannot be unwrapped (read as no packages)",
         [](InstallGamePageTest& t) {
             const std::string info = t.Launcher("temp_game_install/intallinfo_1.0.0.ini");
             // The description is wrapped and its last byte flipped, so unwrapping fails. The
             // applier then reads it as listing no packages and reports success.
             ASSERT_TRUE(WrapFileInEnvelope(info));
             std::string bytes = ReadFile(info);
             bytes.back() ^= 1;
             WriteFile(info, bytes);
         },
         CP_USER_SUCCESS, "4518 0 0", false},
        {"the last package missing",
         [](InstallGamePageTest& t) { fs::remove(t.LastInstallPackage()); },
         CP_USER_FILE_ERROR, "4516 0 2", true},
        {"a damaged package",
         [](InstallGamePageTest& t) {
             WriteFile(t.LastInstallPackage(), "not an archive");
         },
         CP_USER_UNZIP_ERROR, "4517 0 8", false},
        {"a member that climbs out of the game root",
         [](InstallGamePageTest& t) {
             ZipPackageWriter zip;
             ASSERT_TRUE(zip.Open(t.LastInstallPackage()));
             // After "client/" the two ".." climb one level above the game root.
             ASSERT_TRUE(zip.AddBytes("client/../../escaped.txt", "outside", ZipMethod::Deflate));
             ASSERT_TRUE(zip.Close()) << zip.Error();
         },
         CP_USER_UNZIP_ERROR, "4517 0 8", false},
    };
    Publish();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetGame();
        const std::string info = StageInstall();
        c.change(*this);
        MessageTrail trail;
        QzPatchUser user(trail.Handle());
        user.SetInstallFile(info, "temp_game_install");
        EXPECT_EQ(user.InstallGamePage(), c.result) << Log();
        ASSERT_FALSE(trail.Lines().empty());
        EXPECT_EQ(trail.Lines().back(), c.lastMessage);
        // No list until every package is out; nothing outside the game root.
        EXPECT_FALSE(fs::exists(Game("GameInfo.ini")));
        EXPECT_FALSE(fs::exists(m_dir / "escaped.txt"));
        // somethingExtracted holds only for the missing last package, where the earlier packages
        // are already out before the failure.
        EXPECT_EQ(!ClientTree().empty(), c.somethingExtracted);
        ExpectEveryFileWhole({"1.0.0"});
    }
}

}  // namespace
}  // namespace patchtest
