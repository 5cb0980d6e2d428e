/*
 * Keeps the process's one front-end behind a mutex. The first call to CurrentFrontend installs the
 * skinned look, then picks a backend from the linked list and logs the description of that choice.
 * ReplaceFrontend swaps in another front-end under the same lock.
 */
#include "ui/UiFrontend.h"

#include "common/Log.h"
#include "platform/WindowFrontend.h"
#include "platform/headless/HeadlessFrontend.h"
#include "ui/SkinnedLook.h"

#include <array>
#include <mutex>

namespace {

// The backends linked into the program, in order of preference for a fallback.
const std::array<platform::FrontendBootstrap, 2> kBackends = {
    platform::kWindowBootstrap,
    platform::headless::kHeadlessBootstrap,
};

std::mutex g_frontendMutex;
std::unique_ptr<platform::Frontend> g_frontend;

}  // namespace

platform::Frontend& CurrentFrontend() {
    std::lock_guard lock(g_frontendMutex);
    if (!g_frontend) {
        // The view factory is installed before the backend is chosen, so it is already in place
        // when the chosen front-end is made.
        InstallSkinnedLook();
        platform::FrontendChoice choice = platform::ChooseFrontend(kBackends);
        g_frontend = std::move(choice.frontend);
        WriteLog("%s", choice.description.c_str());
    }
    return *g_frontend;
}

std::unique_ptr<platform::Frontend> ReplaceFrontend(std::unique_ptr<platform::Frontend> frontend) {
    std::lock_guard lock(g_frontendMutex);
    // The old front-end is handed back to the caller. It is empty when none had been chosen yet.
    std::swap(g_frontend, frontend);
    return frontend;
}
