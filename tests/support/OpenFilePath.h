#pragma once
// The path of the file open on a descriptor, with "/" as separator; "" when unknown. Each
// system has its own way of asking: the Linux one here, platform/win32's beside it in win32/.

#include <string>

namespace testsupport {

std::string OpenFilePath(int fd);

}  // namespace testsupport
