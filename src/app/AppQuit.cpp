// The quit request that the store and the crash dialog use; kept apart so they link without the flow.
#include "app/App.h"
#include "platform/Application.h"

void App::HandleQuit() { Application::Quit(0); }
