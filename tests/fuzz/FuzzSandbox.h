#pragma once
// The private working directory of a fuzz process: made once under the temporary directory,
// made the current directory (the launcher's readers work relative to it, and the log lands
// there), and removed when the process ends. The temporary directory reported to the code
// under test is moved inside it too, so working copies stay in the sandbox.

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// The sandbox's absolute path; makes it on first use.
const std::string& SandboxDir();

// Writes the input to name inside the sandbox (replacing what was there); its path.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);

// Empties the sandbox (the log included), keeping the directory itself.
void ClearSandbox();

}  // namespace fuzz
