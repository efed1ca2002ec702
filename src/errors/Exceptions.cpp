// Reporting exceptions: system log, crash log, crash dialog.
#include "errors/Exceptions.h"

#include <typeinfo>

#include "platform/dialogs/MessageDialog.h"
#include "platform/files/FolderItem.h"
#include "platform/files/RegularFile.h"
#include "platform/framework/AppFramework.h"
#include "platform/log/Log.h"
#include "platform/runtime/QuitRequest.h"
#include "platform/stack/StackTrace.h"
#include "platform/text/Date.h"
#include "platform/text/Strings.h"
#include "platform/text/Text.h"
#include "store/ClippingDBManagerTPX.h"

namespace Exceptions {

const char* const kCrashDialogText =
    "A text file with the crash details has been created. You may send the file to the developer of this "
    "program next time you launch Kepla.\r"
    "\r"
    "You have the following choices now:\r"
    "\r"
    "\xE2\x80\xA2 Ignore \xE2\x80\x94 ignore this error and continue using Kepla\r"
    "\xE2\x80\xA2 Quit \xE2\x80\x94 quit Kepla.";

namespace {

// Set once the user chose "&Quit" in the crash dialog; never cleared.
bool mIsQuitting = false;

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement that contains from is never
  // matched again; each ":" becomes "-" in a single pass.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The lines set on the exception, else its captured frames named now.
std::vector<std::string> StackLines(const RuntimeException& error) {
  // Text lines already set on the exception take precedence; otherwise its raw frames are turned
  // into names at this point.
  return error.Stack.empty() ? SymbolizeFrames(error.Frames) : error.Stack;
}

template <typename Kind>
bool Is(const RuntimeException& error) {
  // dynamic_cast also matches subclasses, so the first test in KindText that fits decides the
  // label.
  return dynamic_cast<const Kind*>(&error) != nullptr;
}

std::string KindText(const RuntimeException& error) {
  if (Is<IllegalCastException>(error)) return "Illegal Cast";
  if (Is<KeyNotFoundException>(error)) return "Key Not Found";
  if (Is<NilObjectException>(error)) return "Nil Object";
  if (Is<OutOfBoundsException>(error)) return "Out Of Bounds";
  if (Is<OutOfMemoryException>(error)) return "Out Of Memory";
  if (Is<StackOverflowException>(error)) return "Stack Overflow";
  if (Is<TypeMismatchException>(error)) return "Type Mismatch";
  if (Is<UnsupportedFormatException>(error)) return "Unsupported Format";
  if (Is<InvalidParentException>(error)) return "Invalid Parent";
  if (Is<EndException>(error)) return "End (quit)";
  // An unlisted kind is named by its class: "FooException" becomes "Foo", and a name that is
  // exactly "Exception" is stripped to nothing and falls back to "Unknown exc type".
  std::string name = FullClassName(error);
  static const std::string kSuffix = "Exception";
  if (name.ends_with(kSuffix)) {
    name.erase(name.size() - kSuffix.size());
  }
  return name.empty() ? "Unknown exc type" : name;
}

}  // namespace

std::string Description(const RuntimeException* error) {
  if (!error) return "<null>";
  std::string text = KindText(*error);
  if (!error->Message.empty()) text += " (" + error->Message + ")";
  return text;
}

void writeErrorToFile(const std::string& report, const std::vector<std::string>& stack) {
  const std::string eol = kEndOfLine;
  std::vector<std::string> lines;
  // The header lines are best effort: if one call throws, the lines already pushed are kept and
  // the log is still written.
  try {
    lines.push_back("App Version: " + FrameworkApplication::ShortVersion() + " (" +
                    std::to_string(FrameworkApplication::NonReleaseVersion()) + ")");
    lines.push_back("App Build: " + FrameworkApplication::BuildDateTime());
    lines.push_back("Date/Time: " + Date().SQLDateTime());
  } catch (...) {
    // Keep what was collected.
  }

  try {
    FolderItemPtr support = ClippingDBManagerTPX::KeplaSupportFolder();
    if (!support) throw NilObjectException();
    FolderItemPtr crashes = support->Child("Crashes");
    if (!crashes) throw NilObjectException();
    if (!crashes->Exists()) crashes->CreateAsFolder();
    // Whether CreateAsFolder worked is judged by this second Exists check, not by its own result.
    if (crashes->Exists()) {
      // Colons are replaced so the name holds none; two reports in the same second get the same
      // name and therefore share a file.
      const std::string name = "Crashlog Kepla Migrator (" + ReplaceAll(Date().SQLDateTime(), ":", "-") + ").log";
      // The name itself, never where a link planted there leads.
      FolderItemPtr file = crashes->TrueChild(name);
      if (!file) throw NilObjectException();
      // Every frame one line, however its name came about.
      std::vector<std::string> frames;
      frames.reserve(stack.size());
      for (const std::string& frame : stack) frames.push_back(VisibleText(frame, LineBreaks::kEscaped));
      // The layout is the report, a blank line, the version, build and date lines, a blank line,
      // "Stack trace:", then one frame per line.
      AppendToRegularFile(file->Path(), report + eol + eol + Strings::Join(lines, eol) + eol + eol + "Stack trace:" +
                                            eol + Strings::Join(frames, eol) + eol);
      System::DebugLog("Wrote crash report to: " + file->NativePath());
      // Returns at once, so the failure line below is logged only when the folder could not be
      // made or something threw.
      return;
    }
  } catch (...) {
    // Any failure, the support folder's own quit request included, ends here.
  }
  System::DebugLog("Failed to write crash report.");
}

void prepareMsgsAndLog(const RuntimeException& error, bool unhandled, std::string& message,
                       std::string& explanation) {
  // The stack is named once and used for both the system log and the crash log, so both show the
  // same frames.
  const std::vector<std::string> stack = StackLines(error);
  message = "Internal Error (exception)";
  explanation = Description(&error);
  if (unhandled) message = "Unhandled " + message;
  // Everything goes on one log line, with the frames joined by "; " after the message and the
  // explanation.
  System::Log(System::LogLevelError, message + ". " + explanation + ". " + Strings::Join(stack, "; "));
  // The explanation may quote a path or a value from a file: each text one visible line.
  writeErrorToFile(VisibleText(message, LineBreaks::kEscaped) + kEndOfLine +
                       VisibleText(explanation, LineBreaks::kEscaped),
                   stack);
}

bool HandleUnhandledException(RuntimeException& error) {
  // After the user has chosen Quit, any further report returns here with no log line, no crash
  // file and no dialog.
  if (mIsQuitting) return true;
  std::string message;
  std::string explanation;
  prepareMsgsAndLog(error, true, message, explanation);
  try {
    MessageDialog dialog;
    dialog.Message = message;
    // Only the fixed text's breaks are line breaks; a break quoted in the explanation is shown.
    dialog.Explanation = VisibleText(explanation, LineBreaks::kEscaped) + kEndOfLine + kEndOfLine + kCrashDialogText;
    dialog.ActionButton.Caption = "&Quit";
    dialog.CancelButton.Caption = "&Ignore";
    dialog.CancelButton.Visible = true;
    // ShowModal returns the button that was pressed; only the action button, captioned "&Quit",
    // leads to the quit.
    if (dialog.ShowModal() == &dialog.ActionButton) {
      mIsQuitting = true;
      HandleQuit();
    }
  } catch (const EndException&) {
    throw;
  } catch (const RuntimeException& again) {
    // A failure while the dialog is being shown is only logged; the function still returns true.
    System::Log(System::LogLevelError, "Exc again!. " + Strings::Join(StackLines(again), "; "));
  }
  return true;
}

namespace testing {
// Tests call this to clear the flag that an earlier "&Quit" set.
void ResetQuitting() { mIsQuitting = false; }
}  // namespace testing

}  // namespace Exceptions
