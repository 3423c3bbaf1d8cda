#pragma once

#include <functional>

namespace window {

// The window's thread as the presenters use it, whatever draws the window. Work started here
// runs on a thread of its own; what it hands to the window runs on the window's thread.
class WindowThread {
 public:
  virtual ~WindowThread() = default;

  virtual bool OnWindowThread() const = 0;
  // Runs call on the window's thread after everything posted before it; returns at once.
  virtual void Post(std::function<void()> call) = 0;
  // Runs call on the window's thread and returns once it has run.
  virtual void Call(const std::function<void()>& call) = 0;
  // Handles the window's pending events; on the window's thread only.
  virtual void ProcessEvents() = 0;
};

// Runs one piece of work at a time on a thread of its own.
class Worker {
 public:
  virtual ~Worker() = default;

  // Starts work; ended runs on the window's thread once it has returned, after everything the
  // work posted. False, doing nothing, while earlier work still runs.
  virtual bool Start(std::function<void()> work, std::function<void()> ended) = 0;
  virtual bool Busy() const = 0;
  // Returns once the work under way has ended, handling the window's events meanwhile: the
  // work may be waiting for an answer from the window's thread.
  virtual void WaitWithoutBlocking() = 0;
};

}  // namespace window
