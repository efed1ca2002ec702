// The alert catalogue's definitions and how an alert fills the standard alert's block.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/dialogs/Console.h"
#include "platform/dialogs/StandardAlert.h"
#include "platform/runtime/RuntimeException.h"
#include "support/Guards.h"
#include "support/ScriptedConsole.h"
#include "ui/AlertDisplayer.h"
#include "ui/Alerts.h"
#include "ui/Support.h"

namespace {

// One catalogue alert's expected texts and button settings, together with the Alerts getter that
// returns it.
struct Definition {
  const char* name;
  // A pointer to a const member function that returns the alert; it is called on
  // Alerts::Instance().
  const AlertPtr& (Alerts::*get)() const;
  int32_t type;
  std::string errorText;
  std::string explanation;
  std::string defaultCaption;
  bool hasCancel;
  std::string cancelCaption;
  int32_t cancelID;
};

// Rows print as their names, not as raw bytes.
void PrintTo(const Definition& row, std::ostream* os) { *os << row.name; }

class AlertDefinitions : public ::testing::TestWithParam<Definition> {};

// Besides each row's own values, checks the settings every catalogue alert shares: default button
// 1, movable, no other or help button, no other caption and window position 0.
TEST_P(AlertDefinitions, HoldExactlyTheirTexts) {
  const Definition& d = GetParam();
  const AlertPtr& alert = (Alerts::Instance().*d.get)();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->AlertType, d.type);
  EXPECT_EQ(alert->ErrorText.Bytes(), d.errorText);
  EXPECT_EQ(alert->ExplanationText.Bytes(), d.explanation);
  EXPECT_EQ(alert->DefaultButtonText.Bytes(), d.defaultCaption);
  EXPECT_EQ(alert->DefaultButtonID, 1);
  EXPECT_EQ(alert->HasCancelButton, d.hasCancel);
  EXPECT_EQ(alert->CancelButtonText.Bytes(), d.cancelCaption);
  EXPECT_EQ(alert->CancelButtonID, d.cancelID);
  EXPECT_TRUE(alert->IsMovable);
  EXPECT_FALSE(alert->HasOtherButton);
  EXPECT_FALSE(alert->HasHelpButton);
  EXPECT_TRUE(alert->OtherButtonText.IsEmpty());
  EXPECT_EQ(alert->WindowPosition, 0);
}

// Texts are compared byte for byte, so the "\r\r" in SystemVersionTooOld's message must match
// exactly. Only the rows with a cancel button have cancel ID 2; the others have 0.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, AlertDefinitions,
    ::testing::Values(
        Definition{"MultipleInstancesOpen", &Alerts::MultipleInstancesOpenAlert, 0,
                   "It appears as though you already have another copy of Kepla open.",
                   "Only one copy of Kepla may be open at a time.", "Quit Other Copy", true, "Quit This Copy", 2},
        Definition{"NewerVersionHasBeenUsed", &Alerts::NewerVersionHasBeenUsedAlert, 2,
                   "It appears as though this is an older version of Kepla than you have previously used. Do you "
                   "want to continue opening this older version?",
                   "If you continue, you may experience problems.", "Quit", true, "Continue", 2},
        Definition{"CantOpenDatabase", &Alerts::CantOpenDatabaseAlert, 0, "Kepla couldn't open the clips database.",
                   "Please make sure another copy of Kepla isn't already open.", "Quit", false, "", 0},
        Definition{"ClippingSetsFileBackup", &Alerts::ClippingSetsFileBackupAlert, 1,
                   "Your existing clips have been updated for use with this version of Kepla.",
                   "A backup copy of the older clips named \"Kepla Clippings (backup)\" was put in the Trash.", "",
                   false, "", 0},
        Definition{"SystemVersionTooOld", &Alerts::SystemVersionTooOldAlert, 0,
                   "Kepla requires Mac OS X v10.5 or later.\r\rPlease contact us at support@tumblewick.example if "
                   "you need Kepla for an older OS X version.",
                   "", "Quit", false, "", 0}),
    [](const ::testing::TestParamInfo<Definition>& row) { return std::string(row.param.name); });

// Instance returns the same object on each call, and a getter returns the same pointer each time,
// so the alerts are built once and shared.
TEST(AlertCatalogue, IsBuiltOnceWithItsLabelAndSettings) {
  Alerts& first = Alerts::Instance();
  Alerts& second = Alerts::Instance();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(first.CantOpenDatabaseAlert(), second.CantOpenDatabaseAlert());
  EXPECT_EQ(first.Title(), "Alerts");
  EXPECT_EQ(first.Width(), 300);
  EXPECT_EQ(first.Height(), 300);
  EXPECT_FALSE(first.Visible());
  const LabelPtr& label = first.MiscellaneousLabel();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Text, String("Miscellaneous:"));
  EXPECT_EQ(label->Left, 20);
  EXPECT_EQ(label->Top, 14);
  EXPECT_EQ(label->Width, 160);
  EXPECT_EQ(label->Height, 20);
  EXPECT_EQ(label->TextFont, "System");
  EXPECT_EQ(label->TextSize, 12);
  EXPECT_TRUE(label->Visible);
  EXPECT_TRUE(label->Enabled);
  // The support address is checked only for holding an '@'.
  EXPECT_NE(std::string(kSupportEmailAddress).find('@'), std::string::npos);
}

// What the standard alert was given, copied while the blocks are alive.
struct Shown {
  // -1 lets a test tell that the hook never ran.
  int16_t type = -1;
  std::string error, explanation;
  // Copied by value. Its caption pointers point into the displayer's blocks, which may be gone
  // after the call, so the captions are copied into strings while the hook runs.
  AlertStdAlertParamRec param;
  std::string defaultCaption, cancelCaption;
};

// Reads a length-prefixed caption: the first byte is the length, so {4,'Q','u','i','t'} gives
// "Quit". A null field gives "<null>", and the kAlertDefaultCaption marker gives "<default>".
std::string Caption(const unsigned char* field) {
  if (!field) return "<null>";
  if (field == kAlertDefaultCaption) return "<default>";
  return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
}

class AlertDisplay : public ::testing::Test {
 protected:
  // Installs the standard-alert hook before each test. The lambda captures this, so a press or
  // result that a test sets before showing an alert takes effect.
  void SetUp() override {
    alert_.emplace([this](int16_t type, const unsigned char* error, const unsigned char* explanation,
                                           const AlertStdAlertParamRec* param, int16_t* hit) -> OSErr {
      shown.type = type;
      shown.error = Caption(error);
      shown.explanation = Caption(explanation);
      shown.param = *param;
      shown.defaultCaption = Caption(param->defaultText);
      shown.cancelCaption = Caption(param->cancelText);
      *hit = press;
      return result;
    });
  }
  // Drops the hook before the fixture's members go, since the lambda refers to them.
  void TearDown() override { alert_.reset(); }

  Shown shown;
  // The button number the hook reports as pressed; 1 is the default button.
  int16_t press = 1;
  // A nonzero value makes the hook report a failed alert.
  OSErr result = noErr;
  std::optional<testsupport::ScopedStandardAlert> alert_;
};

// itemHit is 1 because the hook reports press. The second call uses the overload without itemHit
// and must not throw either.
TEST_F(AlertDisplay, CantOpenDatabaseIsAStopAlertWithOneQuitButton) {
  int32_t itemHit = 0;
  AlertDisplayer::DisplayAlert(Alerts::Instance().CantOpenDatabaseAlert(), itemHit);
  EXPECT_EQ(itemHit, 1);
  EXPECT_EQ(shown.type, kAlertStopAlert);
  EXPECT_EQ(shown.error, "Kepla couldn't open the clips database.");
  EXPECT_EQ(shown.explanation, "Please make sure another copy of Kepla isn't already open.");
  EXPECT_EQ(shown.defaultCaption, "Quit");
  EXPECT_EQ(shown.cancelCaption, "<null>");
  EXPECT_EQ(shown.param.otherText, nullptr);
  EXPECT_EQ(shown.param.filterProc, nullptr);
  EXPECT_EQ(shown.param.movable, 1);
  EXPECT_EQ(shown.param.helpButton, 0);
  EXPECT_EQ(shown.param.defaultButton, 1);
  EXPECT_EQ(shown.param.cancelButton, 0);
  EXPECT_EQ(shown.param.position, 0);
  EXPECT_NO_THROW(AlertDisplayer::DisplayAlert(Alerts::Instance().CantOpenDatabaseAlert()));
}

// An empty default caption gives the default marker. Cancel text is ignored while HasCancelButton
// is false, which gives a null field. A cancel button with no caption gives the default marker.
TEST_F(AlertDisplay, CaptionFieldsFollowTheButtonFlags) {
  const struct {
    const char* name;
    std::string defaultText;
    bool hasCancel;
    std::string cancelText;
    const char* defaultField;
    const char* cancelField;
  } cases[] = {
      {"empty default caption", "", false, "", "<default>", "<null>"},
      {"cancel text without a cancel button", "OK", false, "Cancel it", "OK", "<null>"},
      {"cancel button with no caption", "OK", true, "", "OK", "<default>"},
      {"both captions", "Quit Other Copy", true, "Quit This Copy", "Quit Other Copy", "Quit This Copy"},
  };
  for (const auto& c : cases) {
    auto alert = std::make_shared<Alert>();
    alert->DefaultButtonText = c.defaultText;
    alert->HasCancelButton = c.hasCancel;
    alert->CancelButtonText = c.cancelText;
    AlertDisplayer::DisplayAlert(alert);
    EXPECT_EQ(shown.defaultCaption, c.defaultField) << c.name;
    EXPECT_EQ(shown.cancelCaption, c.cancelField) << c.name;
  }
}

// With the hook returning -50 the displayer throws RuntimeException, and itemHit keeps its 7
// because no button number was reported. A null alert throws NilObjectException.
TEST_F(AlertDisplay, FailuresLeaveTheButtonNumberAlone) {
  result = -50;
  int32_t itemHit = 7;
  EXPECT_THROW(AlertDisplayer::DisplayAlert(Alerts::Instance().CantOpenDatabaseAlert(), itemHit), RuntimeException);
  EXPECT_EQ(itemHit, 7);
  EXPECT_THROW(AlertDisplayer::DisplayAlert(nullptr, itemHit), NilObjectException);
}

// The buffer starts with three bytes and comes back 256 long. "Quit Other Copy" has 15 bytes, so
// byte 0 is 15 and bytes 1 to 15 hold the text. 300 bytes are cut to 255, and an empty text gives
// length 0.
TEST(SetPascalString, MakesA256ByteLengthPrefixedBlock) {
  std::vector<unsigned char> buffer{1, 2, 3};
  AlertDisplayer::SetPascalString("Quit Other Copy", buffer);
  ASSERT_EQ(buffer.size(), 256u);
  EXPECT_EQ(buffer[0], 15);
  EXPECT_EQ(std::string(buffer.begin() + 1, buffer.begin() + 16), "Quit Other Copy");
  AlertDisplayer::SetPascalString(String(std::string(300, 'x')), buffer);
  EXPECT_EQ(buffer[0], 255) << "longer texts are cut at 255 bytes";
  AlertDisplayer::SetPascalString("", buffer);
  EXPECT_EQ(buffer[0], 0);
}

// An empty line takes the default button, 1; "2" gives 2. With "x" and "5" before a final "1" the
// result is 1. With no answers ReadLine returns false and the result is 0.
TEST(AlertOnTheTerminal, ShowsTextsAndButtonsAndReportsThePressedOne) {
  const struct {
    std::vector<std::string> answers;
    int32_t expected;
  } cases[] = {{{""}, 1}, {{"2"}, 2}, {{"x", "5", "1"}, 1}, {{}, 0}};
  for (const auto& c : cases) {
    ScriptedConsole console(c.answers);
    int32_t itemHit = -1;
    {
      // The guard routes the displayer to the scripted console and is dropped before the output is
      // checked.
      testsupport::ScopedConsole guard(&console);
      AlertDisplayer::DisplayAlert(Alerts::Instance().MultipleInstancesOpenAlert(), itemHit);
    }
    EXPECT_EQ(itemHit, c.expected);
    // rfind at position 0 only checks that the output starts with the alert, so prompts repeated
    // after unaccepted answers do not change the result.
    EXPECT_EQ(console.output.rfind("\n[Stop] It appears as though you already have another copy of Kepla open.\n"
                                   "\nOnly one copy of Kepla may be open at a time.\n\n"
                                   "  1) Quit Other Copy\n"
                                   "  2) Quit This Copy\n"
                                   "Your choice (1-2, Return = Quit Other Copy): ",
                                   0),
              0u)
        << console.output;
  }
}

}  // namespace
