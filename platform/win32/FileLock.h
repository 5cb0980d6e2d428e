#pragma once
// The operations of the call table's flock entry, which the Windows headers do not define:
// the same numbers as on the other system, so a caller's operation means the same on both.
// Internal to platform/win32.

namespace platform::win32 {

constexpr int kLockShared = 1;
constexpr int kLockExclusive = 2;
constexpr int kLockNoWait = 4;
constexpr int kLockRelease = 8;

}  // namespace platform::win32
