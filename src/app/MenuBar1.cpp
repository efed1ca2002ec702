// Menu items are built in a fixed order: create, name, automatic enabling, caption, shortcut, attach.
#include "app/MenuBar1.h"

#include <optional>
#include <string>

#include "platform/runtime/RuntimeException.h"

namespace MenuBar1 {

namespace {

// Held here so that Instance builds the bar only once and every later caller shares that same
// object.
std::shared_ptr<MenuBar1> gInstance;

// Kind lets the File menu's quit item be a QuitMenuItem while every other item is a plain
// MenuItem.
template <typename Kind = MenuItem>
MenuItemPtr MakeItem(const std::string& name, const std::string& caption,
                     const std::optional<std::string>& shortcut) {
  MenuItemPtr item = std::make_shared<Kind>();
  item->Name = name;
  item->AutoEnable = true;
  item->Text = caption;
  // An empty string is still a value and sets an empty shortcut; only std::nullopt leaves the
  // item's shortcut untouched.
  if (shortcut) item->KeyboardShortcut = shortcut;
  return item;
}

}  // namespace

MenuBar1::MenuBar1() {
  // File is appended before Edit, so it comes first in the bar.
  Untitled0();
  Untitled1();
}

void MenuBar1::Untitled0() {
  Append(MakeItem("FileMenu", "&File", ""));
  // The menu is looked up again by name after it is appended; if it is missing, this throws before
  // any item is added.
  MenuItemPtr file = Child("FileMenu");
  if (!file) throw NilObjectException();
  file->Append(MakeItem<QuitMenuItem>("FileQuit", "&Quit", "Cmd+Q"));
}

void MenuBar1::Untitled1() {
  Append(MakeItem("EditMenu", "&Edit", ""));
  MenuItemPtr edit = Child("EditMenu");
  if (!edit) throw NilObjectException();
  edit->Append(MakeItem("EditUndo", "&Undo", "Cmd+Z"));
  edit->Append(MakeItem("UntitledMenu1", "-", std::nullopt));
  edit->Append(MakeItem("EditCut", "Cu&t", "Cmd+X"));
  edit->Append(MakeItem("EditCopy", "&Copy", "Cmd+C"));
  edit->Append(MakeItem("EditPaste", "&Paste", "Cmd+V"));
  edit->Append(MakeItem("EditClear", "&Delete", ""));
  edit->Append(MakeItem("UntitledMenu0", "-", std::nullopt));
  edit->Append(MakeItem("EditSelectAll", "Select &All", "Cmd+A"));
}

std::shared_ptr<MenuBar1> Instance() {
  if (!gInstance) gInstance = std::make_shared<MenuBar1>();
  return gInstance;
}

}  // namespace MenuBar1
