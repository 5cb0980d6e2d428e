/*
 * Builds one POST from the analytics constants and timing limits, logs the body, and counts the
 * attempt as accepted only when the transport succeeds and the response contains the accepted
 * mark.
 */
#include "telemetry/BiUpload.h"

#include "common/Log.h"
#include "common/LogUnit.h"
#include "common/Timings.h"
#include "download/HttpPost.h"
#include "telemetry/TelemetryConstants.h"


bool UploadBiRecord(const std::string& url, const std::string& body,
                    const std::atomic<bool>* cancel) {
    // Read once, so both timeouts come from the same settings.
    const BiTimeouts limits = GetTimings().bi;
    HttpPostRequest request;
    request.url = url;
    request.method = BI_REQUEST_METHOD;
    request.headers = {BI_CONTENT_TYPE_HEADER};
    request.body = body;
    request.connectTimeoutMs = limits.connectMs;
    request.totalTimeoutMs = limits.totalMs;
    request.cancel = cancel;

    WriteLogFileOnly("%s", body.c_str());
    HttpPostResult result;
    if (!HttpPost(request, result)) {
        LOG_BI_UPLOAD.Fail(__LINE__, "UploadHttpServlet Error, curlcode =%d %s , url =%s", result.transportCode,
                           result.transportError.c_str(), url.c_str());
        return false;
    }
    // The mark may appear anywhere in the response body.
    return result.response.find(BI_ACCEPTED_MARK) != std::string::npos;
}
