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
  guint signalCheck = 0;        // the timeout source while it runs
  bool drawn = false;           // once the window's first frame is drawn
  GtkWidget* list = nullptr;    // the tree view of a listed explanation
  GtkWidget* scroll = nullptr;  // and the scrolled window around it
};

// The list's rows as one text, one row a line.
std::string ListedText(GtkWidget* list) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
  std::string text;
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row)) {
    gchar* line = nullptr;
    gtk_tree_model_get(model, &row, 0, &line, -1);
    if (!text.empty()) text += '\n';
    text += line ? line : "";
    g_free(line);
  }
  return text;
}

// How the list is drawn: its rows, the height of one row against one line of its text, and
// which scroll bars are shown.
std::string ListLayout(const Shown& shown) {
  GtkTreeView* view = GTK_TREE_VIEW(shown.list);
  const int rows = gtk_tree_model_iter_n_children(gtk_tree_view_get_model(view), nullptr);
  GdkRectangle first{0, 0, 0, 0};
  if (rows > 0) {
    GtkTreePath* path = gtk_tree_path_new_first();
    gtk_tree_view_get_background_area(view, path, nullptr, &first);
    gtk_tree_path_free(path);
  }
  PangoLayout* layout = gtk_widget_create_pango_layout(shown.list, "Xg");
  int lineWidth = 0;
  int lineHeight = 0;
  pango_layout_get_pixel_size(layout, &lineWidth, &lineHeight);
  g_object_unref(layout);
  GtkScrolledWindow* scroll = GTK_SCROLLED_WINDOW(shown.scroll);
  auto drawn = [](GtkWidget* bar) { return bar && gtk_widget_get_mapped(bar) && gtk_widget_get_child_visible(bar); };
  std::string bars;
  if (drawn(gtk_scrolled_window_get_vscrollbar(scroll))) bars = "vertical";
  if (drawn(gtk_scrolled_window_get_hscrollbar(scroll))) bars += bars.empty() ? "horizontal" : ", horizontal";
  if (gtk_scrolled_window_get_overlay_scrolling(scroll)) bars += " (overlay)";
  return std::to_string(rows) + " rows of " + std::to_string(first.height) + " px, text line " +
         std::to_string(lineHeight) + " px, scroll bars: " + (bars.empty() ? std::string("none") : bars);
}

std::string ButtonLabel(GtkWidget* widget) {
  return GTK_IS_BUTTON(widget) ? OneLine(gtk_button_get_label(GTK_BUTTON(widget))) : std::string("none");
}

// Where the heading's text and the explanation's text (or the list) begin, from the
// window's left.
std::string LeftEdges(GtkWidget* widget, const Shown& shown) {
  auto textEdge = [widget](GtkWidget* label) {
    if (!label || !gtk_widget_get_visible(label)) return std::string("none");
    int x = 0;
    gtk_label_get_layout_offsets(GTK_LABEL(label), &x, nullptr);
    GtkAllocation at{0, 0, 0, 0};
    gtk_widget_get_allocation(label, &at);
    int left = 0;
    int top = 0;
    gtk_widget_translate_coordinates(label, widget, x - at.x, 0, &left, &top);
    return std::to_string(left);
  };
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  GtkWidget* labels[2] = {nullptr, nullptr};
  size_t found = 0;
  for (GList* child = children; child && found < 2; child = child->next) {
    if (GTK_IS_LABEL(child->data)) labels[found++] = GTK_WIDGET(child->data);
  }
  g_list_free(children);
  std::string explanation = textEdge(labels[1]);
  if (shown.scroll) {
    int left = 0;
    int top = 0;
    gtk_widget_translate_coordinates(shown.scroll, widget, 0, 0, &left, &top);
    explanation = std::to_string(left);
  }
  return "message " + textEdge(labels[0]) + ", explanation " + explanation;
}

// Appends what the window shows once its first frame is drawn (everything laid out),
// read back from its own widgets.
gboolean OnDrawn(GtkWidget* widget, cairo_t*, gpointer data) {
  Shown& shown = *static_cast<Shown*>(data);
  if (shown.drawn) return FALSE;
  shown.drawn = true;
  const char* path = std::getenv("KEPLA_DIALOG_DUMP");
  if (!path || !*path) return FALSE;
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
  dump += "explanation: " + (shown.list ? OneLine(ListedText(shown.list).c_str()) : OneLine(secondary)) + "\n";
  if (shown.list) dump += "list: " + ListLayout(shown) + "\n";
  dump += "left edges: " + LeftEdges(widget, shown) + "\n";
  // Left to right, as they stand on the screen.
  std::vector<std::pair<int, int>> placed;
  for (int i = 0; i < shown.buttonCount; ++i) {
    GtkAllocation at{0, 0, 0, 0};
    if (GtkWidget* button = gtk_dialog_get_widget_for_response(dialog, i)) gtk_widget_get_allocation(button, &at);
    placed.emplace_back(at.x, i);
  }
  std::stable_sort(placed.begin(), placed.end());
  for (const auto& [x, i] : placed) {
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

// Every text of a window begins at the edge beside the icon, the heading as the text below it.
// Long texts wrap inside a word too, so no name widens the window past the screen. Returns
// the explanation's label.
GtkWidget* LayOutTexts(GtkWidget* widget) {
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  GList* children = gtk_container_get_children(GTK_CONTAINER(area));
  GtkWidget* secondary = nullptr;
  for (GList* child = children; child; child = child->next) {
    if (!GTK_IS_LABEL(child->data)) continue;
    GtkLabel* label = GTK_LABEL(child->data);
    gtk_widget_set_halign(GTK_WIDGET(label), GTK_ALIGN_FILL);
    gtk_label_set_xalign(label, 0);
    gtk_label_set_justify(label, GTK_JUSTIFY_LEFT);
    gtk_label_set_line_wrap(label, TRUE);
    gtk_label_set_line_wrap_mode(label, PANGO_WRAP_WORD_CHAR);
    // A hyphen at a break would show a character the text does not hold.
    PangoAttrList* shown = gtk_label_get_attributes(label);
    PangoAttrList* attributes = shown ? pango_attr_list_copy(shown) : pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_insert_hyphens_new(FALSE));
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
    secondary = GTK_WIDGET(label);  // the explanation comes after the message
  }
  g_list_free(children);
  return secondary;
}

// An explanation that would make the window taller than the work area scrolls instead, so
// the buttons stay on the screen.
void FitToScreen(GtkWidget* widget, GtkWidget* secondary) {
  const GdkRectangle work = WorkArea(widget);
  if (!secondary || !gtk_widget_get_visible(secondary) || work.height <= 0) return;
  if (NaturalHeight(widget, work) <= work.height) return;

  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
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

void ActivateDefault(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer window) {
  gtk_window_activate_default(GTK_WINDOW(window));
}

// A listed explanation: one row a line, each whole on its row (no row wraps; the list scrolls
// both ways, its bars drawn, not only shown while the pointer moves). The rows share one
// height and the column takes the widest line's width, so laying the list out measures each
// line once and draws only the rows in view.
void AddList(GtkWidget* widget, const std::string& text, Shown& shown) {
  GtkListStore* store = gtk_list_store_new(1, G_TYPE_STRING);
  GtkWidget* view = gtk_tree_view_new();
  GtkTreeView* tree = GTK_TREE_VIEW(view);
  gtk_tree_view_set_headers_visible(tree, FALSE);
  gtk_tree_view_set_enable_search(tree, FALSE);
  gtk_tree_selection_set_mode(gtk_tree_view_get_selection(tree), GTK_SELECTION_NONE);
  GtkCellRenderer* cell = gtk_cell_renderer_text_new();
  GtkTreeViewColumn* column = gtk_tree_view_column_new_with_attributes("", cell, "text", 0, nullptr);
  gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
  gtk_tree_view_append_column(tree, column);

  PangoLayout* layout = gtk_widget_create_pango_layout(view, nullptr);
  int widest = -1;
  int tallest = 0;
  std::string widestLine;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    gtk_list_store_insert_with_values(store, nullptr, -1, 0, line.c_str(), -1);
    pango_layout_set_text(layout, line.data(), static_cast<int>(line.size()));
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    tallest = std::max(tallest, height);
    if (width > widest) {
      widest = width;
      widestLine = line;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  g_object_unref(layout);
  // The widest line as the cell draws it, its padding included.
  g_object_set(cell, "text", widestLine.c_str(), nullptr);
  int minimumWidth = 0;
  int naturalWidth = 0;
  gtk_cell_renderer_get_preferred_width(cell, view, &minimumWidth, &naturalWidth);
  gint separator = 0;
  gtk_widget_style_get(view, "horizontal-separator", &separator, nullptr);
  gtk_tree_view_column_set_fixed_width(column, naturalWidth + separator);
  // Every row as high as the tallest line (a script that stands higher than the first row's),
  // so that none is cut.
  gint padding = 0;
  gtk_cell_renderer_get_padding(cell, nullptr, &padding);
  gtk_cell_renderer_set_fixed_size(cell, -1, tallest + 2 * padding);
  gtk_tree_view_set_fixed_height_mode(tree, TRUE);
  gtk_tree_view_set_model(tree, GTK_TREE_MODEL(store));
  g_object_unref(store);
  // Return on the list presses the default button, as it does everywhere else in the window.
  g_signal_connect(view, "row-activated", G_CALLBACK(ActivateDefault), widget);

  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  GtkScrolledWindow* scroll = GTK_SCROLLED_WINDOW(scrolled);
  gtk_scrolled_window_set_policy(scroll, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_overlay_scrolling(scroll, FALSE);
  gtk_scrolled_window_set_shadow_type(scroll, GTK_SHADOW_IN);
  gtk_scrolled_window_set_propagate_natural_width(scroll, TRUE);
  gtk_scrolled_window_set_propagate_natural_height(scroll, TRUE);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
  gtk_widget_show_all(scrolled);
  shown.list = view;
  shown.scroll = scrolled;
}

// The list takes what the work area leaves beside and below the rest of the window.
void FitListToScreen(GtkWidget* widget, const Shown& shown) {
  const GdkRectangle work = WorkArea(widget);
  if (work.width <= 0 || work.height <= 0) return;
  GtkScrolledWindow* scroll = GTK_SCROLLED_WINDOW(shown.scroll);
  GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(widget));
  // What the rest of the window takes, measured around a list one pixel wide, then high.
  gtk_scrolled_window_set_max_content_width(scroll, 1);
  int minimum = 0;
  int windowWidth = 0;
  int areaWidth = 0;
  gtk_widget_get_preferred_width(widget, &minimum, &windowWidth);
  gtk_widget_get_preferred_width(area, &minimum, &areaWidth);
  gtk_scrolled_window_set_max_content_width(scroll, std::max(work.width - (windowWidth - areaWidth), 1));
  gtk_scrolled_window_set_max_content_height(scroll, 1);
  const int room = std::max(work.height - (NaturalHeight(widget, work) - 1), 1);
  gtk_scrolled_window_set_max_content_height(scroll, room);
}

// Escape presses the cancel button; without one it closes the window, as GTK does.
gboolean OnKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  const Shown& shown = *static_cast<const Shown*>(data);
  if (event->keyval != GDK_KEY_Escape || !shown.cancelIndex) return FALSE;
  gtk_dialog_response(GTK_DIALOG(widget), static_cast<gint>(*shown.cancelIndex));
  return TRUE;
}

std::optional<size_t> Run(const char* title, GtkMessageType type, const char* message, const char* explanation,
                          bool explanationIsList, const std::vector<std::string>& labels,
                          std::optional<size_t> defaultIndex, std::optional<size_t> cancelIndex, bool signalEndsRun) {
  GtkWidget* widget =
      gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", Displayable(message).c_str());
  GtkDialog* dialog = GTK_DIALOG(widget);
  GtkWindow* window = GTK_WINDOW(widget);
  const bool listed = explanationIsList && explanation && *explanation;
  if (explanation && *explanation) {
    // A listed explanation takes the place of the text, and the message stays the heading above it.
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(widget), "%s",
                                             listed ? "" : Displayable(explanation).c_str());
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
  // Left to right as GTK's dialogs have them: the default at the right end, the cancel
  // button next to it, the rest further left.
  std::vector<size_t> order;
  for (size_t i = labels.size(); i-- > 0;) {
    if (defaultIndex != i) order.push_back(i);
  }
  if (defaultIndex && *defaultIndex < labels.size()) order.push_back(*defaultIndex);
  GtkWidget* defaultButton = nullptr;
  for (const size_t i : order) {
    GtkWidget* button = gtk_dialog_add_button(dialog, labels[i].c_str(), static_cast<gint>(i));
    if (defaultIndex == i) defaultButton = button;
  }
  GtkWidget* secondary = LayOutTexts(widget);
  if (listed) {
    if (secondary) gtk_widget_hide(secondary);
    AddList(widget, Displayable(explanation), shown);
    FitListToScreen(widget, shown);
  } else {
    FitToScreen(widget, secondary);
  }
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
  g_signal_connect_after(widget, "draw", G_CALLBACK(OnDrawn), &shown);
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

__attribute__((visibility("default"))) long kepla_windows_ask_2(const char* title, const char* iconWord,
                                                              const char* message, const char* explanation,
                                                              const char* const* labels, size_t labelCount,
                                                              int explanationIsList, long defaultIndex,
                                                              long cancelIndex, int signalEndsRun) {
  std::vector<std::string> valid;
  for (size_t i = 0; i < labelCount; ++i) valid.push_back(Dialogs::Displayable(labels[i]));
  auto index = [](long value) { return value >= 0 ? std::optional<size_t>(static_cast<size_t>(value)) : std::nullopt; };
  const std::optional<size_t> pressed =
      Dialogs::Run(title, Dialogs::MessageType(iconWord), message, explanation, explanationIsList != 0, valid,
                   index(defaultIndex), index(cancelIndex), signalEndsRun != 0);
  return pressed ? static_cast<long>(*pressed) : -1;
}

__attribute__((visibility("default"))) void kepla_windows_message_box_2(const char* text, int signalEndsRun) {
  Dialogs::Run("", GTK_MESSAGE_OTHER, text, "", false, {"OK"}, 0, std::nullopt, signalEndsRun != 0);
}

}  // extern "C"
