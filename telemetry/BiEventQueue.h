#pragma once
// Analytics events delivered one after the other, in the order they were queued, by one
// sender thread. A caller that must know its event went out waits for its ticket (for as
// long as it chooses); a caller that need not wait just queues. The queue lives until the
// process ends; at exit the events still queued get the exit grace of GetTimings().bi, then
// the transfer under way is abandoned and the rest are dropped.

#include <cstdint>
#include <string_view>

namespace bi {

// Queues an event and returns its ticket (tickets rise by one per event).
uint64_t QueueEvent(std::u16string_view name, std::u16string_view detail);

// True once the ticket's event has been handled: delivered, or dropped after its attempts.
bool IsEventHandled(uint64_t ticket);

// Waits up to waitMs for the ticket's event to be handled; true when it was.
bool WaitForEvent(uint64_t ticket, uint32_t waitMs);

// Waits up to waitMs for every event queued so far to be handled; true when they were.
// Events queued meanwhile are not waited for.
bool WaitForQueuedEvents(uint32_t waitMs);

// True when the last event handled was delivered (true before the first).
bool LastEventDelivered();

// Waits up to graceMs for the queue to empty, then abandons the transfer under way, drops
// the events still queued and waits for the sender to be idle. Run at exit; tests call it
// to end at a chosen point. Events queued afterwards are delivered as usual.
void FinishQueuedEvents(uint32_t graceMs);

}  // namespace bi
