// The menu bar's menus and items, and the two document types.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/FileTypes1.h"
#include "app/MenuBar1.h"

namespace {

// A missing shortcut (std::nullopt, used for separators) and an empty one ("" for the top menus)
// are told apart, because optional equality compares them as different.
struct Expected {
  const char* name;
  const char* caption;
  std::optional<std::string> shortcut;
};

// ASSERT here returns only from this helper. The count is checked first so that Item(i) in the
// loop stays in range. Every item, separators included, must have AutoEnable set.
void ExpectItems(const MenuItemPtr& menu, const std::vector<Expected>& items) {
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->Count(), items.size()) << menu->Name;
  for (size_t i = 0; i < items.size(); ++i) {
    const MenuItemPtr item = menu->Item(i);
    EXPECT_EQ(item->Name, items[i].name) << i;
    EXPECT_EQ(item->Text, items[i].caption) << items[i].name;
    EXPECT_EQ(item->KeyboardShortcut, items[i].shortcut) << items[i].name;
    EXPECT_TRUE(item->AutoEnable) << items[i].name;
  }
}

TEST(MenuBar1, FileAndEditMenusInOrder) {
  auto bar = MenuBar1::Instance();
  ExpectItems(bar, {{"FileMenu", "&File", ""}, {"EditMenu", "&Edit", ""}});
  ExpectItems(bar->Child("FileMenu"), {{"FileQuit", "&Quit", "Cmd+Q"}});
  // The Quit item must have the concrete QuitMenuItem type, checked through dynamic_cast on the
  // raw pointer.
  EXPECT_NE(dynamic_cast<QuitMenuItem*>(bar->Child("FileMenu")->Item(0).get()), nullptr);
  // The separators are named UntitledMenu1 before UntitledMenu0 in menu order. Each has the
  // caption "-" and no shortcut at all.
  ExpectItems(bar->Child("EditMenu"), {{"EditUndo", "&Undo", "Cmd+Z"},
                                       {"UntitledMenu1", "-", std::nullopt},
                                       {"EditCut", "Cu&t", "Cmd+X"},
                                       {"EditCopy", "&Copy", "Cmd+C"},
                                       {"EditPaste", "&Paste", "Cmd+V"},
                                       {"EditClear", "&Delete", ""},
                                       {"UntitledMenu0", "-", std::nullopt},
                                       {"EditSelectAll", "Select &All", "Cmd+A"}});
  EXPECT_TRUE(bar->Child("EditMenu")->Item(1)->IsSeparator());
  // Only the Quit item has the QuitMenuItem type: Undo, though a plain item in the same position
  // of its menu, must not.
  EXPECT_EQ(dynamic_cast<QuitMenuItem*>(bar->Child("EditMenu")->Item(0).get()), nullptr);
  // A second call to Instance returns the same menu bar object.
  EXPECT_EQ(MenuBar1::Instance(), bar);
}

TEST(FileTypes1, AnyFileAndFolders) {
  // The two type pointers are null until Initialize has run, hence the ASSERTs before they are
  // dereferenced.
  FileTypes1::Initialize();
  ASSERT_NE(FileTypes1::pAny, nullptr);
  ASSERT_NE(FileTypes1::pSpecialFolder, nullptr);
  // Each expected FileType is built positionally and compared field by field as Name, Extensions,
  // MacType, MacCreator.
  const std::pair<FileTypePtr, FileType> cases[] = {
      {FileTypes1::pAny, {"special/any", "", "????", "????"}},
      {FileTypes1::pSpecialFolder, {"special/folder", "", "fold", "MACS"}},
  };
  for (const auto& [actual, expected] : cases) {
    EXPECT_EQ(actual->Name, expected.Name);
    EXPECT_EQ(actual->Extensions, expected.Extensions) << expected.Name;
    EXPECT_EQ(actual->MacType, expected.MacType) << expected.Name;
    EXPECT_EQ(actual->MacCreator, expected.MacCreator) << expected.Name;
  }
}

}  // namespace
