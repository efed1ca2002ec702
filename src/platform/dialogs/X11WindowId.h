// The X11 number of a window, kept apart because X11's headers name a type
// "Window" as the dialogs do.
#pragma once

typedef struct _GdkWindow GdkWindow;

namespace Dialogs {

// 0 when the window is not an X11 window (for example on Wayland).
unsigned long X11WindowId(GdkWindow* window);

}  // namespace Dialogs
