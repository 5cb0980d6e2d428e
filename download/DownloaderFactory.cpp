#include "download/DownloaderFactory.h"

#include "download/AutoDownload_Curl.h"
#include "download/CurlGlobal.h"

std::unique_ptr<CAutoDownload> CreateDownloader() {
    // The downloader takes a reference of its own; this one only tells whether it can.
    if (!CurlGlobalInit()) return nullptr;
    std::unique_ptr<CAutoDownload> downloader = std::make_unique<CAutoDownload_Curl>();
    CurlGlobalCleanup();
    return downloader;
}
