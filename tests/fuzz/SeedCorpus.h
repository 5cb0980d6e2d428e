#pragma once
// The seed corpus of the fuzz targets, made by the publisher from small client trees: the
// lists, descriptions, history and packages of a published server tree (plain and
// enveloped), package members with and without the LZMA layer, and deltas against the
// delta target's fixed source. Nothing of it is checked in.

#include <string>

namespace fuzz {

// Writes outDir/<target name>/<seed files> for every target of FuzzTargets.h. False, with
// a reason in error, on any failure.
bool WriteSeedCorpus(const std::string& outDir, std::string* error);

}  // namespace fuzz
