// The message loop of one UI thread. Every property access, method call, child-control
// event, timer tick and socket event of the controls on that thread runs here, one at a time.
// A handler may yield (doEvents): the loop then runs everything pending, reentrantly, and
// returns, so the loop nests.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/host/clock.h"
#include "platform/host/owner_thread.h"

namespace host {

class MessageLoop {
 public:
  using TimerId = std::uint64_t;
  using WatchId = std::uint64_t;
  using duration = Clock::duration;

  explicit MessageLoop(Clock& clock);
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  Clock& clock() const;

  // The thread that owns the loop: the one that made it, or the one that adopted it (a context
  // installed on a thread). Only post and poster may be called on other threads.
  const OwnerThread& owner() const;
  void adoptOwner();

  // Queues fn to run on the loop's thread. Safe from any thread.
  void post(std::function<void()> fn);

  // A handle for posting from other threads that may outlive the loop: once the loop is
  // gone, post drops the message and returns false.
  struct Mailbox;
  class Poster {
   public:
    Poster() = default;
    bool post(std::function<void()> fn) const;

   private:
    friend class MessageLoop;
    std::shared_ptr<Mailbox> box_;
  };
  Poster poster() const;

  // Timers and descriptor watches below belong to the loop's thread: call them from there.

  // A host timer: fn runs on the loop every `interval` until stopped. A tick that is already
  // due is not queued twice; a handler running long delays, but does not multiply, ticks.
  TimerId startTimer(duration interval, std::function<void()> fn);
  void stopTimer(TimerId id);

  // Watches a non-blocking descriptor; fn(revents) runs on the loop when poll() reports any
  // of `events` (POLLIN, POLLOUT, ...). Update or remove from any handler.
  WatchId watchFd(int fd, short events, std::function<void(short revents)> fn);
  void updateWatch(WatchId id, short events);
  void unwatchFd(WatchId id);

  // A function run on the loop's thread right before each handler the loop runs (a posted
  // message, a timer tick, a ready descriptor): a service that another thread feeds lazily
  // brings its state up to date here, so no handler can read it stale. Add and remove on the
  // loop's thread; a hook removed while the hooks run may still run once in that round.
  using HookId = std::uint64_t;
  HookId addDispatchHook(std::function<void()> fn);
  void removeDispatchHook(HookId id);

  // Yield: runs every posted message, due timer and ready descriptor once, then returns.
  void doEvents();

  // Like doEvents, but first blocks up to maxWait until something is due (a posted message,
  // a timer, a ready descriptor). Waiting loops call this so an idle wait costs no CPU.
  // With a manual clock it never blocks: it advances the clock to the next alarm or timer
  // (at most maxWait ahead) so a waiting loop still moves on.
  void waitAndDoEvents(duration maxWait);

  // Runs the loop until pred() is true (a modal wait), blocking between events.
  void runUntil(const std::function<bool()>& pred);

  // Runs the loop for a span of clock time. With a manual clock it advances timer tick by
  // timer tick and alarm by alarm, running handlers in between, so tests land on exact ticks.
  void runFor(duration d);

  // How deeply doEvents is nested right now: the number of dispatch rounds (doEvents,
  // waitAndDoEvents, runUntil, runFor) running on the stack; 0 outside any, 1 inside a
  // handler that the outermost loop runs.
  int depth() const;

  // A handler that lets an error escape is ended there; the error goes to this function
  // (by default a line on standard error) and the loop goes on.
  void setUncaughtHandler(std::function<void(std::exception_ptr)> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
