// The watch thread beside a window: it only looks at the noted signal and, past the grace,
// ends the run through the quit request's own at-once end.
#include "platform/dialogs/WindowWatch.h"

#include "platform/runtime/QuitRequest.h"

namespace Dialogs {

namespace {

// How often the watch looks for a noted signal.
constexpr std::chrono::milliseconds kLook{50};

}  // namespace

WindowWatch::WindowWatch() {
  if (SignalWouldEndWork()) thread_ = std::thread([this] { Watch(); });
}

WindowWatch::~WindowWatch() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  over_.notify_one();
  thread_.join();
}

void WindowWatch::Watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!over_.wait_for(lock, kLook, [this] { return done_; })) {
    if (__atomic_load_n(&gPendingQuitSignal, __ATOMIC_ACQUIRE) == 0) continue;
    // The window's own check closes it within its period, and the main thread takes the
    // signal then; only a window system that cannot get there is overtaken.
    if (over_.wait_for(lock, kGrace, [this] { return done_; })) return;
    lock.unlock();
    EndAtOnceOnPendingSignal();
    return;
  }
}

}  // namespace Dialogs
