// The X11 number of a GDK window.
#include "platform/dialogs/X11WindowId.h"

#include <gdk/gdkx.h>

namespace Dialogs {

unsigned long X11WindowId(GdkWindow* window) { return GDK_IS_X11_WINDOW(window) ? GDK_WINDOW_XID(window) : 0; }

}  // namespace Dialogs
