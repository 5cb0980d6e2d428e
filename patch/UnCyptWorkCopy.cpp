#include "patch/UnCyptWorkCopy.h"

#include "common/LogUnit.h"
#include "platform/Files.h"

#include <cerrno>

namespace {

// The prefix of the private directories' names in the temporary directory.
constexpr const char* kWorkDirPrefix = "DAVureruvo-";

// Copies source to a file that must not exist yet at dest.
bool CopyToNewFile(const std::string& source, const std::string& dest) {
    platform::File in;
    platform::File out;
    if (!platform::IsRegularFile(source) || !in.Open(source, platform::File::Mode::Read) ||
        !out.Open(dest, platform::File::Mode::CreateNew)) {
        return false;
    }
    char block[65536];
    for (;;) {
        const int64_t n = in.Read(block, sizeof block);
        if (n < 0) return false;
        if (n == 0) break;
        if (!out.Write(block, static_cast<size_t>(n))) return false;
    }
    return out.Close();
}

}  // namespace

UnCyptWorkCopy::UnCyptWorkCopy(const std::string& source) {
    if (source.empty()) return;
    if (!platform::MakePrivateTempDirectory(kWorkDirPrefix, m_strDir)) {
        LOG_UNCYPT_WORK_COPY.Fail(__LINE__, "private work directory error, errno =%d", errno);
        return;
    }
    m_strPath = m_strDir + UNCYPT_WORK_NAME;
    m_bMade = CopyToNewFile(source, m_strPath);
    // A source that is not there is an ordinary answer (no list installed yet), not a failure.
    if (!m_bMade && platform::PathExists(source)) {
        LOG_UNCYPT_WORK_COPY.Fail(__LINE__, "work copy error  Path =%s ,errno =%d", source.c_str(), errno);
    }
}

UnCyptWorkCopy::~UnCyptWorkCopy() {
    if (m_strDir.empty()) return;
    if (platform::PathExists(m_strPath)) {
        platform::SetNormalAttributes(m_strPath);
        platform::RemoveFile(m_strPath);
    }
    platform::RemoveEmptyDirectory(m_strDir);
}
