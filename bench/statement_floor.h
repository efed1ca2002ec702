// The statement floor: the very statements an import sends to the store,
// captured with their bound values and replayed as prepared statements.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/sql/SQLStatement.h"

namespace statementfloor {

struct SideFile {
  std::string name;
  std::string bytes;
};

struct Capture {
  // In the order the store received them, transaction statements left out.
  std::vector<StatementWithValues> statements;
  // The files the import wrote beside the store file.
  std::vector<SideFile> sideFiles;
};

// Runs `run` and gives every statement it sent to the store file `store`, as
// the shape prepared and the values bound. Exits the process when a
// statement's values can't be told from its trace.
std::vector<StatementWithValues> CaptureStatements(const std::filesystem::path& store,
                                                   const std::function<void()>& run);

// Files of the folder that are not the store file or SQLite's own.
std::vector<SideFile> SideFiles(const std::filesystem::path& folder);

void Save(const Capture& capture, const std::filesystem::path& file);
Capture Load(const std::filesystem::path& file);

// Runs the statements on `folder`/master.db (made when missing), each shape
// prepared once, in one transaction, and writes the side files, durable
// before the commit as the store makes them. Exits the process on any failure.
void Replay(const Capture& capture, const std::filesystem::path& folder);

// Empty when the two store folders hold the same rows, schema and side files;
// otherwise the first difference.
std::string CompareStores(const std::filesystem::path& folder, const std::filesystem::path& expected);

}  // namespace statementfloor
