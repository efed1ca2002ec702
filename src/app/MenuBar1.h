// The program's menu bar: File with Quit, and the standard Edit menu.
#pragma once

#include <memory>

#include "platform/framework/Menu.h"

namespace MenuBar1 {

class MenuBar1 : public MenuBar {
 public:
  // Builds the File menu, then the Edit menu.
  MenuBar1();
  ~MenuBar1() override = default;

  void Untitled0();
  void Untitled1();
};

// The one instance, built on first use.
std::shared_ptr<MenuBar1> Instance();

}  // namespace MenuBar1
