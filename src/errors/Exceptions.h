// Exception reporting: the system log, crash logs and the crash dialog.
#pragma once

#include <string>
#include <vector>

// Reporters and raisers of the program's exception go together; one include serves both.
#include "exception/KeplaException.h"
#include "platform/runtime/RuntimeException.h"

namespace Exceptions {

// The fixed text below the explanation of the crash dialog; its line breaks
// are single carriage returns and it has none at its end.
extern const char* const kCrashDialogText;

// Reports an exception that nothing handled: system log, crash log, then the
// crash dialog ("&Quit" requests the quit, "&Ignore" goes on). After the user
// chose to quit, later calls report nothing. Always returns true; the quit
// request's EndException and exceptions outside the runtime kind pass on.
bool HandleUnhandledException(RuntimeException& error);

// Fills the report texts, writes the system-log line (level 1003) and the crash log.
void prepareMsgsAndLog(const RuntimeException& error, bool unhandled, std::string& message,
                       std::string& explanation);

// A short account of the exception: its kind, and its message in parentheses
// when it has one; "<null>" for none.
std::string Description(const RuntimeException* error);

// Writes the crash log "Crashes/Crashlog Kepla Migrator (<date time>).log" in
// the support folder; a second report in the same second is appended to the
// same file. The report's lines are written as given (the caller shows what it
// quotes visibly); each stack entry is written as one visible line. Failures end
// in the debug line "Failed to write crash report.".
void writeErrorToFile(const std::string& report, const std::vector<std::string>& stack);

namespace testing {
// Forgets an earlier "&Quit" so a test can report again.
void ResetQuitting();
}  // namespace testing

}  // namespace Exceptions
