// The Windows window backend's place until the native window is built: never available, so
// the choice falls back to the headless front-end.

#include "platform/WindowFrontend.h"

namespace platform {
namespace {

bool NoWindow() { return false; }

std::unique_ptr<Frontend> CreateNoWindow() { return nullptr; }

}  // namespace

const FrontendBootstrap kWindowBootstrap = {"window", NoWindow, CreateNoWindow};

}  // namespace platform
