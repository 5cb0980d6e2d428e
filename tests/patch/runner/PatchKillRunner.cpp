// Runs the patch applier in a process of its own and kills that process with SIGKILL at an
// exact point: just before or just after the Nth rename whose destination lies in the game
// root ("../"), that is, the Nth file put into the client. The crash tests start it, then
// look at what the kill left behind.
//
//   patch_kill_runner patch   <patch dir> <description name> <N> before|after
//   patch_kill_runner install <description path> <package dir> <N> before|after
//
// Runs in the launcher's directory (the client is its parent). N = 0 never kills. The exit
// status is the applier's result.

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "patch/QzPatchUser.h"
#include "platform/SysOps.h"

namespace {

platform::SysOps g_real;
int g_killAt = 0;
bool g_afterRename = false;
int g_clientRenames = 0;

int KillingRename(const char* from, const char* to) {
    if (std::strncmp(to, "../", 3) != 0) return g_real.rename(from, to);
    const bool now = ++g_clientRenames == g_killAt;
    if (now && !g_afterRename) std::raise(SIGKILL);
    const int result = g_real.rename(from, to);
    if (now) std::raise(SIGKILL);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 100;
    const std::string mode = argv[1];
    g_killAt = std::atoi(argv[4]);
    g_afterRename = std::strcmp(argv[5], "after") == 0;
    g_real = platform::Ops();
    platform::SysOps ops = g_real;
    ops.rename = KillingRename;
    platform::ReplaceSysOps(ops);

    QzPatchUser user({});
    if (mode == "patch") {
        user.SetPatchFile(argv[3], argv[2]);
        user.m_strClientDir = "..\\";
        return static_cast<int>(user.UpdatePatchFile());  // the exit status is the result's number
    }
    if (mode == "install") {
        user.SetInstallFile(argv[2], argv[3]);
        return static_cast<int>(user.InstallGamePage());
    }
    return 100;
}
