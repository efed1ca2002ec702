// A watch over a window while it is built and shown, so that a termination signal ends the
// run in time even when the window system is busy laying the window out and never turns the
// loop where the window looks for the signal itself.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace Dialogs {

class WindowWatch {
 public:
  // How long the window gets to close itself on a signal before the run is ended at once.
  static constexpr std::chrono::milliseconds kGrace{500};

  // Watches only when a signal would end the run, also one noted just before the window:
  // during a quit already under way a window then shown is not cut short.
  WindowWatch();
  ~WindowWatch();
  WindowWatch(const WindowWatch&) = delete;
  WindowWatch& operator=(const WindowWatch&) = delete;

 private:
  void Watch();

  std::mutex mutex_;
  std::condition_variable over_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace Dialogs
