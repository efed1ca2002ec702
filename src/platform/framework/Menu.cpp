// Menu look-up by name.
#include "platform/framework/Menu.h"

MenuItemPtr MenuItem::Child(const std::string& name) const {
  for (const auto& item : items_) {
    // Null entries that Append stored are skipped here instead of being dereferenced.
    if (item && item->Name == name) return item;
  }
  return nullptr;
}
