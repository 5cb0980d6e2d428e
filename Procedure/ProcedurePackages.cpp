// The package passes that the game install and the game patch share: the packages of a
// description are counted and announced, then fetched one by one (each verified by MD5)
// into the package directory, where a later run finds them again.

#include "Procedure/ProcedureBase.h"
#include "common/ProcedureMessages.h"
#include "common/LogUnit.h"
#include "common/FileDir.h"
#include "common/TextHelpers.h"
#include "common/Timings.h"
#include "download/QzChecksum_MD5.h"
#include "patch/DescriptionFields.h"
#include "patch/RelativePath.h"
#include "platform/Profile.h"

#include <cstdio>

namespace {

// Package lines are read into a buffer of this many characters, as the description reader
// reads them, so that a line the applier accepts is read whole here as well.
constexpr size_t kPackageLineBuffer = 520;

// The fields of a package line the procedures use.
struct PackageLine {
    std::string name;
    int64_t size = 0;
    std::string md5;
};

// Reads line index of section "Packages". False (logged) when it is missing, has fewer than
// four fields, or names a package outside the package directory.
bool ReadPackageLine(const platform::ProfileFile& info, int index, PackageLine& line, const LogUnit& log) {
    const std::string text = info.GetString("Packages", "Package" + std::to_string(index), "", kPackageLineBuffer);
    if (text.empty()) {
        log.Fail(__LINE__, "GetPrivateProfileString");
        return false;
    }
    const std::vector<std::string> pieces = SplitAtCommas(text);
    if (pieces.size() < 4) {
        log.Fail(__LINE__, "vTemp.size()");
        return false;
    }
    if (!IsContainedRelativePath(pieces[0])) {
        log.Fail(__LINE__, "unsafe package name refused: %s", pieces[0].c_str());
        return false;
    }
    line = {pieces[0], Atoi64Field(pieces[2]), pieces[3]};
    return true;
}

// True when the file at path exists and its MD5 text is md5, byte for byte.
bool HasMd5(const std::string& path, const std::string& md5) {
    std::string digest;
    return FileExists(path) && QzChecksum_MD5::Instance().DigestFileText(path, digest) && digest == md5;
}

// A byte count as "%lf" text.
std::string DoubleText(double value) {
    const int length = std::snprintf(nullptr, 0, "%lf", value);
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, "%lf", value);
    return text;
}

}  // namespace

int ProcedureBase::RunPackagePasses(const PackagePassWords& words, const std::string& infoPath,
                                    const std::string& packageDir, const std::array<std::string, 3>& remoteDirs) {
    const platform::ProfileFile info(infoPath);
    const int count = info.GetInt("Packages", "PackageNum", 0);
    PackageLine line;
    double total = 0;
    for (int j = 0; j < count; ++j) {
        if (!ReadPackageLine(info, j, line, words.log)) return words.sizePassFailure;
        total += static_cast<double>(line.size);
    }
    const std::string totalText = DoubleText(total);
    SendToDialog(words.totalMessage, 0, TextLParam(totalText));
    SendToDialog(words.countMessage, 0, count);

    std::array<ServerBase, 3> bases;
    for (size_t k = 0; k < bases.size(); ++k) bases[k].directoryPrefix = remoteDirs[k];
    double done = 0;
    for (int j = 0; j < count; ++j) {
        if (IsStopSignalled()) return words.stopped;
        if (!ReadPackageLine(info, j, line, words.log)) return words.packagePassFailure;
        const std::string local = packageDir + "\\" + line.name;
        if (!HasMd5(local, line.md5)) {
            if (words.announceFetch) SendAlways(UM_INSTALL_TIMER_START, 0, 0);
            bool fetched = false;
            for (int pass = 0, passes = GetTimings().download.md5Rounds; pass < passes && !fetched; ++pass) {
                if (!FetchFromBases(bases, [&](const ServerBase& b) { return b.directoryPrefix + "\\" + line.name; },
                                    local, line.size)) {
                    words.log.Fail(__LINE__, "DownloadFile");
                } else if (HasMd5(local, line.md5)) {
                    fetched = true;
                } else {
                    words.log.FailSpaced(__LINE__, "DownFile Md5 Warning  ");
                }
            }
            if (!fetched) {
                words.log.FailSpaced(__LINE__, "PRO_GAME_PATCH_DOWNLOAD_ERROR  ");
                return words.fetchFailure;
            }
        }
        done += static_cast<double>(line.size);
        const std::string doneText = DoubleText(done);
        SendToDialog(words.doneMessage, 0, TextLParam(doneText));
        SendToDialog(words.indexMessage, 0, j + 1);
    }
    return PACKAGES_READY;
}
