// The Windows form: the runtime's _putenv_s, which keeps the system's copy of the
// environment in step; an empty value removes the variable.

#include "tests/support/ScopedEnv.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    _putenv_s(name, value != nullptr ? value : "");
}

ScopedEnv::~ScopedEnv() { _putenv_s(m_name.c_str(), m_old ? m_old->c_str() : ""); }

}  // namespace testsupport
