#pragma once
// Runs a chain fixture's work the way the player's launcher runs it: the real main dialog,
// headless, over the fixture's game root, its procedures started through the launcher's own
// work services (with the fixture's fallback bases), and what the player gets recorded: the
// boxes shown and the analytics events reported.

#include "tests/support/ChainFixture.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

struct DialogOutcome {
    RunOutcome run;                   // work's final message, the dialog's whole time, the log
    std::vector<uint32_t> finals;     // the message that ended each procedure run, in order
    std::vector<std::string> boxes;   // "caption|text" of every box, in order
    std::vector<std::string> events;  // "name|detail" of every analytics event, in order
    bool timedOut = false;            // the dialog was still at work after the time limit
};

// The dialog starts with the launcher's self-update, as every start does, and reaches work
// the way a player does: the install when no client is there, the patch when one is, the
// repair through the "-repaire" switch and its confirmed offer. Every other offer in a box
// is declined, so a failure ends the dialog; once the work has ended (the start button is
// enabled) the player closes the dialog. After timeoutMs the dialog is closed whatever runs.
DialogOutcome RunInDialog(ChainFixture& chain, Work work, const std::string& fallback = "",
                          uint32_t timeoutMs = 60000);

// The line of a box with text (caption "안내") as DialogOutcome::boxes holds it.
std::string BoxLine(std::u16string_view text);
// The line of an analytics event as DialogOutcome::events holds it.
std::string EventLine(const char16_t* name, const char16_t* detail);
// The events among events that report a failed procedure, in order.
std::vector<std::string> FailureEvents(const std::vector<std::string>& events);

}  // namespace testsupport
