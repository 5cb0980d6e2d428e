/*
 * Keeps one queue shared by callers and a single detached sender thread, guarded by one mutex and
 * one condition variable that signals both new events and finished ones. QueueEvent starts the
 * sender on first use and gives each event a rising ticket; the sender pops events in order, sends
 * with the lock released, then raises handledUpTo, which the wait functions test.
 * FinishQueuedEvents, run at exit, waits, then drops what is left and cancels the send under way.
 */
#include "telemetry/BiEventQueue.h"

#include "telemetry/BiReport.h"
#include "common/Timings.h"
#include "download/HttpPost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace bi {
namespace {

struct QueuedEvent {
    uint64_t ticket;
    std::u16string name;
    std::u16string detail;
};

// Never destroyed: the sender may still run while the process's static objects go.
struct Queue {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QueuedEvent> events;
    uint64_t nextTicket = 1;
    // Events are sent one at a time in ticket order, so a single number stands for every ticket
    // handled.
    uint64_t handledUpTo = 0;  // every ticket up to this one has been handled
    bool sending = false;
    bool lastDelivered = true;
    bool started = false;
    std::atomic<bool> cancel{false};
};

Queue& TheQueue() {
    static Queue* queue = new Queue;
    return *queue;
}

void FinishAtExit() { FinishQueuedEvents(GetTimings().bi.exitGraceMs); }

void SenderLoop(Queue& q) {
    std::unique_lock lock(q.mutex);
    for (;;) {
        // One condition variable serves both directions, which is why every change wakes all
        // waiters.
        q.changed.wait(lock, [&q] { return !q.events.empty(); });
        QueuedEvent event = std::move(q.events.front());
        q.events.pop_front();
        q.sending = true;
        // The lock is released for the network send so queuing and waiting do not block on it.
        lock.unlock();
        // Once cancel is set, an event is counted as handled and not delivered without any
        // attempt.
        bool delivered = !q.cancel.load() && SendBiEvent(event.name, event.detail, &q.cancel);
        lock.lock();
        q.sending = false;
        q.lastDelivered = delivered;
        q.handledUpTo = std::max(q.handledUpTo, event.ticket);
        q.changed.notify_all();
    }
}

}  // namespace

uint64_t QueueEvent(std::u16string_view name, std::u16string_view detail) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    if (!q.started) {
        // The TLS library registers its clean-up during the first initialisation: that must
        // come before the wait for the queue, so the clean-up runs after it.
        HoldHttpLibrary();
        std::atexit(FinishAtExit);
        std::thread(SenderLoop, std::ref(q)).detach();
        q.started = true;
    }
    // Tickets start at 1, so handledUpTo 0 means nothing has been handled yet.
    uint64_t ticket = q.nextTicket++;
    q.events.push_back({ticket, std::u16string(name), std::u16string(detail)});
    q.changed.notify_all();
    return ticket;
}

bool IsEventHandled(uint64_t ticket) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.handledUpTo >= ticket;
}

bool WaitForEvent(uint64_t ticket, uint32_t waitMs) {
    Queue& q = TheQueue();
    std::unique_lock lock(q.mutex);
    return q.changed.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return q.handledUpTo >= ticket; });
}

bool WaitForQueuedEvents(uint32_t waitMs) {
    uint64_t last = 0;
    {
        Queue& q = TheQueue();
        std::lock_guard lock(q.mutex);
        // With nothing ever queued this is 0, and the wait below succeeds at once.
        last = q.nextTicket - 1;
    }
    return WaitForEvent(last, waitMs);
}

bool LastEventDelivered() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return q.lastDelivered;
}

void FinishQueuedEvents(uint32_t graceMs) {
    Queue& q = TheQueue();
    std::unique_lock lock(q.mutex);
    auto idle = [&q] { return q.events.empty() && !q.sending; };
    // An idle queue within the grace period needs no cancelling.
    if (q.changed.wait_for(lock, std::chrono::milliseconds(graceMs), idle)) return;
    if (!q.events.empty()) {
        // Dropped events are marked handled so callers waiting on their tickets wake up.
        q.handledUpTo = q.events.back().ticket;
        q.events.clear();
    }
    q.cancel.store(true);
    q.changed.wait(lock, [&q] { return !q.sending; });
    // Reset only after the sender is idle, so events queued later are sent normally.
    q.cancel.store(false);
    q.changed.notify_all();
}

}  // namespace bi
