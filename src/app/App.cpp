// The application object.
#include "app/App.h"

#include "platform/Application.h"

void App::HandleQuit() { Application::Quit(0); }
