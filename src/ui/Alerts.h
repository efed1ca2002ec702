// The catalogue of the program's fixed alerts, built once on first use.
#pragma once

#include <memory>
#include <string>

#include "platform/text/Text.h"
#include "ui/Alert.h"

// A text label of the catalogue; nothing shows or reads it.
struct Label {
  String Text;
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  std::string TextFont;
  int32_t TextUnit = 0;  // 0: the default unit
  double TextSize = 0;
  bool Visible = false;
  bool Enabled = false;
};
using LabelPtr = std::shared_ptr<Label>;

class Alerts {
 public:
  // The one catalogue; the first call builds it with all its members.
  static Alerts& Instance();

  const AlertPtr& MultipleInstancesOpenAlert() const { return multipleInstancesOpenAlert_; }
  const AlertPtr& NewerVersionHasBeenUsedAlert() const { return newerVersionHasBeenUsedAlert_; }
  const AlertPtr& CantOpenDatabaseAlert() const { return cantOpenDatabaseAlert_; }
  const AlertPtr& ClippingSetsFileBackupAlert() const { return clippingSetsFileBackupAlert_; }
  const AlertPtr& SystemVersionTooOldAlert() const { return systemVersionTooOldAlert_; }
  const LabelPtr& MiscellaneousLabel() const { return miscellaneousLabel_; }

  // The catalogue's own settings; it is never shown.
  const std::string& Title() const { return title_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  bool Visible() const { return visible_; }

  Alerts(const Alerts&) = delete;
  Alerts& operator=(const Alerts&) = delete;

 private:
  Alerts();
  void Layout();
  void CreateControls();

  std::string title_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool visible_ = false;
  AlertPtr multipleInstancesOpenAlert_;
  AlertPtr newerVersionHasBeenUsedAlert_;
  AlertPtr cantOpenDatabaseAlert_;
  AlertPtr clippingSetsFileBackupAlert_;
  AlertPtr systemVersionTooOldAlert_;
  LabelPtr miscellaneousLabel_;
};
