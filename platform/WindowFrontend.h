#pragma once
// The window front-end of this system's build: real windows for the main dialog and its
// boxes. Each system's backend defines the record (its name is "window"; it is available
// when a desktop to show windows on can be reached).

#include "platform/Frontend.h"

namespace platform {

extern const FrontendBootstrap kWindowBootstrap;

}  // namespace platform
