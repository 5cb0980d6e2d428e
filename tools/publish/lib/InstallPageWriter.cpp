/*
 * Publishes one install version: a folder named INSTALL_PAGE_PREFIX plus the version inside
 * installDir, the tree's files packed into Deflate packages by WritePackages, and a description
 * text that lists each package. The description is wrapped with MakeEnvelope when options ask for
 * it. The version file in installDir, if wanted, is written last, only after the description is in
 * place. Every failure returns false, with a reason in error when one is given.
 */
#include "tools/publish/lib/InstallPageWriter.h"

#include "common/FileDir.h"
#include "common/LayoutNames.h"
#include "platform/Files.h"
#include "tools/publish/lib/EnvelopeWriter.h"
#include "tools/publish/lib/PackageSet.h"

namespace {

// Sets the reason only when the caller passed a place for it, and always returns false so a caller
// can write "return Fail(...)".
bool Fail(std::string* error, const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
}

}  // namespace

bool PublishInstallPage(const std::string& installDir, const std::string& version,
                        const std::vector<TreeFile>& files, const InstallPageOptions& options,
                        std::string* error) {
    // For example, installDir "out" and version "1.2" give "out\" followed by the prefix and
    // "1.2".
    const std::string dir = installDir + "\\" + INSTALL_PAGE_PREFIX + version;
    if (!CreateFileDir(dir, false)) return Fail(error, "cannot create " + dir);
    std::vector<PackageMember> members;
    for (const TreeFile& f : files) {
        members.push_back({f.path, f.file, ZipMethod::Deflate});
    }
    std::vector<WrittenPackage> packages;
    // Packages are split at options.packageBytes; WritePackages fills error itself, so its failure
    // is passed on unchanged.
    if (!WritePackages(dir, "install_" + version + "_", members, options.packageBytes, packages, error)) {
        return false;
    }
    std::string text = "[PatchVersion]\r\nVersionNew=" + version + "\r\n[Packages]\r\nPackageNum=" +
                       std::to_string(packages.size()) + "\r\n";
    for (size_t p = 0; p < packages.size(); ++p) {
        // Each line has the form "Package0=<name>,0,<size>,<md5>", with packages numbered from 0
        // in the order WritePackages returned them.
        text += "Package" + std::to_string(p) + "=" + packages[p].name + ",0," +
                std::to_string(packages[p].size) + "," + packages[p].md5 + "\r\n";
    }
    if (options.envelope) {
        std::string wrapped;
        if (!MakeEnvelope(text, wrapped)) return Fail(error, "the install description is too large to wrap");
        text = std::move(wrapped);
    }
    const std::string description = dir + "\\" + InstallInfoName(version);
    if (!platform::WriteWholeFile(description, text)) return Fail(error, "cannot write " + description);
    // Written after the description, so a reader who sees the new version can already find its
    // description.
    if (options.writeVersionFile && !platform::WriteWholeFile(installDir + "\\" + SERVER_VERSION_FILE_NAME, version)) {
        return Fail(error, "cannot write the version file");
    }
    return true;
}
