#pragma once
// The release public key built into this executable: the raw Ed25519 key bytes, or empty
// when the launcher was built without one. Defined by one generated translation unit per
// executable, so launchers with different keys share every other object.

#include <string_view>

std::string_view EmbeddedReleaseKey();
