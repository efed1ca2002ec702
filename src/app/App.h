// The application object.
#pragma once

class App {
 public:
  // Requests the framework's quit with exit code 0; unwinds at once.
  [[noreturn]] static void HandleQuit();
};
