#include "tools/serve/Routes.h"

#include "tools/serve/FaultInjector.h"
#include "tools/serve/FileTree.h"
#include "tools/serve/RangeRules.h"

#include <optional>

namespace davserve {

namespace {

Answer TextAnswer(int status, const std::string& text) {
    Answer answer;
    answer.status = status;
    answer.contentType = "text/plain";
    answer.body = BodySource::FromText(text);
    return answer;
}

// The answer for a file of the tree; for a file found, its size and validators too.
Answer FileAnswer(const std::string& root, const std::string& path, uint64_t& size,
                  std::optional<FileValidators>& validators) {
    int fd = -1;
    switch (OpenServedFile(root, path, fd, size)) {
    case Lookup::Found: {
        validators = ValidatorsOf(fd);
        Answer answer;
        answer.contentType = ContentTypeFor(path);
        answer.body = BodySource::FromFile(fd, size);
        return answer;
    }
    case Lookup::Forbidden:
        return TextAnswer(403, "Forbidden: the path leaves the served tree\n");
    case Lookup::NotFound:
        break;
    }
    return TextAnswer(404, "Not Found\n");
}

// True when a fault leaves the bytes that do arrive those of the file, so a client may keep
// them under the file's validators.
bool KeepsFileBytes(const std::optional<Fault>& fault) {
    if (!fault) return true;
    return fault->kind == FaultKind::Truncate || fault->kind == FaultKind::Stall || fault->kind == FaultKind::Trickle ||
           fault->kind == FaultKind::Delay;
}

// Answers one request: the fault directives see the decoded path first. A file's answer
// names its validators (validators: those of the file, when the answer is one).
void AnswerWithFaults(const RouteContext& context, const httplib::Request& req, httplib::Response& res,
                      const std::string& path, const Answer& answer,
                      const std::optional<FileValidators>& validators = std::nullopt) {
    ConnectionStream* connection = DavServer::CurrentConnection();
    std::optional<Fault> fault = context.directives->Take(path);
    Respond(answer, fault ? &*fault : nullptr, res, *connection);
    if (validators && KeepsFileBytes(fault)) SetValidatorHeaders(res, *validators, context.rangesEnabled);
    // A range of a whole file is a partial answer; the library sends the range itself.
    if (res.status == 200 && !req.ranges.empty() && res.content_length_ > 0) res.status = 206;
}

}  // namespace

void InstallRoutes(DavServer& server, const RouteContext& context) {
    server.set_pre_routing_handler([context](const httplib::Request& req, httplib::Response& res) {
        if (req.method != "GET" && req.method != "HEAD")
            return httplib::Server::HandlerResponse::Unhandled;
        std::string path;
        if (!DecodeRequestPath(req.target, path)) {
            Respond(TextAnswer(400, "Bad Request: malformed path\n"), nullptr, res,
                    *DavServer::CurrentConnection());
            return httplib::Server::HandlerResponse::Handled;
        }
        uint64_t size = 0;
        std::optional<FileValidators> validators;
        const Answer answer = FileAnswer(context.root, path, size, validators);
        if (validators &&
            DecideRanges(req, size, *validators, context.rangesEnabled) == RangeDecision::NotSatisfiable) {
            SetNotSatisfiable(res, size);
            return httplib::Server::HandlerResponse::Handled;
        }
        AnswerWithFaults(context, req, res, path, answer, validators);
        return httplib::Server::HandlerResponse::Handled;
    });

    server.Post(kAnalyticsPath, [context](const httplib::Request& req, httplib::Response& res,
                                          const httplib::ContentReader& reader) {
        std::string body;
        reader([&body](const char* data, size_t length) {
            body.append(data, length);
            return true;
        });
        context.analytics->Store(body);
        AnswerWithFaults(context, req, res, kAnalyticsPath, TextAnswer(200, context.analyticsReply));
    });

    RequestLog* log = context.log;
    server.set_logger([log](const httplib::Request& req, const httplib::Response& res) {
        ConnectionStream* connection = DavServer::CurrentConnection();
        log->Write(req.method.empty() ? "-" : req.method, req.target, res.status,
                   connection ? connection->BodyBytesSent() : 0,
                   connection ? connection->FaultName() : std::string(), req.get_header_value("Range"));
    });
}

}  // namespace davserve
