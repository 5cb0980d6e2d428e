/*
 * Builds two game versions, an old and a new launcher and the server tree published from them,
 * once per test program, then lays fresh game roots and runs procedures on them through the
 * ProcedureManager singleton. Lay must come before Run or any check: it makes a new temporary
 * root, writes the launcher folder with a launcher.ini pointing at the local server, writes the
 * client, records its files and makes the launcher folder the current directory. Run starts one
 * procedure, waits for one of its final messages and takes Launch.log. HalfMadeFiles and
 * DifferencesFromNewest then compare the root with the published contents.
 */
#include "tests/support/ChainFixture.h"

#include "Procedure/ProcedureGameInstall.h"
#include "Procedure/ProcedureGamePatch.h"
#include "Procedure/ProcedureGameRepair.h"
#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "Procedure/ProcedureSelfPatch.h"
#include "common/Settings.h"
#include "tools/publish/lib/TreePublisher.h"
#include "tools/publish/lib/VersionListWriter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace testsupport {
namespace {

using Files = std::map<std::string, std::string>;

const char kOld[] = "1.0";
const char kNew[] = "1.1";
const char kLauncherVersion[] = "2.0.1";
// HalfMadeFiles reports a file ending in this suffix as a leftover beside its file.
const char kPartialSuffix[] = ".dav-partial";

// Deterministic filler: x starts from a value derived from the seed, and each byte is the top
// eight bits of the next linear congruential step, so equal size and seed always give equal data.
std::string Pattern(size_t size, unsigned seed) {
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : data) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return data;
}

// The sources and the published tree, made once for the whole program.
struct Published {
    // Shared by every fixture in the program; game[0] holds the 1.0 files and game[1] the 1.1
    // files.
    TempDir dir;
    Files game[2];
    Files launcherOld;
    Files launcherNew;
    std::string list[2];  // the client's installed list of each version
    std::string launcherList;
    // The 1.1 world.pak with one byte flipped, laid as the client's pak for repair.
    std::string damagedPak;
    // File name of the .zip found in the 1.1 install folder, or empty if there is none.
    std::string installPackage;

    Published() {
        std::string pak = Pattern(96 * 1024, 1);
        game[0] = {{"client/Morvane.exe", "#!/bin/sh\n# 1.0\nexit 0\n"},
                   {"Data/world.pak", pak},
                   {"Data/common.dat", Pattern(20000, 2)},
                   {"readme.txt", "version 1.0\r\n"}};
        // Changes one byte every 9000 from offset 1000, so 1.1's pak differs from 1.0's in
        // scattered places: for 98304 bytes these are the offsets 1000, 10000 and so on up to
        // 91000, eleven bytes.
        for (size_t at = 1000; at < pak.size(); at += 9000) pak[at] = char(pak[at] + 1);
        game[1] = {{"client/Morvane.exe", "#!/bin/sh\n# 1.1\nexit 0\n"},
                   {"Data/world.pak", pak},
                   {"Data/common.dat", Pattern(20000, 2)},
                   {"Data/new.dat", Pattern(30000, 3)}};
        damagedPak = pak;
        // XOR with 0x55 always changes the byte, so damagedPak never equals the 1.1 pak.
        damagedPak[5] = char(damagedPak[5] ^ 0x55);
        launcherOld = {{"DAVureruvo.exe", "\x7f" "ELF old launcher"}, {"res/skin.dat", "old skin"}};
        launcherNew = {{"DAVureruvo.exe", "\x7f" "ELF new launcher" + Pattern(40000, 4)},
                       {"res/skin.dat", "new skin"},
                       {"res/font.dat", Pattern(10000, 5)}};

        PublishRequest request;
        request.outDir = dir / "server/VELDMOR";
        for (int i = 0; i < 2; ++i) {
            const std::string src = dir / (std::string("src/game_") + (i ? kNew : kOld));
            Write(src, game[i]);
            request.game.push_back({i ? kNew : kOld, src});
            // The installed list of each version, as a repair to it would leave it.
            VersionAreaOptions area;
            // Each version is also published alone into a scratch folder, only to read the
            // GameInfo.ini it gets there.
            area.prefix = GAME_VERSION_PREFIX;
            std::string error;
            const std::string scratch = dir / (std::string("lists/") + (i ? kNew : kOld));
            EXPECT_TRUE(PublishVersionArea(src, scratch, i ? kNew : kOld, area, &error)) << error;
            list[i] = ReadFile(scratch + "/" + GAME_VERSION_PREFIX + (i ? kNew : kOld) + "/GameInfo.ini");
        }
        const std::string launcherSrc = dir / "src/launcher";
        Write(launcherSrc, launcherNew);
        request.launcher = VersionSource{kLauncherVersion, launcherSrc};
        request.patch.member.lzma = false;
        std::string error;
        EXPECT_TRUE(PublishTree(request, nullptr, &error)) << error;
        launcherList = ReadFile(dir / (std::string("server/VELDMOR/LauncherVersion/Launcher_") + kLauncherVersion +
                                       "/GameInfo.ini"));
        // If several zips exist, the last one the iteration visits is kept.
        for (const auto& entry : fs::directory_iterator(dir / (std::string("server/VELDMOR/InstallVersion/InstallPage_") + kNew))) {
            if (entry.path().extension() == ".zip") installPackage = entry.path().filename();
        }
    }

    // Writes each file, creating its folders, and adds execute bits for all to any whose content
    // starts with a shebang or the ELF magic; HalfMadeFiles later checks that the programs keep
    // these bits.
    static void Write(const std::string& dir, const Files& files) {
        for (const auto& [path, data] : files) {
            WriteFileMakingDirs(dir + "/" + path, data);
            if (data.rfind("#!", 0) == 0 || data.rfind("\x7f" "ELF", 0) == 0) {
                fs::permissions(dir + "/" + path, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                                fs::perm_options::add);
            }
        }
    }
};

Published& Tree() {
    // Built by the first caller; every later caller in the same program reuses the same tree.
    static Published tree;  // made by the first test that needs it, removed at exit
    return tree;
}

// Relative path -> content of every file below dir, leaving out the top-level names in skip.
Files Scan(const std::string& dir, const std::set<std::string>& skip = {}) {
    Files files;
    // A missing folder gives an empty map, so a comparison then reports every expected file as
    // missing.
    if (!fs::exists(dir)) return files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), dir).generic_string();
        // Only top-level names are skipped; a nested file with one of these names is still read.
        if (it.depth() == 0 && skip.count(it->path().filename())) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[rel] = ReadFile(it->path());
    }
    return files;
}

// Names the launcher keeps for itself in its folder; they are left out whenever the launcher
// folder is compared with published contents.
const std::set<std::string> kLauncherOwn = {"temp_d", "temp_game_install", "temp_patch", "temp_game", "temp_launcher",
                                            "TempUpdata", "Launch.log", "Launch.log.bak", "launcher.ini"};

// Per procedure: the message that means success and every message that ends it, which Run waits
// for.
struct WorkInfo {
    Work work;
    const char* name;
    ProcedureKind kind;
    uint32_t success;
    std::vector<uint32_t> finals;
};

// Every id from first to last inclusive counts as a final message; for example, Range(5, 7) gives
// 5, 6 and 7.
std::vector<uint32_t> Range(uint32_t first, uint32_t last) {
    std::vector<uint32_t> v;
    for (uint32_t m = first; m <= last; ++m) v.push_back(m);
    return v;
}

const std::vector<WorkInfo>& Works() {
    static const std::vector<WorkInfo> works = {
        {Work::SelfUpdate, "self-update", PROCEDURE_SELF_PATCH, UM_SELF_UPDATE_SUCCESS,
         Range(UM_SELF_UPDATE_FAIL_DOWN_VERSION, UM_SELF_UPDATE_SUCCESS)},
        {Work::Repair, "repair", PROCEDURE_GAME_REPAIR, UM_REPAIR_SUCCESS,
         Range(UM_REPAIR_FAIL_DOWN_VERSION, UM_REPAIR_SUCCESS)},
        {Work::Install, "install", PROCEDURE_GAME_INSTALL, UM_INSTALL_DONE,
         Range(UM_INSTALL_FAIL_DOWN_PACKAGE, UM_INSTALL_FAIL_UNZIP_PACKAGE)},
        {Work::Patch, "patch", PROCEDURE_GAME_PATCH, UM_PATCH_DONE,
         Range(UM_PATCH_FAIL_CHECK_GAMEINFO, UM_PATCH_DONE)},
    };
    return works;
}

const WorkInfo& Info(Work work) {
    for (const WorkInfo& info : Works()) {
        if (info.work == work) return info;
    }
    // An unknown work falls back to the first entry, self-update.
    return Works().front();
}

bool Executable(const std::string& path) {
    struct stat st {};
    // Looks only at the owner's execute bit.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

}  // namespace

ChainFixture::ChainFixture(const std::string& servedDir) {
    m_source = Tree().dir.Path();
    // An empty servedDir serves the shared published tree; the primary server and the mirror both
    // serve the same folder.
    m_served = servedDir.empty() ? PublishedServerDir() : servedDir;
    m_server = std::make_unique<UpdateServer>(m_served);
    m_mirror = std::make_unique<UpdateServer>(m_served);
}

std::string ChainFixture::PublishedServerDir() { return Tree().dir / "server"; }

ChainFixture::~ChainFixture() {
    // The manager is shut down before the current-directory guard set by Lay is released.
    ProcedureManager::Instance().Shutdown();
    m_cd.reset();
}

const char* ChainFixture::Name(Work work) { return Info(work).name; }
uint32_t ChainFixture::SuccessMessage(Work work) { return Info(work).success; }
const std::vector<uint32_t>& ChainFixture::FinalMessages(Work work) { return Info(work).finals; }

// Server URL plus the top folder, and the value Lay writes for every URL setting.
std::string ChainFixture::Base() const { return m_server->BaseUrl() + "/VELDMOR"; }
std::string ChainFixture::MirrorBase() const { return m_mirror->BaseUrl() + "/VELDMOR"; }

std::string ChainFixture::PatchPackagePath() {
    // For the versions here this gives /VELDMOR/AutoPatch/AutoPatch_1.0_1.1/patch_1.0_1.1_0.zip.
    return std::string("/VELDMOR/AutoPatch/AutoPatch_") + kOld + "_" + kNew + "/patch_" + kOld + "_" + kNew + "_0.zip";
}

std::string ChainFixture::InstallPackagePath() const {
    return std::string("/VELDMOR/InstallVersion/InstallPage_") + kNew + "/" + Tree().installPackage;
}

// path is appended as it stands, so it must start with a slash, as the package paths above do.
std::string ChainFixture::ServedFile(const std::string& path) const { return ReadFile(m_served + path); }

// The launcher folder lies inside the client root, which is why the client scans skip "Launcher".
std::string ChainFixture::LauncherDir() const { return *m_root / "Launcher"; }
std::string ChainFixture::ClientDir() const { return m_root->Path(); }

void ChainFixture::Lay(Work work) {
    // The guard is released before the old root is replaced. Self-update then gets the old
    // launcher with no launcher list, and every other work gets the new launcher and its list.
    m_cd.reset();
    m_root = std::make_unique<TempDir>();
    const Published& tree = Tree();
    const std::string launcher = LauncherDir();
    fs::create_directories(launcher);
    if (work == Work::SelfUpdate) {
        Published::Write(launcher, tree.launcherOld);
    } else {
        Published::Write(launcher, tree.launcherNew);
        WriteFile(launcher + "/GameInfo.ini", tree.launcherList);
    }
    std::string settings;
    // Each of the four URL settings is written with its own section header line, all pointing at
    // the primary server.
    for (const SettingKey* key : {&SETTING_LAUNCHER_URL, &SETTING_UPDATE_URL, &SETTING_REPAIRE_URL, &SETTING_INSTALL_URL}) {
        settings += std::string("[") + key->section + "]\r\n" + key->key + "=" + Base() + "\r\n";
    }
    WriteFile(launcher + "/launcher.ini", settings);
    // Patch starts from the 1.0 client and install from no client at all; self-update and repair
    // get the 1.1 client, repair's with the damaged pak and without new.dat.
    if (work == Work::Patch) {
        Published::Write(ClientDir(), tree.game[0]);
        WriteFile(ClientDir() + "/GameInfo.ini", tree.list[0]);
    } else if (work != Work::Install) {
        Files client = tree.game[1];
        if (work == Work::Repair) {
            client["Data/world.pak"] = tree.damagedPak;
            client.erase("Data/new.dat");
        }
        Published::Write(ClientDir(), client);
        WriteFile(ClientDir() + "/GameInfo.ini", tree.list[1]);
    }
    m_laid.clear();
    // Records every file now below the root, the launcher folder's included, for VanishedFiles.
    for (const auto& [path, data] : Scan(ClientDir())) m_laid.push_back(path);
    // Made last: the launcher folder becomes the working directory, where TakeLog reads
    // Launch.log.
    m_cd = std::make_unique<ScopedCurrentDir>(launcher);
}

// Only files recorded by Lay are checked, so files created later are never reported.
std::vector<std::string> ChainFixture::VanishedFiles() const {
    std::vector<std::string> gone;
    for (const std::string& path : m_laid) {
        if (!fs::exists(ClientDir() + "/" + path)) gone.push_back(path);
    }
    return gone;
}

void ChainFixture::SetFallbacks(const std::string& fallback) {
    // With no fallback given, the second and third URL point at m_refused's base.
    const std::string second = fallback.empty() ? m_refused.BaseUrl() + "/VELDMOR" : fallback;
    ProcedureManager& manager = ProcedureManager::Instance();
    auto set = [&](auto* p) {
        if (p == nullptr) return;
        p->SetSecondUrl(second);
        p->SetThirdUrl(second);
    };
    // Each procedure is tried against all four types, and only the matching cast is non-null; the
    // set lambda ignores the others.
    for (const WorkInfo& info : Works()) {
        ProcedureBase* procedure = manager.GetProcedure(info.kind);
        set(dynamic_cast<ProcedureSelfPatch*>(procedure));
        set(dynamic_cast<ProcedureGameRepair*>(procedure));
        set(dynamic_cast<ProcedureGameInstall*>(procedure));
        set(dynamic_cast<ProcedureGamePatch*>(procedure));
    }
}

std::string ChainFixture::TakeLog() {
    std::string log;
    // Reads the log from the current directory set by Lay, and deletes it so that the next Run
    // does not read this run's lines.
    if (fs::exists("Launch.log")) {
        log = ReadFile("Launch.log");
        fs::remove("Launch.log");
    }
    return log;
}

RunOutcome ChainFixture::Run(Work work, const std::string& fallback, uint32_t timeoutMs) {
    const WorkInfo& info = Info(work);
    RecordingWindow dialog({}, {});
    ProcedureManager& manager = ProcedureManager::Instance();
    // The message box stub answers 2 to every box a procedure raises, so no run waits on the
    // player.
    manager.SetMessageBox([](std::u16string_view, std::u16string_view, platform::WindowHandle) { return 2; });
    manager.Init(dialog.Handle());
    SetFallbacks(fallback);

    RunOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    bool started = false;
    switch (work) {
        case Work::SelfUpdate: started = manager.BeginSelfUpdate(); break;
        case Work::Repair: started = manager.BeginRepair(Base()); break;
        case Work::Install: started = manager.BeginInstall(Base()); break;
        case Work::Patch: started = manager.BeginGamePatch(Base()); break;
    }
    // If the procedure did not start or no final message arrived within timeoutMs, finalMessage
    // keeps its default; otherwise the last recorded final message wins.
    if (started && dialog.WaitFor(info.finals, timeoutMs)) {
        for (const RecordedMessage& m : dialog.Messages()) {
            for (uint32_t id : info.finals) {
                if (m.id == id) outcome.finalMessage = id;
            }
        }
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The manager is shut down before the log is taken, and the box stub is cleared so that it
    // does not carry over to the next run.
    manager.Shutdown();
    manager.SetMessageBox({});
    outcome.log = TakeLog();
    return outcome;
}

// Reports partial-suffix leftovers, files whose content matches no known version of that path, and
// programs that lost their execute bits; a path with no known versions passes.
std::vector<std::string> ChainFixture::HalfMadeFiles() const {
    const Published& tree = Tree();
    std::map<std::string, std::set<std::string>> known;
    for (const Files& version : tree.game) {
        for (const auto& [path, data] : version) known[path].insert(data);
    }
    known["Data/world.pak"].insert(tree.damagedPak);
    // GameInfo.ini may hold either version's list, and the damaged pak counts as a version of
    // world.pak, since repair starts from it.
    known["GameInfo.ini"] = {tree.list[0], tree.list[1]};
    std::map<std::string, std::set<std::string>> knownLauncher;
    for (const Files* version : {&tree.launcherOld, &tree.launcherNew}) {
        for (const auto& [path, data] : *version) knownLauncher[path].insert(data);
    }
    knownLauncher["GameInfo.ini"] = {tree.launcherList};

    std::vector<std::string> faults;
    auto check = [&](const Files& files, const std::map<std::string, std::set<std::string>>& versions,
                     const std::string& where) {
        for (const auto& [path, data] : files) {
            if (path.size() > sizeof kPartialSuffix && path.ends_with(kPartialSuffix)) {
                faults.push_back(where + path + " left beside its file");
            } else if (auto it = versions.find(path); it != versions.end() && !it->second.count(data)) {
                faults.push_back(where + path + " is no version of itself");
            }
        }
    };
    check(Scan(ClientDir(), {"Launcher"}), known, "client ");
    check(Scan(LauncherDir(), kLauncherOwn), knownLauncher, "launcher ");
    for (const std::string& program : {LauncherDir() + "/DAVureruvo.exe", ClientDir() + "/client/Morvane.exe"}) {
        if (fs::exists(program) && !Executable(program)) faults.push_back(program + " lost its execute bits");
    }
    return faults;
}

std::vector<std::string> ChainFixture::DifferencesFromNewest() const {
    const Published& tree = Tree();
    std::vector<std::string> differences;
    // want is taken by value so the list can be added as its GameInfo.ini; every path in want is
    // reported as missing or different, and every extra path in have is reported as unwanted.
    auto compare = [&](const Files& have, Files want, const std::string& list, const std::string& where) {
        want["GameInfo.ini"] = list;
        for (const auto& [path, data] : want) {
            auto it = have.find(path);
            if (it == have.end()) {
                differences.push_back(where + path + " missing");
            } else if (it->second != data) {
                differences.push_back(where + path + " not newest");
            }
        }
        for (const auto& [path, data] : have) {
            if (!want.count(path)) differences.push_back(where + path + " should not be there");
        }
    };
    // The client must match 1.1 with the launcher folder left out, and the launcher must match the
    // new launcher without the names it keeps for itself.
    compare(Scan(ClientDir(), {"Launcher"}), tree.game[1], tree.list[1], "client ");
    compare(Scan(LauncherDir(), kLauncherOwn), tree.launcherNew, tree.launcherList, "launcher ");
    return differences;
}

}  // namespace testsupport
