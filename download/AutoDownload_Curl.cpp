#include "download/AutoDownload_Curl.h"

#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/CopyIntoPlace.h"
#include "common/LayoutNames.h"
#include "common/NarrowPath.h"
#include "common/Timings.h"
#include "download/CurlGlobal.h"
#include "download/DownloadState.h"
#include "download/ExtraAuthority.h"
#include "download/RedirectOrigins.h"
#include "platform/Clock.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

namespace {

// The source unit named in this file's diagnostic log lines.

constexpr const char* kTempPrefix = "~Qz.temp.";

// The rate is recomputed when more than this many milliseconds have passed since the sample.
constexpr uint32_t kRateIntervalMs = 1000;

// The schemes a transfer and its redirects may use.
constexpr const char* kProtocols = "http,https";

// Redirects followed before a transfer is given up, so a redirect loop cannot run forever.
constexpr long kMaxRedirects = 30;

// libcurl's receive buffer. Larger than its default of 16 KiB so that a fast transfer takes
// fewer reads, file writes and progress notifications (each one a synchronous send to the
// window thread); the data still goes straight from each read to the file.
constexpr long kReceiveBufferBytes = 512 * 1024;

// The header names the downloader reads.
constexpr const char* kEtagHeader = "ETag";
constexpr const char* kLastModifiedHeader = "Last-Modified";
constexpr const char* kContentRangeHeader = "Content-Range";
// Smaller files are not kept when cut short: fetching them again costs less than keeping
// them (two small files more for each of the many files of a repair).
constexpr curl_off_t kMinKeptBytes = 64 * 1024;

// A weak ETag cannot validate a range.
constexpr const char* kWeakEtagPrefix = "W/";

// The value of header line `line` when its name is `name` (any case), blanks trimmed.
bool HeaderValue(const std::string& line, const char* name, std::string& value) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon != std::strlen(name)) return false;
    for (size_t i = 0; i < colon; ++i) {
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    }
    const size_t begin = line.find_first_not_of(" \t", colon + 1);
    const size_t end = line.find_last_not_of(" \t\r\n");
    value = begin == std::string::npos || end < begin ? std::string() : line.substr(begin, end - begin + 1);
    return true;
}

// The first byte position of a Content-Range value "bytes FIRST-LAST/LENGTH"; -1 when it is
// not one.
int64_t ContentRangeStart(const std::string& value) {
    constexpr const char* kUnit = "bytes ";
    if (value.compare(0, std::strlen(kUnit), kUnit) != 0) return -1;
    const char* digits = value.c_str() + std::strlen(kUnit);
    char* end = nullptr;
    const long long first = std::strtoll(digits, &end, 10);
    return end == digits || *end != '-' ? -1 : first;
}

// libcurl's text for a failed transfer, with the system's reason when it gave one
// ("Couldn't connect to server (Connection refused)"); empty after a transfer that worked.
std::string TransportError(CURL* curl, CURLcode result) {
    if (result == CURLE_OK) return {};
    std::string text = curl_easy_strerror(result);
    long osError = 0;
    if (curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError) == CURLE_OK && osError != 0)
        text += " (" + std::error_code(static_cast<int>(osError), std::generic_category()).message() + ")";
    return text;
}

}  // namespace

CAutoDownload_Curl::CAutoDownload_Curl() : m_bGlobalRef(CurlGlobalInit()) {}

CAutoDownload_Curl::~CAutoDownload_Curl() {
    ReleaseTransfer();
    if (m_pSpareCurl != nullptr) curl_easy_cleanup(m_pSpareCurl);
    if (m_bGlobalRef) CurlGlobalCleanup();
}

int CAutoDownload_Curl::GetKind() { return DL_KIND_CURL; }

uint32_t CAutoDownload_Curl::GetState() { return Status().state.load(); }

bool CAutoDownload_Curl::GetProgress(int64_t& total, int64_t& received) {
    if (DownloadStateClass(GetState()) == DLC_NOT_RUNNING) return false;
    total = m_nSampleTotal.load(std::memory_order_relaxed);
    received = m_nSampleReceived.load(std::memory_order_relaxed);
    return total != 0;
}

int CAutoDownload_Curl::GetSpeed() { return m_nRate.load(std::memory_order_relaxed); }

std::string CAutoDownload_Curl::TempPathFor(const std::string& destPath) {
    std::string name = PathFileName(destPath);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return std::string(DOWNLOAD_TEMP_DIR) + "/" + kTempPrefix + name;
}

bool CAutoDownload_Curl::Prepare(const char* url, const char* destPath, platform::WindowHandle notifyWindow,
                                 int32_t tag) {
    if (DownloadStateClass(GetState()) == DLC_RUNNING) return false;
    if (url == nullptr || *url == '\0' || destPath == nullptr || *destPath == '\0') {
        ChangeState(DLS_PREPARE_FAILED);
        return false;
    }

    // Called again after a Prepare without Run: start afresh. The handle of the last transfer,
    // reset to libcurl's defaults, serves again: a new one would build libcurl's internal
    // state (its wake-up socket pair among it) anew for every file.
    ReleaseTransfer();
    if (m_bGlobalRef) m_pCurl = m_pSpareCurl != nullptr ? std::exchange(m_pSpareCurl, nullptr) : curl_easy_init();
    if (m_pCurl == nullptr) {
        ChangeState(DLS_PREPARE_FAILED);
        return false;
    }

    StatusRecord& status = Status();
    status.url = url;
    status.destPath = destPath;
    status.notifyWindow.store(notifyWindow);
    status.tag.store(tag);

    m_partial = PartialFor(url, GetExpectedSize());
    m_bKeepPartial = OpenPartialDirectory();
    m_szTempPath = m_bKeepPartial ? m_partial.dataPath : TempPathFor(destPath);
    m_nResumeFrom = m_bKeepPartial ? ResumableBytes() : 0;
    const auto mode = m_nResumeFrom > 0 ? platform::File::Mode::Append : platform::File::Mode::CreateFresh;
    if (m_nResumeFrom > 0) {
        WriteLog("resume file download: %lld bytes kept %s <-- %s ", static_cast<long long>(m_nResumeFrom),
                 destPath, url);
    }
    if (!m_tempFile.Open(m_szTempPath, mode) || !SetOptions()) {
        ReleaseTransfer();
        ChangeState(DLS_PREPARE_FAILED);
        return false;
    }
    ChangeState(DLS_PREPARED);
    return true;
}

int64_t CAutoDownload_Curl::ResumableBytes() {
    const int64_t kept = platform::FileSize(m_partial.dataPath);
    const int64_t expected = GetExpectedSize();
    m_bValidatorKept = false;
    if (kept > 0 && (expected < 0 || kept < expected) && ReadPartialValidator(m_partial, m_strSentValidator)) {
        m_bValidatorKept = true;
        return kept;
    }
    // Nothing to continue: a partial file without its validator, or one as long as the
    // whole file that was never put in place, is fetched again from the start. A validator
    // without its bytes (left by a kill) can only ever be sent for bytes of the same address,
    // where the server answers a changed file whole; the start-up pruning removes it.
    m_strSentValidator.clear();
    if (kept >= 0) RemovePartial(m_partial);
    return 0;
}

bool CAutoDownload_Curl::SetOptions() {
    const DownloadTimings timings = GetTimings().download;
    CURL* curl = m_pCurl;
    const StatusRecord& status = Status();
    m_nBodyBytes = 0;
    m_nMaxBodyBytes = std::min(timings.maxBodyBytes, GetBodyLimit());
    m_bTooLarge = false;
    m_nOffset = 0;
    m_bBodyStarted = false;
    m_bIgnoreBody = false;
    m_bDropPartial = false;
    m_nHeaderStatus = 0;
    if (curl_easy_setopt(curl, CURLOPT_WRITEDATA, this) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CAutoDownload_Curl::WriteBlock) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_URL, status.url.c_str()) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CAutoDownload_Curl::OnProgress) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timings.lowSpeedTimeSeconds) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, timings.lowSpeedLimitBytes) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes) != CURLE_OK) return false;
    // No signal handling of libcurl's own: the process has several threads, and swapping the
    // process-wide SIGPIPE handler around every call would race with them (sends do not
    // raise SIGPIPE anyway, and names resolve on a thread of their own).
    if (curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L) != CURLE_OK) return false;
    // A larger announced length is refused before its body; WriteBlock stops a body without
    // one. Only HTTP is spoken, also after a redirect (never file:, ftp: and the like).
    if (curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_nMaxBodyBytes)) != CURLE_OK)
        return false;
    if (curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CAutoDownload_Curl::OnHeader) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_HEADERDATA, this) != CURLE_OK) return false;
    if (m_nResumeFrom > 0) {
        // The rest of the kept bytes, but only while the file is the one they came from.
        const std::string range = std::to_string(m_nResumeFrom) + "-";
        const std::string ifRange = "If-Range: " + m_strSentValidator;
        m_pRequestHeaders = curl_slist_append(nullptr, ifRange.c_str());
        if (m_pRequestHeaders == nullptr) return false;
        if (curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str()) != CURLE_OK) return false;
        if (curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_pRequestHeaders) != CURLE_OK) return false;
    }
    if (curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, kProtocols) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, kProtocols) != CURLE_OK) return false;
    m_strExtraAuthority = ReadExtraAuthority();
    if (!m_strExtraAuthority.empty() && !TrustExtraAuthority(curl, m_strExtraAuthority)) return false;
    // The settings file is read only when a request leaves the transfer's own origin.
    m_strOwnOrigin = UrlOrigin(status.url);
    m_vecAllowedOrigins.clear();
    if (curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &CAutoDownload_Curl::OnRequest) != CURLE_OK) return false;
    if (curl_easy_setopt(curl, CURLOPT_PREREQDATA, this) != CURLE_OK) return false;
    // Connections and DNS answers outlive this handle. Without a share the transfer still
    // works, on a connection of its own.
    m_pShare = BorrowCurlShare();
    if (m_pShare != nullptr && curl_easy_setopt(curl, CURLOPT_SHARE, m_pShare) != CURLE_OK) {
        ReturnCurlShare(m_pShare);
        m_pShare = nullptr;
    }
    return true;
}

void CAutoDownload_Curl::ReleaseTransfer() {
    m_tempFile.Close();
    if (m_pCurl != nullptr) {
        curl_easy_reset(m_pCurl);
        if (m_pSpareCurl != nullptr) curl_easy_cleanup(m_pSpareCurl);
        m_pSpareCurl = std::exchange(m_pCurl, nullptr);
    }
    if (m_pRequestHeaders != nullptr) {
        curl_slist_free_all(m_pRequestHeaders);
        m_pRequestHeaders = nullptr;
    }
    if (m_pShare != nullptr) {
        ReturnCurlShare(m_pShare);
        m_pShare = nullptr;
    }
}

void CAutoDownload_Curl::Reset() {
    try {
        Stop();
    } catch (...) {
    }
}

void CAutoDownload_Curl::Stop() { ChangeState(DLS_IDLE); }

bool CAutoDownload_Curl::Wait(bool) { return true; }

void CAutoDownload_Curl::Run() {
    // A Stop from another thread between the test and the change must win, so the move to
    // running happens only from the prepared state.
    if (!ChangeStateFrom(DLS_PREPARED, DLS_RUNNING)) return;

    CURLcode result = curl_easy_perform(m_pCurl);
    if (result == CURLE_FILESIZE_EXCEEDED) m_bTooLarge = true;
    long responseCode = 0;
    curl_easy_getinfo(m_pCurl, CURLINFO_RESPONSE_CODE, &responseCode);
    m_nResponseCode.store(static_cast<int>(responseCode));
    m_strTransportError = TransportError(m_pCurl, result);
    curl_off_t announcedLength = -1;
    const bool continued = m_nOffset > 0;
    bool received = result == CURLE_OK && !m_bIgnoreBody &&
                    (responseCode == DL_HTTP_OK || (responseCode == DL_HTTP_PARTIAL && continued));
    if (received) curl_easy_getinfo(m_pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announcedLength);
    // The file is not flushed here: a download lands in the work folder, where it is only
    // read back and checked, and whatever of it reaches the client or the launcher is copied
    // into place by a step that flushes its copy before the rename.
    ReleaseTransfer();

    if (m_bTooLarge) {
        LOG_AUTO_DOWNLOAD_CURL.FailSpaced(__LINE__, "DownFile Error body larger than %lld bytes",
                                          static_cast<long long>(m_nMaxBodyBytes));
    }
    // A continued file is as long as the kept bytes and the rest announced.
    const curl_off_t wholeLength = announcedLength < 0 ? announcedLength : announcedLength + m_nOffset;
    uint32_t finalState = DLS_FAILED;
    if (received) finalState = PutInPlace(wholeLength);
    if (!received) {
        // An oversized body is not continued.
        if (m_bTooLarge) m_bDropPartial = true;
        SettlePartial(responseCode);
    } else if (finalState != DLS_DONE && m_bKeepPartial) {
        // A whole file that could not be put in place is not continued either.
        RemovePartial(m_partial);
    }
    // What arrived of a refused or failed transfer, unless it is kept to be continued, is of
    // no use: it does not stay on disk.
    if (!m_bKeepPartial && platform::PathExists(m_szTempPath)) platform::RemoveFile(m_szTempPath);

    // An abort caused by Stop on another thread is announced after that Stop's own message.
    WaitForOtherNotifications(GetTimings().download.stopNotifyWaitMs);
    ChangeState(finalState);
}

uint32_t CAutoDownload_Curl::PutInPlace(curl_off_t announcedLength) {
    int64_t fileSize = platform::FileSize(m_szTempPath);
    if (fileSize < 0) {
        // The finished file cannot be examined, so it cannot be checked or put in place.
        LOG_AUTO_DOWNLOAD_CURL.FailSpaced(__LINE__, "DownFile Error GetFileSize Error ErrorCode =%d", errno);
        return DLS_PLACE_FAILED;
    }
    if (static_cast<int64_t>(announcedLength) != fileSize) {
        WriteLog("file len not mate httpLen = %lld,downedlen = %lld", static_cast<long long>(announcedLength),
                 static_cast<long long>(fileSize));
        // A kept file that does not add up is not continued: the next try starts afresh.
        if (m_bKeepPartial) RemovePartial(m_partial);
        return DLS_SIZE_MISMATCH;
    }
    if (m_bKeepPartial && m_bValidatorKept) WritePartialValidator(m_partial, std::string());
    m_bValidatorKept = false;
    const bool placed = MoveIntoPlace(m_szTempPath, Status().destPath, false);
    const int error = placed ? 0 : errno;
    if (!placed) {
        LOG_AUTO_DOWNLOAD_CURL.FailSpaced(__LINE__, "DownFile Error MoveFile Error ErrorCode =%d", error);
        return DLS_PLACE_FAILED;
    }
    return DLS_DONE;
}

void CAutoDownload_Curl::SettlePartial(long responseCode) {
    if (!m_bKeepPartial) return;  // the temporary file goes: Run removes it
    std::string validator;
    const bool continuable = !m_bDropPartial && responseCode != DL_HTTP_RANGE_NOT_SATISFIABLE &&
                             platform::FileSize(m_partial.dataPath) > 0 &&
                             ReadPartialValidator(m_partial, validator);
    if (!continuable) RemovePartial(m_partial);
}

std::string CAutoDownload_Curl::AnswerValidator() const {
    if (!m_strEtag.empty() && m_strEtag.rfind(kWeakEtagPrefix, 0) != 0) return m_strEtag;
    return m_strLastModified;
}

bool CAutoDownload_Curl::BeginBody() {
    if (m_nHeaderStatus == DL_HTTP_PARTIAL && m_nResumeFrom > 0) {
        // The rest of the kept bytes, from where they end and of the same file.
        const std::string validator = AnswerValidator();
        if (ContentRangeStart(m_strContentRange) == m_nResumeFrom &&
            (validator.empty() || validator == m_strSentValidator)) {
            m_nOffset = m_nResumeFrom;
            return true;
        }
        LOG_AUTO_DOWNLOAD_CURL.FailSpaced(__LINE__, "DownFile Error range answer %s does not continue %lld bytes",
                                          m_strContentRange.c_str(), static_cast<long long>(m_nResumeFrom));
        m_bDropPartial = true;
        return false;
    }
    if (m_nHeaderStatus != DL_HTTP_OK) {
        m_bIgnoreBody = true;  // an error page: not part of the file
        return true;
    }
    if (!m_bKeepPartial) return true;
    // The whole file: the kept bytes, if any, are dropped first, and the new validator is
    // written only over an empty file, so a kill at any point never pairs old bytes with it.
    if (m_bValidatorKept) WritePartialValidator(m_partial, std::string());
    m_bValidatorKept = false;
    if (m_nResumeFrom > 0 && !m_tempFile.Truncate(0)) return false;
    curl_off_t announced = -1;
    curl_easy_getinfo(m_pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced >= kMinKeptBytes) m_bValidatorKept = WritePartialValidator(m_partial, AnswerValidator());
    return true;
}

size_t CAutoDownload_Curl::OnHeader(char* data, size_t size, size_t count, void* userData) {
    auto* self = static_cast<CAutoDownload_Curl*>(userData);
    const size_t bytes = size * count;
    const std::string line(data, bytes);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new answer (after a redirect or an interim one): its own headers count.
        const size_t blank = line.find(' ');
        self->m_nHeaderStatus = blank == std::string::npos ? 0 : std::strtol(line.c_str() + blank + 1, nullptr, 10);
        self->m_strEtag.clear();
        self->m_strLastModified.clear();
        self->m_strContentRange.clear();
        return bytes;
    }
    std::string value;
    if (HeaderValue(line, kEtagHeader, value)) self->m_strEtag = value;
    else if (HeaderValue(line, kLastModifiedHeader, value)) self->m_strLastModified = value;
    else if (HeaderValue(line, kContentRangeHeader, value)) self->m_strContentRange = value;
    return bytes;
}

size_t CAutoDownload_Curl::WriteBlock(char* data, size_t size, size_t count, void* userData) {
    auto* self = static_cast<CAutoDownload_Curl*>(userData);
    size_t bytes = size * count;
    if (!self->m_bBodyStarted) {
        self->m_bBodyStarted = true;
        if (!self->BeginBody()) return 0;  // ends the transfer with a write error
    }
    if (self->m_bIgnoreBody) return bytes;
    if (self->m_nOffset + self->m_nBodyBytes + static_cast<int64_t>(bytes) > self->m_nMaxBodyBytes) {
        self->m_bTooLarge = true;
        return 0;  // ends the transfer with a write error
    }
    self->m_nBodyBytes += static_cast<int64_t>(bytes);
    return self->m_tempFile.Write(data, bytes) ? bytes : 0;
}

int CAutoDownload_Curl::OnProgress(void* userData, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    auto* self = static_cast<CAutoDownload_Curl*>(userData);
    if (DownloadStateClass(self->GetState()) == DLC_NOT_RUNNING) return 1;  // stopped: abort
    if (total == 0 || received == 0) return 0;
    const int64_t kept = self->m_nOffset;
    const bool newRate = self->TakeSample(static_cast<int64_t>(total) + kept, static_cast<int64_t>(received) + kept,
                                          static_cast<int64_t>(received));
    const int64_t sampleTotal = self->m_nSampleTotal.load(std::memory_order_relaxed);
    const int64_t sampleReceived = self->m_nSampleReceived.load(std::memory_order_relaxed);
    if (!newRate && self->m_bProgressSent && sampleTotal == self->m_nSentTotal &&
        sampleReceived == self->m_nSentReceived) {
        return 0;
    }
    self->m_bProgressSent = true;
    self->m_nSentTotal = sampleTotal;
    self->m_nSentReceived = sampleReceived;
    self->Notify(DL_PROGRESS);
    return 0;
}

int CAutoDownload_Curl::OnRequest(void* userData, char*, char*, int, int) {
    auto* self = static_cast<CAutoDownload_Curl*>(userData);
    char* address = nullptr;
    curl_easy_getinfo(self->m_pCurl, CURLINFO_EFFECTIVE_URL, &address);
    const std::string origin = UrlOrigin(address != nullptr ? address : "");
    if (!origin.empty() && origin == self->m_strOwnOrigin) return CURL_PREREQFUNC_OK;
    std::vector<std::string>& allowed = self->m_vecAllowedOrigins;
    if (allowed.empty()) allowed = AllowedRedirectOrigins(self->Status().url);
    if (!origin.empty() && std::find(allowed.begin(), allowed.end(), origin) != allowed.end()) {
        return CURL_PREREQFUNC_OK;
    }
    LOG_AUTO_DOWNLOAD_CURL.FailSpaced(__LINE__, "DownFile Error redirect to another host refused: %s",
                                      address != nullptr ? address : "");
    return CURL_PREREQFUNC_ABORT;
}

bool CAutoDownload_Curl::TakeSample(int64_t total, int64_t received, int64_t fetched) {
    uint32_t now = platform::GetTickCount();
    uint32_t sampleTick = m_dwSampleTick.load(std::memory_order_relaxed);
    if (sampleTick == 0) {
        m_dwSampleTick.store(now, std::memory_order_relaxed);
        m_nSampleTotal.store(total, std::memory_order_relaxed);
        m_nSampleReceived.store(received, std::memory_order_relaxed);
        m_nSampleFetched.store(fetched, std::memory_order_relaxed);
        return false;
    }
    uint32_t elapsed = now - sampleTick;
    if (elapsed <= kRateIntervalMs) return false;
    // Only bytes that came over the wire make the rate, never the kept ones of a resumed file.
    auto delta = static_cast<int32_t>(static_cast<uint32_t>(fetched - m_nSampleFetched.load(std::memory_order_relaxed)));
    auto rate = static_cast<int32_t>(delta / (elapsed / 1000.0));
    m_nRate.store(rate < 0 ? 0 : rate, std::memory_order_relaxed);
    m_dwSampleTick.store(now, std::memory_order_relaxed);
    m_nSampleTotal.store(total, std::memory_order_relaxed);
    m_nSampleReceived.store(received, std::memory_order_relaxed);
    m_nSampleFetched.store(fetched, std::memory_order_relaxed);
    return true;
}
