// The quit request on its own, so that the store's fatal exits and the crash dialog can
// ask for it without linking the migration flow. App derives from it.
#pragma once

class AppQuit {
 public:
  // Requests the framework's quit with exit code 0; unwinds at once.
  [[noreturn]] static void HandleQuit();

 protected:
  AppQuit() = default;
};
