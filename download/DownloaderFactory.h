#pragma once
// Hands out the downloader the procedures use, so that nothing outside download/ sees the
// HTTP library it is built on.

#include "download/AutoDownload.h"

#include <memory>

// A new downloader; null when the HTTP library cannot be initialised (no transfer could
// work then).
std::unique_ptr<CAutoDownload> CreateDownloader();
