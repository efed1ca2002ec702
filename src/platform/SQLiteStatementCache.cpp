// Statement shapes and the cache of their prepared statements.
#include "platform/SQLiteStatementCache.h"

#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace {

bool IsIdentifierChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || (c & 0x80);
}

bool KeywordIs(const std::string& word, const char* keyword) { return strcasecmp(word.c_str(), keyword) == 0; }

}  // namespace

namespace sqlite_detail {

bool SplitLiterals(const std::string& sql, std::string& shape, std::vector<Literal>& literals) {
  shape.clear();
  literals.clear();
  // SQLite refuses a NUL inside a statement's text; a bound value would not.
  if (sql.find('\0') != std::string::npos) return false;
  size_t i = 0;
  const size_t n = sql.size();
  std::string word;
  bool first = true;
  bool lifting = false;
  while (i < n) {
    const char c = sql[i];
    if (c == '\'') {
      std::string value;
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= n) return false;
        if (sql[j] == '\'') {
          if (j + 1 < n && sql[j + 1] == '\'') {
            value += '\'';
            ++j;
            continue;
          }
          break;
        }
        value += sql[j];
      }
      if (lifting) {
        shape += '?';
        literals.push_back({true, std::move(value), 0});
      } else {
        shape.append(sql, i, j + 1 - i);
      }
      i = j + 1;
    } else if (c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      const size_t j = sql.find(close, i + 1);
      if (j == std::string::npos) return false;
      shape.append(sql, i, j + 1 - i);
      i = j + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t j = i;
      while (j < n && std::isdigit(static_cast<unsigned char>(sql[j]))) ++j;
      const bool plainInteger = j == n || !(IsIdentifierChar(sql[j]) || sql[j] == '.');
      errno = 0;
      const long long value = std::strtoll(sql.c_str() + i, nullptr, 10);
      if (lifting && plainInteger && errno == 0) {
        shape += '?';
        literals.push_back({false, std::string(), value});
        i = j;
      } else {
        while (j < n && (IsIdentifierChar(sql[j]) || sql[j] == '.')) ++j;
        shape.append(sql, i, j - i);
        i = j;
      }
    } else if (IsIdentifierChar(c)) {
      size_t j = i;
      while (j < n && IsIdentifierChar(sql[j])) ++j;
      word.assign(sql, i, j - i);
      if ((word == "x" || word == "X") && j < n && sql[j] == '\'') return false;
      if (first) {
        if (!KeywordIs(word, "SELECT") && !KeywordIs(word, "INSERT") && !KeywordIs(word, "UPDATE") &&
            !KeywordIs(word, "DELETE")) {
          return false;
        }
        first = false;
      } else if (KeywordIs(word, "WHERE") || KeywordIs(word, "SET") || KeywordIs(word, "VALUES")) {
        lifting = true;
      } else if (KeywordIs(word, "ORDER") || KeywordIs(word, "GROUP") || KeywordIs(word, "LIMIT") ||
                 KeywordIs(word, "HAVING") || KeywordIs(word, "UNION") || KeywordIs(word, "EXCEPT") ||
                 KeywordIs(word, "INTERSECT") || KeywordIs(word, "WINDOW") || KeywordIs(word, "SELECT")) {
        lifting = false;
      }
      shape += word;
      i = j;
    } else if (c == ';' || c == '?' || c == ':' || c == '@' || (c == '-' && i + 1 < n && sql[i + 1] == '-') ||
               (c == '/' && i + 1 < n && sql[i + 1] == '*')) {
      return false;
    } else {
      shape += c;
      ++i;
    }
  }
  return !first;
}

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

}  // namespace sqlite_detail

sqlite3_stmt* SQLiteStatementCache::Get(sqlite3* db, const std::string& sql) {
  if (!sqlite_detail::SplitLiterals(sql, shape_, literals_)) return nullptr;
  auto found = statements_.find(shape_);
  if (found == statements_.end()) {
    if (statements_.size() >= kCapacity) statements_.clear();
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db, shape_.c_str(), static_cast<int>(shape_.size()),
                                      SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (rc != SQLITE_OK || !raw) {
      sqlite3_finalize(raw);
      return nullptr;
    }
    found = statements_.emplace(shape_, decltype(statements_)::mapped_type(raw)).first;
  }
  sqlite3_stmt* statement = found->second.get();
  if (sqlite3_bind_parameter_count(statement) != static_cast<int>(literals_.size())) return nullptr;
  for (size_t k = 0; k < literals_.size(); ++k) {
    const int index = static_cast<int>(k) + 1;
    const sqlite_detail::Literal& literal = literals_[k];
    const int rc = literal.isText ? sqlite3_bind_text(statement, index, literal.text.data(),
                                                      static_cast<int>(literal.text.size()), SQLITE_TRANSIENT)
                                  : sqlite3_bind_int64(statement, index, literal.integer);
    if (rc != SQLITE_OK) {
      sqlite3_clear_bindings(statement);
      return nullptr;
    }
  }
  return statement;
}

SQLiteStatementUse::~SQLiteStatementUse() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
}

SQLiteStatement::SQLiteStatement(sqlite3* db, const std::string& sql, SQLiteStatementCache* cache) {
  statement_ = cache ? cache->Get(db, sql) : nullptr;
  shared_ = statement_ != nullptr;
  if (!shared_) {
    prepareCode_ = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement_, nullptr);
  }
}

SQLiteStatement::~SQLiteStatement() {
  if (!statement_) return;
  if (shared_) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  } else {
    sqlite3_finalize(statement_);
  }
}
