// The message layer. One mutex guards every window, queue and timer; procedures and
// functions handed to CallOnOwnerThread always run with it released. Each thread that
// owns windows or sends messages has a queue with its own wake-up signal, on which it
// sleeps waiting for work (as an owner) or for the answer to its send (as a sender).
//
// A cross-thread send is the hot path (every download notification is one): the message
// lives on the sender's stack and is linked into the owner's queue, so nothing is
// allocated; the sender wakes the owner once and sleeps; the owner hands the result back
// through the message's own atomic flag, without the mutex, and wakes the sender once.
// A wake-up finds its thread busy more often than not, and then costs no system call.

#include "platform/Window.h"

#include "platform/ThreadExit.h"
#include "platform/WakeSignal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

struct ThreadQueue;

// A message waiting in its owner's queue for the sender, which stays blocked meanwhile.
// It lives on the sender's stack; the owner writes result and handled, then sets done,
// after which it no longer touches the item.
struct SentItem {
    uint64_t window = 0;
    uint32_t message = 0;
    WParam wParam = 0;
    LParam lParam = 0;
    const std::function<LResult()>* fn = nullptr;
    LResult result = 0;
    bool handled = false;
    std::atomic<bool> done{false};
    // The sender's own reference to its queue, stable while it waits; the owner copies it
    // to keep the queue alive across the wake-up.
    const std::shared_ptr<ThreadQueue>* sender = nullptr;
    SentItem* next = nullptr;  // the owner's queue is a list threaded through its items
};

struct TimerEntry {
    uint64_t window = 0;
    WParam id = 0;
    uint32_t intervalMs = 0;
    Clock::time_point due;
};

struct ModalFrame {
    uint64_t window = 0;
    bool ended = false;
    LResult result = 0;
};

// Sent items in arrival order, linked through the items themselves.
struct SentList {
    SentItem* head = nullptr;
    SentItem* tail = nullptr;

    bool Empty() const { return head == nullptr; }
    void PushBack(SentItem* item) {
        item->next = nullptr;
        (tail ? tail->next : head) = item;
        tail = item;
    }
    SentItem* PopFront() {
        SentItem* item = head;
        head = item->next;
        if (head == nullptr) tail = nullptr;
        item->next = nullptr;
        return item;
    }
};

struct ThreadQueue {
    WakeSignal signal;
    SentList sent;
    // Items in `sent`, readable without the mutex, so a waiting sender sees incoming work
    // without taking it.
    std::atomic<uint32_t> sentCount{0};
    std::deque<Message> posted;
    std::vector<TimerEntry> timers;
    std::vector<ModalFrame*> modal;  // innermost last
    std::function<void()> pump;
    uint32_t pumpPollMs = 0;
    Clock::time_point nextPump;
    bool wake = false;
    bool alive = true;
};

struct WindowRec {
    uint64_t id = 0;
    std::string className;
    WindowProc proc;
    std::shared_ptr<ThreadQueue> owner;
    intptr_t userData = 0;
    bool destroying = false;
    bool hasPendingEnd = false;
    LResult pendingEnd = 0;
};

// Never destroyed: static destructors elsewhere (the procedure manager's teardown) may
// still call into the layer at process exit.
struct Registry {
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<WindowRec>> windows;
    uint64_t nextId = 1;
};

Registry& Reg() {
    static Registry* registry = new Registry;
    return *registry;
}

void PushSentLocked(ThreadQueue& q, SentItem* item) {
    q.sent.PushBack(item);
    q.sentCount.fetch_add(1, std::memory_order_release);
}

SentItem* PopSentLocked(ThreadQueue& q) {
    q.sentCount.fetch_sub(1, std::memory_order_relaxed);
    return q.sent.PopFront();
}

// Hands the answer back and wakes the sender; needs no lock. The item may be gone as soon
// as done is set, so the sender's queue is held by a copy of its reference.
void CompleteSent(SentItem* item, LResult result, bool handled) {
    std::shared_ptr<ThreadQueue> sender = *item->sender;
    item->result = result;
    item->handled = handled;
    item->done.store(true, std::memory_order_release);
    sender->signal.Wake();
}

// Removes the window and everything queued for it. Caller holds the mutex.
void ForgetWindowLocked(const std::shared_ptr<WindowRec>& rec) {
    Registry& reg = Reg();
    reg.windows.erase(rec->id);
    ThreadQueue& q = *rec->owner;
    SentList kept;
    while (!q.sent.Empty()) {
        SentItem* item = PopSentLocked(q);
        if (item->window == rec->id) {
            CompleteSent(item, 0, false);
        } else {
            kept.PushBack(item);
            q.sentCount.fetch_add(1, std::memory_order_relaxed);
        }
    }
    q.sent = kept;
    std::erase_if(q.posted, [&](const Message& m) { return m.window.id == rec->id; });
    std::erase_if(q.timers, [&](const TimerEntry& t) { return t.window == rec->id; });
    for (ModalFrame* frame : q.modal) {
        if (frame->window == rec->id && !frame->ended) {
            frame->ended = true;
            frame->result = kModalWindowDestroyed;
        }
    }
    q.signal.Wake();
}

// Ends a thread's part in the layer: its windows go away without further messages and
// every send waiting for them returns 0.
void EndThreadQueue(const std::shared_ptr<ThreadQueue>& queue) {
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    queue->alive = false;
    std::vector<std::shared_ptr<WindowRec>> owned;
    for (auto& [id, rec] : reg.windows) {
        if (rec->owner == queue) owned.push_back(rec);
    }
    for (auto& rec : owned) ForgetWindowLocked(rec);
    while (!queue->sent.Empty()) CompleteSent(PopSentLocked(*queue), 0, false);
    queue->posted.clear();
    queue->timers.clear();
}

// The thread's own reference to its queue, released by the thread's exit work.
struct ThreadHolder {
    std::shared_ptr<ThreadQueue> queue;
};

// Both trivially destructible: the holder itself is ended by the thread's exit work
// (platform/ThreadExit.h), which gets it as its argument.
thread_local ThreadHolder* t_holder = nullptr;
thread_local bool t_ended = false;

void EndThreadHolder(void* holder) {
    t_ended = true;
    t_holder = nullptr;
    auto* ending = static_cast<ThreadHolder*>(holder);
    if (ending->queue) EndThreadQueue(ending->queue);
    delete ending;
}

// The calling thread's own reference to its queue, created on first use; null once the
// thread's queue has been torn down (thread exit).
const std::shared_ptr<ThreadQueue>* SelfQueueRef() {
    if (t_ended) return nullptr;
    if (t_holder == nullptr) {
        t_holder = new ThreadHolder;
        CallAtThreadExit(EndThreadHolder, t_holder);
    }
    if (!t_holder->queue) t_holder->queue = std::make_shared<ThreadQueue>();
    return &t_holder->queue;
}

// A queue that owns nothing, for a thread whose own queue has been torn down.
std::shared_ptr<ThreadQueue> DetachedQueue() {
    auto detached = std::make_shared<ThreadQueue>();
    detached->alive = false;
    return detached;
}

// The calling thread's queue, created on first use; a detached one after thread exit.
std::shared_ptr<ThreadQueue> CurrentQueue() {
    const std::shared_ptr<ThreadQueue>* self = SelfQueueRef();
    return self ? *self : DetachedQueue();
}

std::shared_ptr<WindowRec> LookupLocked(WindowHandle window) {
    auto& windows = Reg().windows;
    auto it = windows.find(window.id);
    if (it == windows.end() || it->second->destroying) return nullptr;
    return it->second;
}

std::shared_ptr<WindowRec> Lookup(WindowHandle window) {
    std::lock_guard lock(Reg().mutex);
    return LookupLocked(window);
}

// Calls the procedure of a window owned by the calling thread, or 0 when it is gone.
LResult CallProc(uint64_t id, uint32_t message, WParam wParam, LParam lParam) {
    std::shared_ptr<WindowRec> rec = Lookup(WindowHandle{id});
    if (!rec) return 0;
    return rec->proc(WindowHandle{id}, message, wParam, lParam);
}

// Handles one sent item taken from the queue; the mutex is released around the call and
// the answer goes back before it is taken again.
void HandleSent(std::unique_lock<std::mutex>& lock, SentItem* item) {
    std::shared_ptr<WindowRec> rec = LookupLocked(WindowHandle{item->window});
    lock.unlock();
    LResult result = 0;
    if (rec) {
        if (item->fn)
            result = (*item->fn)();
        else
            result = rec->proc(WindowHandle{item->window}, item->message, item->wParam, item->lParam);
    }
    CompleteSent(item, result, rec != nullptr);
    lock.lock();
}

// Handles the most urgent piece of queued work of the calling thread, if any: a sent
// message, else a posted one (shown to the filter first), else the earliest due timer.
// Returns false when nothing was waiting. The mutex is held on entry and on return.
bool DispatchOne(std::unique_lock<std::mutex>& lock, ThreadQueue& q,
                 const std::function<bool(const Message&)>* filter) {
    if (!q.sent.Empty()) {
        HandleSent(lock, PopSentLocked(q));
        return true;
    }
    if (!q.posted.empty()) {
        Message msg = q.posted.front();
        q.posted.pop_front();
        lock.unlock();
        if (!(filter && *filter && (*filter)(msg))) CallProc(msg.window.id, msg.id, msg.wParam, msg.lParam);
        lock.lock();
        return true;
    }
    Clock::time_point now = Clock::now();
    TimerEntry* due = nullptr;
    for (TimerEntry& t : q.timers) {
        if (t.due <= now && (!due || t.due < due->due)) due = &t;
    }
    if (due) {
        due->due = now + std::chrono::milliseconds(due->intervalMs);
        uint64_t window = due->window;
        WParam id = due->id;
        lock.unlock();
        CallProc(window, kMsgTimer, id, 0);
        lock.lock();
        return true;
    }
    return false;
}

// Runs the event pump when it is due (or woken); true when it ran.
bool RunPumpIfDue(std::unique_lock<std::mutex>& lock, ThreadQueue& q) {
    if (!q.pump) return false;
    Clock::time_point now = Clock::now();
    if (!q.wake && now < q.nextPump) return false;
    q.wake = false;
    q.nextPump = now + std::chrono::milliseconds(q.pumpPollMs);
    std::function<void()> pump = q.pump;
    lock.unlock();
    pump();
    lock.lock();
    return true;
}

// Waits until work may be waiting: a wake-up, the next timer, the next pump poll, or the
// deadline. The mutex is held on entry and on return, released while asleep.
void WaitForWork(std::unique_lock<std::mutex>& lock, ThreadQueue& q, Clock::time_point deadline) {
    Clock::time_point until = deadline;
    for (const TimerEntry& t : q.timers) until = std::min(until, t.due);
    if (q.pump) until = std::min(until, q.nextPump);
    if (q.wake && !q.pump) q.wake = false;
    const uint32_t seen = q.signal.Prepare();
    if (!q.sent.Empty() || !q.posted.empty() || q.wake || Clock::now() >= until) {
        q.signal.Cancel();
        return;
    }
    // With an event pump, the system's input for this thread's windows is work too.
    const bool watchInput = static_cast<bool>(q.pump);
    lock.unlock();
    const bool input = q.signal.Wait(seen, until, watchInput);
    lock.lock();
    if (input) q.wake = true;
}

}  // namespace

WindowHandle MakeWindow(std::string_view className, WindowProc proc) {
    if (!proc) return {};
    std::shared_ptr<ThreadQueue> owner = CurrentQueue();
    Registry& reg = Reg();
    std::lock_guard lock(reg.mutex);
    if (!owner->alive) return {};
    auto rec = std::make_shared<WindowRec>();
    rec->id = reg.nextId++;
    rec->className = std::string(className);
    rec->proc = std::move(proc);
    rec->owner = std::move(owner);
    reg.windows.emplace(rec->id, rec);
    return WindowHandle{rec->id};
}

bool DestroyWindow(WindowHandle window) {
    std::shared_ptr<WindowRec> rec = Lookup(window);
    if (!rec || rec->owner != CurrentQueue()) return false;
    {
        std::lock_guard lock(Reg().mutex);
        rec->destroying = true;
    }
    rec->proc(window, kMsgDestroy, 0, 0);
    std::lock_guard lock(Reg().mutex);
    ForgetWindowLocked(rec);
    return true;
}

bool IsWindow(WindowHandle window) { return Lookup(window) != nullptr; }

bool IsOwnerThread(WindowHandle window) {
    std::shared_ptr<WindowRec> rec = Lookup(window);
    return rec && !t_ended && t_holder != nullptr && rec->owner == t_holder->queue;
}

WindowHandle FindWindowByClass(std::string_view className) {
    std::lock_guard lock(Reg().mutex);
    for (auto& [id, rec] : Reg().windows) {
        if (!rec->destroying && rec->className == className) return WindowHandle{id};
    }
    return {};
}

intptr_t SetWindowUserData(WindowHandle window, intptr_t value) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec) return 0;
    return std::exchange(rec->userData, value);
}

intptr_t GetWindowUserData(WindowHandle window) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    return rec ? rec->userData : 0;
}

namespace {

// The common path of SendToWindow and CallOnOwnerThread: runs the item's work on the
// window's owner thread, or directly when the calling thread owns the window. Empty when
// the window does not exist or goes away before handling it.
std::optional<LResult> Deliver(SentItem& item, const std::function<LResult()>* fn) {
    const std::shared_ptr<ThreadQueue>* selfRef = SelfQueueRef();
    std::shared_ptr<ThreadQueue> detached;
    if (selfRef == nullptr) {
        detached = DetachedQueue();
        selfRef = &detached;
    }
    ThreadQueue& self = **selfRef;
    std::unique_lock lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(WindowHandle{item.window});
    if (!rec) return std::nullopt;
    if (rec->owner.get() == &self) {
        lock.unlock();
        if (fn) return (*fn)();
        return rec->proc(WindowHandle{item.window}, item.message, item.wParam, item.lParam);
    }
    // Held past the unlock: the owner thread may end and drop its queue meanwhile.
    const std::shared_ptr<ThreadQueue> owner = rec->owner;
    if (!owner->alive) return std::nullopt;
    rec.reset();
    item.sender = selfRef;
    PushSentLocked(*owner, &item);
    lock.unlock();
    owner->signal.Wake();

    // Sleep until the answer is back, serving sends to this thread's own windows meanwhile,
    // so two threads sending to each other do not deadlock.
    for (;;) {
        if (item.done.load(std::memory_order_acquire)) break;
        const uint32_t seen = self.signal.Prepare();
        if (item.done.load(std::memory_order_acquire)) {
            self.signal.Cancel();
            break;
        }
        if (self.sentCount.load(std::memory_order_acquire) != 0) {
            self.signal.Cancel();
            lock.lock();
            if (!self.sent.Empty()) HandleSent(lock, PopSentLocked(self));
            lock.unlock();
            continue;
        }
        self.signal.Wait(seen, Clock::time_point::max());
    }
    if (!item.handled) return std::nullopt;
    return item.result;
}

}  // namespace

LResult SendToWindow(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    SentItem item;
    item.window = window.id;
    item.message = message;
    item.wParam = wParam;
    item.lParam = lParam;
    return Deliver(item, nullptr).value_or(0);
}

std::optional<LResult> CallOnOwnerThread(WindowHandle window, const std::function<LResult()>& fn) {
    SentItem item;
    item.window = window.id;
    item.fn = &fn;
    return Deliver(item, &fn);
}

bool PostToWindow(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec || !rec->owner->alive) return false;
    rec->owner->posted.push_back(Message{window, message, wParam, lParam});
    rec->owner->signal.Wake();
    return true;
}

bool SetTimer(WindowHandle window, WParam timerId, uint32_t intervalMs) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec || !rec->owner->alive) return false;
    intervalMs = std::max<uint32_t>(intervalMs, 1);
    Clock::time_point due = Clock::now() + std::chrono::milliseconds(intervalMs);
    auto& timers = rec->owner->timers;
    auto it = std::find_if(timers.begin(), timers.end(),
                           [&](const TimerEntry& t) { return t.window == window.id && t.id == timerId; });
    if (it != timers.end()) {
        it->intervalMs = intervalMs;
        it->due = due;
    } else {
        timers.push_back(TimerEntry{window.id, timerId, intervalMs, due});
    }
    rec->owner->signal.Wake();
    return true;
}

bool KillTimer(WindowHandle window, WParam timerId) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec) return false;
    return std::erase_if(rec->owner->timers, [&](const TimerEntry& t) {
               return t.window == window.id && t.id == timerId;
           }) > 0;
}

LResult RunModal(WindowHandle window, const std::function<bool(const Message&)>& filter) {
    std::shared_ptr<ThreadQueue> self = CurrentQueue();
    std::unique_lock lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec || rec->owner != self) return kModalWindowDestroyed;
    if (rec->hasPendingEnd) {
        rec->hasPendingEnd = false;
        return rec->pendingEnd;
    }
    ModalFrame frame;
    frame.window = window.id;
    self->modal.push_back(&frame);
    while (!frame.ended) {
        if (DispatchOne(lock, *self, &filter)) continue;
        if (RunPumpIfDue(lock, *self)) continue;
        if (frame.ended) break;
        WaitForWork(lock, *self, Clock::time_point::max());
    }
    std::erase(self->modal, &frame);
    return frame.result;
}

bool EndModal(WindowHandle window, LResult result) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec) return false;
    ThreadQueue& q = *rec->owner;
    bool anyFrame = false;
    for (auto it = q.modal.rbegin(); it != q.modal.rend(); ++it) {
        if ((*it)->window != window.id) continue;
        anyFrame = true;
        if (!(*it)->ended) {
            (*it)->ended = true;
            (*it)->result = result;
            q.signal.Wake();
            return true;
        }
    }
    if (!anyFrame) {
        rec->hasPendingEnd = true;
        rec->pendingEnd = result;
    }
    return true;
}

int PumpMessages(uint32_t waitMs) {
    std::shared_ptr<ThreadQueue> self = CurrentQueue();
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    int handled = 0;
    std::unique_lock lock(Reg().mutex);
    for (;;) {
        if (DispatchOne(lock, *self, nullptr)) {
            ++handled;
            continue;
        }
        if (RunPumpIfDue(lock, *self)) continue;
        if (handled > 0 || Clock::now() >= deadline) break;
        WaitForWork(lock, *self, deadline);
    }
    return handled;
}

void SetThreadEventPump(std::function<void()> pump, uint32_t pollMs) {
    std::shared_ptr<ThreadQueue> self = CurrentQueue();
    std::lock_guard lock(Reg().mutex);
    self->pump = std::move(pump);
    self->pumpPollMs = std::max<uint32_t>(pollMs, 1);
    self->nextPump = Clock::now();
}

void WakeOwnerThread(WindowHandle window) {
    std::lock_guard lock(Reg().mutex);
    std::shared_ptr<WindowRec> rec = LookupLocked(window);
    if (!rec) return;
    rec->owner->wake = true;
    rec->owner->signal.Wake();
}

LResult DefaultWindowProc(WindowHandle, uint32_t, WParam, LParam) { return 0; }

}  // namespace platform
