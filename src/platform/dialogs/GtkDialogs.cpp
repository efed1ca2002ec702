// The window module: modal GTK 3 message windows for the dialogs, and an
// optional dump of each shown window's widgets (KEPLA_DIALOG_DUMP) so scripts
// can read what a person sees.
#include "platform/dialogs/GtkDialogs.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/X11WindowId.h"

namespace Dialogs {

namespace {

constexpr const char* kDefaultTitle = "Kepla Migrator";
// How often a shown window looks for a termination signal.
constexpr guint kSignalCheckMilliseconds = 100;

const volatile std::sig_atomic_t* gPendingSignal = nullptr;

GtkMessageType MessageType(const char* iconWord) {
  const std::string word = iconWord ? iconWord : "";
  if (word == "Note") return GTK_MESSAGE_INFO;
  if (word == "Caution") return GTK_MESSAGE_WARNING;
  if (word == "Stop") return GTK_MESSAGE_ERROR;
  if (word == "Question") return GTK_MESSAGE_QUESTION;
  return GTK_MESSAGE_OTHER;
}

// GTK no longer draws a message kind's icon by itself; the theme's icon is set
// so the kind shows as it does on the terminal.
const char* ThemeIcon(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_INFO: return "dialog-information";
    case GTK_MESSAGE_WARNING: return "dialog-warning";
    case GTK_MESSAGE_ERROR: return "dialog-error";
    case GTK_MESSAGE_QUESTION: return "dialog-question";
    default: return nullptr;
  }
}

// Labels take valid UTF-8 only; old texts may hold other bytes.
std::string Displayable(const char* text) {
  std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text ? text : "", -1), g_free);
  return valid.get();
}

std::string OneLine(const char* text) {
  std::string out;
  for (const char* c = text ? text : ""; *c; ++c) out += *c == '\n' ? std::string("\\n") : std::string(1, *c);
  return out;
}

struct Shown {
  int buttonCount = 0;
  std::optional<size_t> defaultIndex;
  std::optional<size_t> cancelIndex;
  guint signalCheck = 0;  // the timeout source while it runs
};

std::string ButtonLabel(GtkWidget* widget) {
  return GTK_IS_BUTTON(widget) ? OneLine(gtk_button_get_label(GTK_BUTTON(widget))) : std::string("none");
}

// Appends what the mapped window shows, read back from its own widgets.
gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer data) {
  const char* path = std::getenv("KEPLA_DIALOG_DUMP");
  if (!path || !*path) return FALSE;
  const Shown& shown = *static_cast<const Shown*>(data);
  GtkDialog* dialog = GTK_DIALOG(widget);
  gchar* text = nullptr;
  gchar* secondary = nullptr;
  g_object_get(widget, "text", &text, "secondary-text", &secondary, nullptr);
  const gchar* icon = nullptr;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkWidget* image = gtk_message_dialog_get_image(GTK_MESSAGE_DIALOG(widget));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (GTK_IS_IMAGE(image)) gtk_image_get_icon_name(GTK_IMAGE(image), &icon, nullptr);
  const unsigned long window = X11WindowId(gtk_widget_get_window(widget));
  std::string dump = "dialog " + std::to_string(window) + "\n";
  dump += std::string("title: ") + OneLine(gtk_window_get_title(GTK_WINDOW(widget))) + "\n";
  dump += std::string("icon: ") + (icon ? icon : "none") + "\n";
  dump += "message: " + OneLine(text) + "\n";
  dump += "explanation: " + OneLine(secondary) + "\n";
  for (int i = 0; i < shown.buttonCount; ++i) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, i);
    dump += std::string("button: ") + OneLine(button ? gtk_button_get_label(GTK_BUTTON(button)) : "");
    if (shown.defaultIndex == static_cast<size_t>(i)) dump += " [default]";
    if (shown.cancelIndex == static_cast<size_t>(i)) dump += " [cancel]";
    dump += "\n";
  }
  // How the default is marked, as GTK holds it.
  GtkWindow* shownWindow = GTK_WINDOW(widget);
  dump += "default widget: " + ButtonLabel(gtk_window_get_default_widget(shownWindow)) + "\n";
  std::string suggested;
  for (int i = 0; i < shown.buttonCount; ++i) {
    GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, i);
    if (button && gtk_style_context_has_class(gtk_widget_get_style_context(button), GTK_STYLE_CLASS_SUGGESTED_ACTION)) {
      suggested += (suggested.empty() ? "" : ", ") + ButtonLabel(button);
    }
  }
  dump += "suggested: " + (suggested.empty() ? std::string("none") : suggested) + "\n";
  dump += "focus: " + ButtonLabel(gtk_window_get_focus(shownWindow)) +
          (gtk_window_get_focus_visible(shownWindow) ? " (drawn)" : "") + "\n";
  dump += "end\n";
  g_free(text);
  g_free(secondary);
  if (FILE* file = std::fopen(path, "a")) {
    std::fwrite(dump.data(), 1, dump.size(), file);
    std::fclose(file);
  }
  return FALSE;
}

void ShowFocus(GtkWidget* widget, gpointer) { gtk_window_set_focus_visible(GTK_WINDOW(widget), TRUE); }

// A termination signal closes the window unanswered; the program then quits.
gboolean OnSignalCheck(gpointer data) {
  auto* widget = static_cast<GtkWidget*>(data);
  Shown* shown = static_cast<Shown*>(g_object_get_data(G_OBJECT(widget), "kepla-shown"));
  if (!gPendingSignal || *gPendingSignal == 0) return G_SOURCE_CONTINUE;
  shown->signalCheck = 0;
  gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_NONE);
  return G_SOURCE_REMOVE;
}

// The work area of the monitor the window is centred on (the pointer's, as GTK
// centres it).
GdkRectangle WorkArea(GtkWidget* widget) {
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 0, 0};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The window's natural height at the width it will get within the work area.
int NaturalHeight(GtkWidget* widget, const GdkRectangle& work) {
  int minimumWidth = 0;
  int naturalWidth = 0;
  gtk_widget_get_preferred_width(widget, &minimumWidth, &naturalWidth);
  const int width = std::max(minimumWidth, work.width > 0 ? std::min(naturalWidth, work.width) : naturalWidth);
  int minimumHeight = 0;
  int naturalHeight = 0;
  gtk_widget_get_preferred_height_for_width(widget, width, &minimumHeight, &naturalHeight);
  return naturalHeight;
}

// Long texts wrap inside a word too, so no name widens the window past the
// screen. An explanation that would make the window taller than the work area
// scrolls instead, so the buttons stay on the screen.
void FitToScreen(GtkWidget* widget) {
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  GtkWidget* secondary = nullptr;
  for (GList* child = children; child; child = child->next) {
    if (!GTK_IS_LABEL(child->data)) continue;
    gtk_label_set_line_wrap(GTK_LABEL(child->data), TRUE);
    gtk_label_set_line_wrap_mode(GTK_LABEL(child->data), PANGO_WRAP_WORD_CHAR);
    // A hyphen at a break would show a character the text does not hold.
    PangoAttrList* shown = gtk_label_get_attributes(GTK_LABEL(child->data));
    PangoAttrList* attributes = shown ? pango_attr_list_copy(shown) : pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(GTK_LABEL(child->data), attributes);
    pango_attr_list_unref(attributes);
    secondary = GTK_WIDGET(child->data);  // the explanation comes after the message
  }
  g_list_free(children);
  const GdkRectangle work = WorkArea(widget);
  if (!secondary || !gtk_widget_get_visible(secondary) || work.height <= 0) return;
  if (NaturalHeight(widget, work) <= work.height) return;

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scroll = GTK_SCROLLED_WINDOW(scrolled);
  gtk_scrolled_window_set_policy(scroll, GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_propagate_natural_width(scroll, TRUE);
  g_object_ref(secondary);
  gtk_container_remove(GTK_CONTAINER(area), secondary);
  gtk_container_add(GTK_CONTAINER(scrolled), secondary);
  g_object_unref(secondary);
  gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
  gtk_widget_show_all(scrolled);
  // What the rest of the window takes, measured around an explanation one pixel high.
  gtk_scrolled_window_set_min_content_height(scroll, 1);
  gtk_scrolled_window_set_max_content_height(scroll, 1);
  const int room = std::max(work.height - (NaturalHeight(widget, work) - 1), 1);
  gtk_scrolled_window_set_max_content_height(scroll, room);
  gtk_scrolled_window_set_min_content_height(scroll, room);
}

// Escape presses the cancel button; without one it closes the window, as GTK does.
gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  const Shown& shown = *static_cast<const Shown*>(data);
  if (event->keyval != GDK_KEY_Escape || !shown.cancelIndex) return FALSE;
  gtk_dialog_response(GTK_DIALOG(widget), static_cast<gint>(*shown.cancelIndex));
  return TRUE;
}

std::optional<size_t> Run(const char* title, GtkMessageType type, const char* message, const char* explanation,
                          const std::vector<std::string>& labels, std::optional<size_t> defaultIndex,
                          std::optional<size_t> cancelIndex, bool signalEndsRun) {
  GtkWidget* widget =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", Displayable(message).c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  GtkWindow* window = GTK_WINDOW(widget);
  if (explanation && *explanation) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s", Displayable(explanation).c_str());
  }
  if (const char* icon = ThemeIcon(type)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkWidget* image = gtk_image_new_from_icon_name(icon, GTK_ICON_SIZE_DIALOG);
    gtk_widget_show(image);
    gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(widget), image);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_window_set_title(window, !title || !*title ? kDefaultTitle : Displayable(title).c_str());
  Shown shown;
  shown.buttonCount = static_cast<int>(labels.size());
  shown.defaultIndex = defaultIndex;
  shown.cancelIndex = cancelIndex;
  GtkWidget* defaultButton = nullptr;
  for (size_t i = 0; i < labels.size(); ++i) {
    GtkWidget* button = gtk_dialog_add_button(dialog, labels[i].c_str(), static_cast<gint>(i));
    if (defaultIndex == i) defaultButton = button;
  }
  FitToScreen(widget);
  if (defaultButton) {
    // Return presses it, so it looks like the button Return presses.
    gtk_dialog_set_default_response(dialog, static_cast<gint>(*defaultIndex));
    gtk_widget_set_can_default(defaultButton, TRUE);
    gtk_widget_grab_default(defaultButton);
    gtk_style_context_add_class(gtk_widget_get_style_context(defaultButton), GTK_STYLE_CLASS_SUGGESTED_ACTION);
    gtk_widget_grab_focus(defaultButton);
    // GTK hides the focus until a key is pressed; showing the window resets it.
    g_signal_connect_after(widget, "map", G_CALLBACK(ShowFocus), nullptr);
  }
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_urgency_hint(window, TRUE);
  g_signal_connect(widget, "map-event", G_CALLBACK(OnMapped), &shown);
  g_signal_connect(widget, "key-press-event", G_CALLBACK(OnKey), &shown);
  g_object_set_data(G_OBJECT(widget), "kepla-shown", &shown);
  // During a quit already under way, a signal noted before the window opened was
  // taken by that quit, and a window then shown (the failed relaunch) is not cut short.
  if (gPendingSignal && (signalEndsRun || *gPendingSignal == 0)) {
    shown.signalCheck = g_timeout_add(kSignalCheckMilliseconds, OnSignalCheck, widget);
  }
  gtk_window_present(window);
  const gint response = gtk_dialog_run(dialog);
  if (shown.signalCheck != 0) g_source_remove(shown.signalCheck);
  gtk_widget_destroy(widget);
  // Let the window go away before the program goes on.
  while (gtk_events_pending()) gtk_main_iteration();
  if (response >= 0 && static_cast<size_t>(response) < labels.size()) return static_cast<size_t>(response);
  return std::nullopt;
}

}  // namespace

}  // namespace Dialogs

extern "C" {

__attribute__((visibility("default"))) int kepla_windows_start(const volatile std::sig_atomic_t* pendingSignal) {
  Dialogs::gPendingSignal = pendingSignal;
  return gtk_init_check(nullptr, nullptr) ? 1 : 0;
}

__attribute__((visibility("default"))) long kepla_windows_ask(const char* title, const char* iconWord,
                                                              const char* message, const char* explanation,
                                                              const char* const* labels, size_t labelCount,
                                                              long defaultIndex, long cancelIndex,
                                                              int signalEndsRun) {
  std::vector<std::string> valid;
  for (size_t i = 0; i < labelCount; ++i) valid.push_back(Dialogs::Displayable(labels[i]));
  auto index = [](long value) { return value >= 0 ? std::optional<size_t>(static_cast<size_t>(value)) : std::nullopt; };
  const std::optional<size_t> pressed = Dialogs::Run(title, Dialogs::MessageType(iconWord), message, explanation, valid,
                                                    index(defaultIndex), index(cancelIndex), signalEndsRun != 0);
  return pressed ? static_cast<long>(*pressed) : -1;
}

__attribute__((visibility("default"))) void kepla_windows_message_box(const char* text, int signalEndsRun) {
  Dialogs::Run("", GTK_MESSAGE_OTHER, text, "", {"OK"}, 0, std::nullopt, signalEndsRun != 0);
}

}  // extern "C"
