/*
 * Turns the text of a fault directive into a FaultDirective: ParseFaultDirective tries each "=" as
 * the end of the path, strips a trailing ":times=K" with SplitTimes, then hands the rest to
 * ParseFault. ParseFault splits KIND from ARG at the first colon, treats a three-digit word from
 * 400 to 599 as a status, and otherwise looks the word up in kKinds, whose rule says whether an
 * argument must be present and whose parser fills the Fault fields.
 */
#include "tools/serve/FaultDirective.h"

#include <charconv>
#include <cstdlib>

namespace davserve {

namespace {

enum class ArgRule { None, Optional, Required };

bool ParseCount(const std::string& text, uint64_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Accepts only a nonempty string of decimal digits that parses whole, so "12x", "" and a value
    // beyond uint64_t are all rejected.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool ParseSeconds(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text, and the value must lie in [0, 86400), so a wait is
    // always under one day.
    return !text.empty() && *end == '\0' && value >= 0 && value < 86400;
}

using ArgParser = bool (*)(const std::string& arg, Fault& fault);

// One row per fault word; rule is checked before parse, so parse may assume a required argument is
// nonempty.
struct KindEntry {
    const char* name;
    FaultKind kind;
    ArgRule rule;
    ArgParser parse;  // called with the argument ("" when it is absent and optional)
    const char* argHelp;
};

const KindEntry kKinds[] = {
    {"redirect", FaultKind::Redirect, ArgRule::Required,
     [](const std::string& a, Fault& f) { f.text = a; return true; }, "a location"},
    {"nolength", FaultKind::NoLength, ArgRule::Optional,
     [](const std::string& a, Fault& f) {
         // No argument means chunked; "close" leaves chunked false so the body is ended by
         // closing, and any other word fails.
         f.chunked = a.empty() || a == "chunked";
         return a.empty() || a == "chunked" || a == "close";
     },
     "\"chunked\" or \"close\""},
    {"truncate", FaultKind::Truncate, ArgRule::Required,
     [](const std::string& a, Fault& f) { return ParseCount(a, f.count); }, "a byte count"},
    {"close", FaultKind::Close, ArgRule::Required,
     [](const std::string& a, Fault& f) { return ParseCount(a, f.count); }, "a byte count"},
    {"stall", FaultKind::Stall, ArgRule::Optional,
     [](const std::string& a, Fault& f) { return a.empty() || ParseCount(a, f.count); },
     "a byte count"},
    {"trickle", FaultKind::Trickle, ArgRule::Required,
     [](const std::string& a, Fault& f) { return ParseSeconds(a, f.seconds) && f.seconds > 0; },
     "a positive number of seconds"},
    {"delay", FaultKind::Delay, ArgRule::Required,
     [](const std::string& a, Fault& f) { return ParseSeconds(a, f.seconds); },
     "a number of seconds"},
    {"flip", FaultKind::Flip, ArgRule::Required,
     [](const std::string& a, Fault& f) {
         size_t start = 0;
         // Splits on commas and parses each piece: for "3,17" it parses 3, then 17, then start
         // becomes 5 and the loop ends, while a trailing or doubled comma yields an empty piece
         // that ParseCount rejects.
         while (start <= a.size()) {
             size_t comma = a.find(',', start);
             if (comma == std::string::npos) comma = a.size();
             uint64_t offset = 0;
             if (!ParseCount(a.substr(start, comma - start), offset)) return false;
             f.offsets.push_back(offset);
             start = comma + 1;
         }
         return true;
     },
     "byte offsets separated by commas"},
    {"body", FaultKind::Body, ArgRule::Required,
     [](const std::string& a, Fault& f) { f.text = a; return true; }, "a text"},
    {"endless", FaultKind::Endless, ArgRule::None,
     [](const std::string& a, Fault&) { return a.empty(); }, "no argument"},
    {"length", FaultKind::Length, ArgRule::Required,
     [](const std::string& a, Fault& f) { return ParseCount(a, f.count) && f.count > 0; },
     "a positive byte count"},
};

bool ParseStatusKind(const std::string& name, Fault& fault) {
    uint64_t status = 0;
    // Exactly three digits between 400 and 599 make a status fault, so "200" and "0500" fall
    // through to the kind table and end as unknown.
    if (name.size() != 3 || !ParseCount(name, status) || status < 400 || status > 599)
        return false;
    fault.kind = FaultKind::Status;
    fault.status = static_cast<int>(status);
    return true;
}

// Splits a trailing ":times=K" off text.
bool SplitTimes(std::string& text, uint64_t& times, std::string& error) {
    static const std::string marker = ":times=";
    // Searches from the end, so "truncate:10:times=3" leaves "truncate:10" with times 3; without
    // the marker times keeps its default 0.
    size_t at = text.rfind(marker);
    if (at == std::string::npos) return true;
    std::string count = text.substr(at + marker.size());
    if (!ParseCount(count, times) || times == 0) {
        error = "times= needs a positive count, not \"" + count + "\"";
        return false;
    }
    text.erase(at);
    return true;
}

}  // namespace

bool FaultDirective::Matches(const std::string& requestPath) const {
    // Prefix match: the path "/data" from "/data*" matches "/data/a" and also "/database".
    if (prefix) return requestPath.compare(0, path.size(), path) == 0;
    return requestPath == path;
}

bool ParseFault(const std::string& text, Fault& fault, std::string& error) {
    size_t colon = text.find(':');
    std::string name = text.substr(0, colon);
    bool hasArg = colon != std::string::npos;
    std::string arg = hasArg ? text.substr(colon + 1) : std::string();
    // Resets fault first, so fields from an earlier parse never carry into this one.
    fault = Fault();
    fault.name = name;
    if (ParseStatusKind(name, fault)) {
        if (hasArg) {
            error = "status " + name + " takes no argument";
            return false;
        }
        return true;
    }
    for (const KindEntry& entry : kKinds) {
        if (name != entry.name) continue;
        fault.kind = entry.kind;
        // A required argument counts as missing both with no colon and with "kind:" followed by
        // nothing.
        if (entry.rule == ArgRule::Required && (!hasArg || arg.empty())) {
            error = name + " needs " + entry.argHelp;
            return false;
        }
        if (!entry.parse(arg, fault)) {
            error = name + " needs " + entry.argHelp + ", not \"" + arg + "\"";
            return false;
        }
        return true;
    }
    error = "unknown fault \"" + name + "\"";
    return false;
}

bool ParseFaultDirective(const std::string& text, FaultDirective& directive, std::string& error) {
    std::string firstError;
    // Each "=" is tried in turn; for "/a=b=500" the split at "/a" fails as unknown fault "b=500",
    // then "/a=b" with "500" succeeds.
    for (size_t eq = text.find('='); eq != std::string::npos; eq = text.find('=', eq + 1)) {
        std::string path = text.substr(0, eq);
        std::string rest = text.substr(eq + 1);
        // Once the text before an "=" is empty or lacks a leading "/", no later split can start
        // with "/" either, so the search stops.
        if (path.empty() || path[0] != '/') break;
        FaultDirective candidate;
        std::string reason;
        if (!SplitTimes(rest, candidate.times, reason) ||
            !ParseFault(rest, candidate.fault, reason)) {
            if (firstError.empty()) firstError = reason;
            continue;
        }
        candidate.prefix = path.back() == '*';
        if (candidate.prefix) path.pop_back();
        candidate.path = path;
        directive = std::move(candidate);
        return true;
    }
    if (!firstError.empty())
        error = "\"" + text + "\": " + firstError;
    else
        error = "\"" + text + "\" is not PATH=KIND[:ARG][:times=K] with PATH starting with \"/\"";
    return false;
}

}  // namespace davserve
