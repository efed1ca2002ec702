// A fixed alert as data: its kind, two texts, and which buttons it has.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/text/Text.h"

class Alert {
 public:
  int32_t AlertType = 0;  // 0 stop, 1 note, 2 caution
  String ErrorText;
  String ExplanationText;
  bool IsMovable = false;
  bool HasCancelButton = false;
  bool HasOtherButton = false;
  bool HasHelpButton = false;
  String DefaultButtonText;  // empty: the system's default caption
  String CancelButtonText;   // ignored without a cancel button
  String OtherButtonText;    // ignored without an other button
  int32_t DefaultButtonID = 0;  // 1 default/OK, 2 cancel, 3 other
  int32_t CancelButtonID = 0;   // 0 for none
  int32_t WindowPosition = 0;
};
using AlertPtr = std::shared_ptr<Alert>;
