// The quit request that the store and the crash dialog use.
#include "app/AppQuit.h"

#include "platform/runtime/Application.h"

void AppQuit::HandleQuit() { Application::Quit(0); }
