#pragma once
// Included after tests/platform/WindowsMacros.h and every platform header (the generated
// test unit AllPlatformHeaders.cpp): each name a Windows header turns into a macro is
// declared here as a variable in each platform namespace. Were a platform function of that
// name declared, it would now carry the macro's expansion and this declaration would clash
// with it, so the unit fails to compile and names the function.

#define DAV_NOT_A_PLATFORM_NAME(name) [[maybe_unused]] inline constexpr int name = 0;

namespace platform {
DAV_WINDOWS_MACRO_NAMES(DAV_NOT_A_PLATFORM_NAME)
}
namespace platform::render {
DAV_WINDOWS_MACRO_NAMES(DAV_NOT_A_PLATFORM_NAME)
}
namespace platform::sdl {
DAV_WINDOWS_MACRO_NAMES(DAV_NOT_A_PLATFORM_NAME)
}
namespace platform::headless {
DAV_WINDOWS_MACRO_NAMES(DAV_NOT_A_PLATFORM_NAME)
}
