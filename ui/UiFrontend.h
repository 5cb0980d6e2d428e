#pragma once
// The front-end of this run, chosen once among the window backends linked in.

#include "platform/Frontend.h"

#include <memory>

// The front-end of this run: chosen on first use among the linked backends (DAVURERUVO_UI,
// else a display decides) and the choice written to the log.
platform::Frontend& CurrentFrontend();

// Puts a front-end in place (tests); returns the one it replaced (may be empty).
std::unique_ptr<platform::Frontend> ReplaceFrontend(std::unique_ptr<platform::Frontend> frontend);
