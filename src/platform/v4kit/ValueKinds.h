// Which stored values each kind of field takes: shared by the format check,
// which refuses a file holding another, and the field objects.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sql/SQLStatement.h"
#include "platform/sql/SQLiteCore.h"
#include "platform/v4kit/V4Schema.h"

namespace Valentina {

// Empty when the cell holds a value of the kind; otherwise what is wrong with it.
std::string KindError(v4schema::Kind kind, const SQLValue& cell);

// A date-time field's text: "YYYY-MM-DD HH:MM:SS", an optional fraction of a second.
std::optional<sqlitecore::DateTime> ParseDateTime(std::string_view text);

}  // namespace Valentina
