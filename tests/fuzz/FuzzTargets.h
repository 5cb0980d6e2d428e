#pragma once
// Fuzz targets for every parser of bytes that come from outside: each takes one input and
// runs it through one reader the way the launcher does, in a private working directory
// (FuzzSandbox.h). The same functions serve libFuzzer (FuzzEntry.cpp, one executable per
// target) and the ordinary test suite, which replays the seed corpus and the inputs that
// once crashed (ReplayTest.cpp).

#include <cstddef>
#include <cstdint>

namespace fuzz {

using FuzzTarget = int (*)(const uint8_t* data, size_t size);

int FuzzIniDocument(const uint8_t* data, size_t size);
int FuzzProfile(const uint8_t* data, size_t size);
int FuzzPatchHistory(const uint8_t* data, size_t size);
int FuzzEnvelope(const uint8_t* data, size_t size);
int FuzzVersionList(const uint8_t* data, size_t size);
int FuzzPatchDescription(const uint8_t* data, size_t size);
int FuzzInstallDescription(const uint8_t* data, size_t size);
int FuzzLzmaMember(const uint8_t* data, size_t size);
int FuzzMemberTags(const uint8_t* data, size_t size);
int FuzzZipPackage(const uint8_t* data, size_t size);
int FuzzDelta(const uint8_t* data, size_t size);
int FuzzReleaseSignature(const uint8_t* data, size_t size);

struct NamedTarget {
    const char* name;  // also the name of the corpus and regression folders
    FuzzTarget run;
};

// Every target, in the order the fuzz run takes them.
inline constexpr NamedTarget kTargets[] = {
    {"ini", FuzzIniDocument},
    {"profile", FuzzProfile},
    {"history", FuzzPatchHistory},
    {"envelope", FuzzEnvelope},
    {"versionlist", FuzzVersionList},
    {"patchinfo", FuzzPatchDescription},
    {"installinfo", FuzzInstallDescription},
    {"lzma", FuzzLzmaMember},
    {"tags", FuzzMemberTags},
    {"zip", FuzzZipPackage},
    {"delta", FuzzDelta},
    {"signature", FuzzReleaseSignature},
};

}  // namespace fuzz
