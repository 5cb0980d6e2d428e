// An https:// base address: nginx serves a signed release over TLS with a certificate from
// a certificate authority that the test makes with openssl. The launcher trusts that
// authority only when DAVURERUVO_EXTRA_CA names it (the system's own authorities do not know
// it), and then installs the client through it, every metadata file checked against its
// signature as over plain HTTP.

#include "Procedure/ProcedureManager.h"
#include "common/ProcedureMessages.h"
#include "download/ExtraAuthority.h"
#include "download/ReleaseSignature.h"
#include "tests/demo/NginxProcess.h"
#include "tests/support/Faults.h"
#include "tests/support/RecordingWindow.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScopedTimings.h"
#include "tests/support/TempDir.h"
#include "tools/publish/lib/ReleaseSigner.h"
#include "tools/publish/lib/TreePublisher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;
using testsupport::WriteFileMakingDirs;

namespace {

// Runs a shell command in dir; true when it exits with 0.
bool Shell(const std::string& dir, const std::string& command) {
    return std::system(("cd '" + dir + "' && " + command + " > openssl.out 2>&1").c_str()) == 0;
}

// A test authority (ca.pem) and a server certificate it issued for 127.0.0.1 (server.pem,
// server.key), in dir.
bool MakeCertificates(const std::string& dir) {
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    WriteFile(dir + "/server.ext", "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    return Shell(dir, "openssl req -x509 " + ec + " -keyout ca.key -out ca.pem -days 2 -subj '/CN=DAVureruvo test CA'") &&
           Shell(dir, "openssl req " + ec + " -keyout server.key -out server.csr -subj '/CN=127.0.0.1'") &&
           Shell(dir, "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
                      "-extfile server.ext -out server.pem");
}

std::string TlsConfiguration(int port) {
    return "pid logs/nginx.pid;\nerror_log logs/error.log;\nevents { worker_connections 64; }\nhttp {\n"
           "  access_log logs/access.log;\n  types { }\n  default_type application/octet-stream;\n"
           "  client_body_temp_path temp/client_body;\n  proxy_temp_path temp/proxy;\n"
           "  fastcgi_temp_path temp/fastcgi;\n  uwsgi_temp_path temp/uwsgi;\n  scgi_temp_path temp/scgi;\n"
           "  server {\n    listen 127.0.0.1:" + std::to_string(port) + " ssl;\n"
           "    ssl_certificate server.pem;\n    ssl_certificate_key server.key;\n    root www;\n"
           "    location / { try_files $uri =404; }\n  }\n}\n";
}

const std::vector<uint32_t> kInstallEnds = {UM_INSTALL_DONE, UM_INSTALL_FAIL_DOWN_VERSION, UM_INSTALL_FAIL_DOWN_INI,
                                            UM_INSTALL_FAIL_DOWN_PACKAGE, UM_INSTALL_FAIL_UNZIP_PACKAGE};

TEST(HttpsTest, ASignedReleaseInstallsOverTlsWithTheTestAuthority) {
    if (std::system("command -v nginx >/dev/null 2>&1 && command -v openssl >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "nginx or openssl is not installed";
    }
    testsupport::TempDir dir;
    const std::string prefix = dir / "nginx";
    fs::create_directories(prefix);
    ASSERT_TRUE(MakeCertificates(prefix)) << ReadFile(prefix + "/openssl.out");

    // A one-version client, published and signed with a copy of the demo key pair.
    WriteFileMakingDirs(dir / "src/client/Morvane.exe", "#!/bin/sh\necho 1.0\n");
    WriteFileMakingDirs(dir / "src/client/Data/world.pak", std::string(50000, 'w'));
    PublishRequest request;
    request.outDir = prefix + "/www/VELDMOR";
    request.game.push_back({"1.0", dir / "src"});
    std::string error;
    ASSERT_TRUE(PublishTree(request, nullptr, &error)) << error;
    fs::create_directories(dir / "keys");
    for (const char* file : {RELEASE_PRIVATE_KEY_FILE, RELEASE_PUBLIC_KEY_FILE}) {
        fs::copy_file(std::string(DAV_DEMO_KEY_DIR) + "/" + file, dir / ("keys/" + std::string(file)));
    }
    SignRequest sign;
    sign.outDir = request.outDir;
    sign.keyPath = dir / "keys/release.key";
    ASSERT_TRUE(SignReleaseTree(sign, nullptr, &error)) << error;
    std::string key;
    const std::string pub = ReadFile(dir / "keys/release.pub");
    ASSERT_TRUE(ParseReleaseHex(pub.substr(0, pub.find('\n')), key));

    testsupport::NginxProcess nginx(prefix);
    ASSERT_TRUE(nginx.Start([](int port, std::string&) { return TlsConfiguration(port); })) << nginx.Why();
    const std::string base = "https://127.0.0.1:" + std::to_string(nginx.Port()) + "/VELDMOR";

    testsupport::ScopedTimings timings([](Timings& t) {
        t.download.series = 1;
        t.download.attemptsPerSeries = 1;
    });
    testsupport::ScopedFreeSpace space{uint64_t{1} << 40};
    testsupport::ScopedEnv registry{"DAVURERUVO_REGISTRY", (dir / "registry").c_str()};
    testsupport::ScopedEnv tmp{"TMPDIR", dir.Path().c_str()};
    fs::create_directories(dir / "game/launcher");
    testsupport::ScopedCurrentDir cd(dir / "game/launcher");
    ProcedureManager& manager = ProcedureManager::Instance();
    manager.SetReleaseKey(key);
    manager.SetMessageBox([](std::u16string_view, std::u16string_view, platform::WindowHandle) { return 2; });
    const auto install = [&] {
        testsupport::RecordingWindow dialog({}, {});
        manager.Init(dialog.Handle());
        EXPECT_TRUE(manager.BeginInstall(base));
        EXPECT_TRUE(dialog.WaitFor(kInstallEnds));
        manager.Shutdown();
        for (uint32_t end : kInstallEnds) {
            if (dialog.Received(end)) return end;
        }
        return uint32_t{0};
    };

    {
        // The system's authorities alone do not trust the test authority: nothing is fetched.
        testsupport::ScopedEnv none{EXTRA_AUTHORITY_VARIABLE, nullptr};
        EXPECT_EQ(install(), UM_INSTALL_FAIL_DOWN_VERSION);
        EXPECT_FALSE(fs::exists(dir / "game/GameInfo.ini"));
    }
    {
        testsupport::ScopedEnv extra{EXTRA_AUTHORITY_VARIABLE, (prefix + "/ca.pem").c_str()};
        EXPECT_EQ(install(), UM_INSTALL_DONE) << ReadFile("Launch.log");
    }
    manager.SetReleaseKey({});
    manager.SetMessageBox({});
    EXPECT_EQ(ReadFile(dir / "game/client/Morvane.exe"), "#!/bin/sh\necho 1.0\n");
    EXPECT_EQ(nginx.FailedRequests(), std::vector<std::string>{});
    // The signatures came over TLS too.
    EXPECT_NE(ReadFile(prefix + "/logs/access.log").find("version.sig"), std::string::npos);
}

}  // namespace
