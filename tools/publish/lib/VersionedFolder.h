#pragma once
// A published versioned folder (a game or launcher release, an install page, a patch) is
// never rewritten: players and caches may hold its files and its description for good.
// Each is built in a staging folder and then put in place. When the folder is published
// already, the new build must equal it byte for byte (the publisher's output depends on its
// inputs alone), and the published one stays untouched; a difference means the inputs of a
// published version changed, and the publisher refuses. Signature files ("<file>.sig") are
// the signer's: it renews them in place before they expire, and they are not compared.

#include <string>

enum class FolderPlacement {
    Placed,     // the folder was new and is in place
    Unchanged,  // the folder was published already with the same bytes; left untouched
    Refused,    // the folder was published already with other bytes; error says which file
};

// Puts the built folder staged at path `staged` in place at `published` (the staging folder
// is gone afterwards in every case).
FolderPlacement PlaceVersionedFolder(const std::string& staged, const std::string& published, std::string* error);
