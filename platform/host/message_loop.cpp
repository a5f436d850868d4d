#include "platform/host/message_loop.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace host {

// The posted-message queue. It lives apart from the loop so that a Poster held by another
// thread stays safe after the loop is gone.
struct MessageLoop::Mailbox {
  Mailbox() : wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (wakeFd < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  }
  ~Mailbox() { close(); }

  bool post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (closed) return false;
    queue.emplace_back(nextSeq++, std::move(fn));
    const std::uint64_t one = 1;
    // A full counter still leaves the descriptor readable, so a failed write loses nothing.
    [[maybe_unused]] const auto n = ::write(wakeFd, &one, sizeof one);
    return true;
  }

  // The oldest message posted before `limit`, if any.
  std::function<void()> take(std::uint64_t limit) {
    std::lock_guard lock(mutex);
    if (queue.empty() || queue.front().first >= limit) return nullptr;
    auto fn = std::move(queue.front().second);
    queue.pop_front();
    return fn;
  }

  std::uint64_t mark() {
    std::lock_guard lock(mutex);
    return nextSeq;
  }

  bool pending() {
    std::lock_guard lock(mutex);
    return !queue.empty();
  }

  void drainWake() const {
    std::uint64_t count;
    [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
  }

  void close() {
    std::deque<std::pair<std::uint64_t, std::function<void()>>> dropped;
    {
      std::lock_guard lock(mutex);
      if (closed) return;
      closed = true;
      dropped.swap(queue);
      ::close(wakeFd);
    }
  }

  std::mutex mutex;
  std::deque<std::pair<std::uint64_t, std::function<void()>>> queue;
  std::uint64_t nextSeq = 0;
  bool closed = false;
  const int wakeFd;
};

namespace {

using time_point = Clock::time_point;
using duration = Clock::duration;

struct HostTimer {
  duration interval;
  std::function<void()> fn;
  time_point due;
  bool running = false;
  bool stopped = false;
};

struct FdWatch {
  int fd;
  short events;
  std::function<void(short)> fn;
  bool running = false;
  bool removed = false;
};

// Sets a flag for the length of a scope, whatever way the scope is left.
class FlagGuard {
 public:
  explicit FlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagGuard() { flag_ = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;

 private:
  bool& flag_;
};

class DepthGuard {
 public:
  explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  int& depth_;
};

void reportToStderr(std::exception_ptr error) {
  try {
    std::rethrow_exception(std::move(error));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "message loop: a handler failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "message loop: a handler failed\n");
  }
}

// Poll timeout in milliseconds. The clock counts whole milliseconds of a steady clock, so a
// wait of d ends at or after the clock has moved d on.
int timeoutMs(duration d) {
  if (d.count() <= 0) return 0;
  constexpr duration kLongest{60'000};
  return static_cast<int>(std::min(d, kLongest).count());
}

}  // namespace

struct MessageLoop::Impl {
  explicit Impl(Clock& c) : clock(c), box(std::make_shared<Mailbox>()) {}

  Clock& clock;
  OwnerThread owner;
  std::shared_ptr<Mailbox> box;
  std::map<TimerId, std::shared_ptr<HostTimer>> timers;
  std::map<WatchId, std::shared_ptr<FdWatch>> watches;
  std::map<HookId, std::shared_ptr<std::function<void()>>> hooks;
  TimerId lastTimer = 0;
  WatchId lastWatch = 0;
  HookId lastHook = 0;
  int depth = 0;
  std::function<void(std::exception_ptr)> uncaught = reportToStderr;

  template <class Fn>
  void invoke(Fn&& fn) {
    runHooks();
    try {
      fn();
    } catch (...) {
      if (uncaught) uncaught(std::current_exception());
    }
  }

  void runHooks() {
    if (hooks.empty()) return;
    std::vector<std::shared_ptr<std::function<void()>>> now;
    now.reserve(hooks.size());
    for (const auto& [id, hook] : hooks) now.push_back(hook);
    for (const auto& hook : now) {
      try {
        (*hook)();
      } catch (...) {
        if (uncaught) uncaught(std::current_exception());
      }
    }
  }

  // The earliest due time of a timer that could run now (one whose handler is running
  // cannot, so it must not wake a wait nested inside that handler).
  std::optional<time_point> nextTimerDue() const {
    std::optional<time_point> next;
    for (const auto& [id, t] : timers) {
      if (t->running || t->stopped) continue;
      if (!next || t->due < *next) next = t->due;
    }
    return next;
  }

  bool timerDue() const {
    const auto next = nextTimerDue();
    return next && *next <= clock.now();
  }

  // One dispatch round: wait up to timeout for a descriptor or a post, then run every
  // message posted so far, every ready descriptor and every due timer, once.
  void dispatch(int timeout) {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    fds.push_back({box->wakeFd, POLLIN, 0});
    for (const auto& [id, w] : watches) {
      if (w->running || w->removed || w->events == 0) continue;
      fds.push_back({w->fd, w->events, 0});
      ids.push_back(id);
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0) ready = 0;  // interrupted: treat as nothing ready
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) box->drainWake();

    DepthGuard depthGuard(depth);
    runPosts();
    if (ready > 0) runWatches(fds, ids);
    runTimers();
  }

  void runPosts() {
    const std::uint64_t limit = box->mark();
    while (auto fn = box->take(limit)) invoke(fn);
  }

  void runWatches(const std::vector<pollfd>& fds, const std::vector<WatchId>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const short revents = fds[i + 1].revents;
      if (revents == 0) continue;
      const auto it = watches.find(ids[i]);
      if (it == watches.end()) continue;
      const std::shared_ptr<FdWatch> w = it->second;  // kept alive while its handler runs
      if (w->removed || w->running) continue;
      const short wanted = static_cast<short>(w->events | POLLERR | POLLHUP | POLLNVAL);
      if ((revents & wanted) == 0) continue;
      if ((revents & POLLNVAL) != 0) {
        // The descriptor was closed under the watch: report once, then forget it, or every
        // later wait would wake at once.
        w->removed = true;
        watches.erase(ids[i]);
      }
      FlagGuard running(w->running);
      invoke([&] { w->fn(revents); });
    }
  }

  void runTimers() {
    const time_point now = clock.now();
    std::vector<std::pair<time_point, TimerId>> due;
    for (const auto& [id, t] : timers) {
      if (!t->running && !t->stopped && t->due <= now) due.emplace_back(t->due, id);
    }
    std::sort(due.begin(), due.end());
    for (const auto& [when, id] : due) {
      const auto it = timers.find(id);
      if (it == timers.end()) continue;
      const std::shared_ptr<HostTimer> t = it->second;
      if (t->running || t->stopped) continue;
      // The next tick keeps the phase when it can; a late round does not queue ticks.
      t->due = t->due + t->interval > now ? t->due + t->interval : now + t->interval;
      FlagGuard running(t->running);
      invoke(t->fn);
    }
  }

  bool fdsReady() {
    std::vector<pollfd> fds;
    for (const auto& [id, w] : watches) {
      if (w->running || w->removed || w->events == 0) continue;
      fds.push_back({w->fd, w->events, 0});
    }
    return !fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0;
  }

  // The next moment something is scheduled on a manual clock: a timer or an alarm.
  std::optional<time_point> nextScheduled() const {
    auto next = nextTimerDue();
    const auto alarm = clock.nextAlarm();
    if (alarm && (!next || *alarm < *next)) next = alarm;
    return next;
  }

  void waitAndDispatch(duration maxWait) {
    const time_point now = clock.now();
    if (clock.isManual()) {
      if (!box->pending() && !timerDue() && !fdsReady()) {
        time_point target = now + std::max(maxWait, duration::zero());
        const auto next = nextScheduled();
        if (next && *next < target) target = std::max(*next, now);
        clock.advanceTo(target);
      }
      dispatch(0);
      return;
    }
    int timeout = 0;
    if (!box->pending()) {
      duration wait = maxWait;
      if (const auto next = nextTimerDue()) wait = std::min(wait, *next - now);
      timeout = timeoutMs(wait);
    }
    dispatch(timeout);
  }
};

MessageLoop::MessageLoop(Clock& clock) : impl_(std::make_unique<Impl>(clock)) {}

MessageLoop::~MessageLoop() {
  impl_->box->close();
}

Clock& MessageLoop::clock() const {
  return impl_->clock;
}

const OwnerThread& MessageLoop::owner() const {
  return impl_->owner;
}

void MessageLoop::adoptOwner() {
  impl_->owner.adopt();
}

void MessageLoop::post(std::function<void()> fn) {
  impl_->box->post(std::move(fn));
}

bool MessageLoop::Poster::post(std::function<void()> fn) const {
  return box_ && box_->post(std::move(fn));
}

MessageLoop::Poster MessageLoop::poster() const {
  Poster p;
  p.box_ = impl_->box;
  return p;
}

MessageLoop::TimerId MessageLoop::startTimer(duration interval, std::function<void()> fn) {
  impl_->owner.check("MessageLoop::startTimer");
  auto t = std::make_shared<HostTimer>();
  t->interval = std::max(interval, duration(1));
  t->fn = std::move(fn);
  t->due = impl_->clock.now() + t->interval;
  const TimerId id = ++impl_->lastTimer;
  impl_->timers.emplace(id, std::move(t));
  return id;
}

void MessageLoop::stopTimer(TimerId id) {
  impl_->owner.check("MessageLoop::stopTimer");
  const auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return;
  it->second->stopped = true;
  impl_->timers.erase(it);
}

MessageLoop::WatchId MessageLoop::watchFd(int fd, short events, std::function<void(short)> fn) {
  impl_->owner.check("MessageLoop::watchFd");
  auto w = std::make_shared<FdWatch>();
  w->fd = fd;
  w->events = events;
  w->fn = std::move(fn);
  const WatchId id = ++impl_->lastWatch;
  impl_->watches.emplace(id, std::move(w));
  return id;
}

void MessageLoop::updateWatch(WatchId id, short events) {
  impl_->owner.check("MessageLoop::updateWatch");
  const auto it = impl_->watches.find(id);
  if (it != impl_->watches.end()) it->second->events = events;
}

void MessageLoop::unwatchFd(WatchId id) {
  impl_->owner.check("MessageLoop::unwatchFd");
  const auto it = impl_->watches.find(id);
  if (it == impl_->watches.end()) return;
  it->second->removed = true;
  impl_->watches.erase(it);
}

MessageLoop::HookId MessageLoop::addDispatchHook(std::function<void()> fn) {
  impl_->owner.check("MessageLoop::addDispatchHook");
  const HookId id = ++impl_->lastHook;
  impl_->hooks.emplace(id, std::make_shared<std::function<void()>>(std::move(fn)));
  return id;
}

void MessageLoop::removeDispatchHook(HookId id) {
  impl_->owner.check("MessageLoop::removeDispatchHook");
  impl_->hooks.erase(id);
}

void MessageLoop::doEvents() {
  impl_->owner.check("MessageLoop::doEvents");
  impl_->dispatch(0);
}

void MessageLoop::waitAndDoEvents(duration maxWait) {
  impl_->owner.check("MessageLoop::waitAndDoEvents");
  impl_->waitAndDispatch(maxWait);
}

void MessageLoop::runUntil(const std::function<bool()>& pred) {
  impl_->owner.check("MessageLoop::runUntil");
  // A predicate may turn on a state that no message announces; look again now and then.
  const duration step = impl_->clock.isManual() ? duration(1000) : duration(50);
  while (!pred()) impl_->waitAndDispatch(step);
}

void MessageLoop::runFor(duration d) {
  impl_->owner.check("MessageLoop::runFor");
  Clock& clock = impl_->clock;
  const time_point end = clock.now() + d;
  if (!clock.isManual()) {
    for (time_point now = clock.now(); now < end; now = clock.now()) {
      impl_->waitAndDispatch(end - now);
    }
    return;
  }
  for (;;) {
    // Let what is already posted (and what it posts in turn) run before time moves on;
    // the bound keeps a message that re-posts itself from holding time still forever.
    impl_->dispatch(0);
    for (int round = 0; round < 1000 && impl_->box->pending(); ++round) impl_->dispatch(0);
    const time_point now = clock.now();
    if (now >= end) break;
    time_point target = end;
    if (const auto next = impl_->nextScheduled(); next && *next < target) {
      target = std::max(*next, now);
    }
    clock.advanceTo(target);
  }
}

int MessageLoop::depth() const {
  return impl_->depth;
}

void MessageLoop::setUncaughtHandler(std::function<void(std::exception_ptr)> handler) {
  impl_->owner.check("MessageLoop::setUncaughtHandler");
  impl_->uncaught = std::move(handler);
}

}  // namespace host
