// dav-fuzz-seeds OUTDIR: writes the seed corpus of every fuzz target below OUTDIR.

#include <cstdio>
#include <string>

#include "tests/fuzz/SeedCorpus.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dav-fuzz-seeds OUTDIR\n");
        return 2;
    }
    std::string error;
    if (!fuzz::WriteSeedCorpus(argv[1], &error)) {
        std::fprintf(stderr, "dav-fuzz-seeds: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
