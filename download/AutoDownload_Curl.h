#pragma once
// The downloader on libcurl's easy interface. Each Prepare makes a new easy handle and opens
// the download's partial file (download/PartialStore.h), created afresh and never through a
// link planted there; Run fetches into it (following redirects within the allowed origins,
// aborting a stalled transfer, stopping a body at its limit), checks the HTTP status and the
// announced length, flushes the file and puts it in place of the destination. Connections
// and DNS answers are kept between transfers (download/CurlGlobal.h).
//
// Resuming: when a partial file of the address is kept with its validator, Prepare asks for
// the rest ("Range: bytes=N-" with "If-Range: <validator>"). A 206 whose Content-Range
// starts at N (and whose validator is the one sent) is appended; a 200 starts the file
// over; a 416, another start or another validator drops the partial file, so the next try
// fetches the whole file. A transfer cut short keeps what it received when the server named
// a validator for it. The resumed bytes count as received in the progress, not in the rate.
// When the private directory cannot be made, the download goes to the temporary file
// "temp_d/~Qz.temp." + the destination's file name without directory and extension, and
// nothing is resumed.
//
// Each downloader holds a reference on libcurl's global state for its whole life, so the
// library stays initialised while it has an easy handle, whatever order its owner uses.

#include "download/AutoDownload.h"
#include "download/PartialStore.h"
#include "platform/Files.h"

#include <curl/curl.h>

#include <string>
#include <vector>

class CAutoDownload_Curl : public CAutoDownload {
public:
    // Idle, with no easy handle and no sample; takes a reference on libcurl's global state
    // (when that initialisation fails, every Prepare fails).
    CAutoDownload_Curl();
    // Destroys an easy handle and closes a temporary file left by a Prepare that was never
    // followed by Run; that (empty) temporary file stays on disk until the next Prepare of
    // its name. A transfer that Run ends refused or failed leaves no temporary file.
    ~CAutoDownload_Curl() override;

    // The operations of CAutoDownload (see there).
    int GetKind() override;
    uint32_t GetState() override;
    bool GetProgress(int64_t& total, int64_t& received) override;
    int GetSpeed() override;
    bool Prepare(const char* url, const char* destPath, platform::WindowHandle notifyWindow, int32_t tag) override;
    void Reset() override;
    void Run() override;
    void Stop() override;
    bool Wait(bool waitForEnd) override;

    // The temporary file of the last Prepare (empty before one got that far).
    const std::string& GetTempPath() const { return m_szTempPath; }

    // The temporary file a destination downloads into when no partial file can be kept.
    static std::string TempPathFor(const std::string& destPath);

private:
    static size_t WriteBlock(char* data, size_t size, size_t count, void* userData);
    static size_t OnHeader(char* data, size_t size, size_t count, void* userData);
    static int OnProgress(void* userData, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t);
    // Before each request, the first and every redirect: refuses (with a log line) an address
    // outside the allowed origins.
    static int OnRequest(void* userData, char* primaryIp, char* localIp, int primaryPort, int localPort);
    // Updates the progress sample and, at most once a second, the rate of the bytes this
    // transfer fetched; true when it computed a new rate.
    bool TakeSample(int64_t total, int64_t received, int64_t fetched);
    // The bytes of the kept partial file that the transfer can continue (its validator goes
    // to m_strSentValidator); 0, with the partial file removed, when there are none.
    int64_t ResumableBytes();
    // At the first body byte: decides from the answer's headers whether the body continues
    // the partial file, starts it over, or is not part of the file; false to abort.
    bool BeginBody();
    // The answer's validator: a strong ETag, else Last-Modified, else "".
    std::string AnswerValidator() const;
    // After a transfer that did not bring the file: keeps the partial file when it can be
    // continued, else removes it.
    void SettlePartial(long responseCode);
    // Sets the easy options in their fixed order; false at the first one refused.
    bool SetOptions();
    // Closes the temporary file and destroys the easy handle, returning its share.
    void ReleaseTransfer();
    // Checks the finished temporary file against the announced length and puts it in place
    // of the destination; the final state.
    uint32_t PutInPlace(curl_off_t announcedLength);

    bool m_bGlobalRef = false;
    std::string m_szTempPath;
    std::string m_strExtraAuthority;  // PEM text of the extra HTTPS authority (usually none)
    // Body bytes written by the running transfer, its limit, and whether it went past it.
    int64_t m_nBodyBytes = 0;
    int64_t m_nMaxBodyBytes = 0;
    bool m_bTooLarge = false;
    // The origins the transfer may be redirected to (download/RedirectOrigins.h).
    std::string m_strOwnOrigin;                      // the origin the transfer started on
    std::vector<std::string> m_vecAllowedOrigins;    // filled at the first request elsewhere
    platform::File m_tempFile;
    CURL* m_pCurl = nullptr;
    CURL* m_pSpareCurl = nullptr;  // the last transfer's handle, reset, for the next one
    curl_slist* m_pRequestHeaders = nullptr;

    // The partial file of this transfer, and whether the private directory holds it.
    PartialFile m_partial;
    bool m_bKeepPartial = false;
    bool m_bValidatorKept = false;  // this downloader read or wrote the partial file's validator
    // Bytes asked to be skipped and the validator sent with them (0 and "": the whole file).
    int64_t m_nResumeFrom = 0;
    std::string m_strSentValidator;
    // Bytes of the file before this transfer's body: m_nResumeFrom once a 206 continues it.
    int64_t m_nOffset = 0;
    bool m_bBodyStarted = false;
    bool m_bIgnoreBody = false;     // an error page: not part of the file
    bool m_bDropPartial = false;    // the answer cannot continue the partial file
    // The headers of the answer (the last one when redirected).
    long m_nHeaderStatus = 0;
    std::string m_strEtag;
    std::string m_strLastModified;
    std::string m_strContentRange;
    CURLSH* m_pShare = nullptr;

    // The last progress sample; zeroed here and nowhere else, so a reused downloader's first
    // rate is measured from the previous file's last sample.
    std::atomic<int64_t> m_nSampleTotal{0};
    std::atomic<int64_t> m_nSampleReceived{0};
    std::atomic<int64_t> m_nSampleFetched{0};
    std::atomic<uint32_t> m_dwSampleTick{0};
    std::atomic<int32_t> m_nRate{0};
    // The sample values of the last progress notification sent. A notification that would
    // carry the same values and no new rate is not sent: the window would show the same
    // figures, and each one costs a synchronous round trip to the window's thread (a run of
    // small files makes several per file, all alike).
    bool m_bProgressSent = false;
    int64_t m_nSentTotal = 0;
    int64_t m_nSentReceived = 0;
};
