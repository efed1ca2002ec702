// The menu model and document-type records. Nothing draws them on a terminal.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class MenuItem;
using MenuItemPtr = std::shared_ptr<MenuItem>;

class MenuItem {
 public:
  virtual ~MenuItem() = default;

  std::string Name;
  // "&" marks the accelerator letter; "-" makes a separator.
  std::string Text;
  bool AutoEnable = false;
  // Not set (nullopt) differs from set to the empty text.
  std::optional<std::string> KeyboardShortcut;

  bool IsSeparator() const { return Text == "-"; }
  void Append(MenuItemPtr item) { items_.push_back(std::move(item)); }
  size_t Count() const { return items_.size(); }
  // None outside 0..Count()-1.
  MenuItemPtr Item(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }
  // The first direct entry with that name; none when there is no such entry.
  MenuItemPtr Child(const std::string& name) const;

 private:
  std::vector<MenuItemPtr> items_;
};

// The framework's own quit item: choosing it requests the quit.
class QuitMenuItem : public MenuItem {};

// The top-level menus are its entries.
class MenuBar : public MenuItem {};
using MenuBarPtr = std::shared_ptr<MenuBar>;

// A kind of item that can be opened on the program.
class FileType {
 public:
  std::string Name;
  std::string Extensions;
  std::string MacType;
  std::string MacCreator;
};
using FileTypePtr = std::shared_ptr<FileType>;
