// The look-up of system functions and native file references.
#include <gtest/gtest.h>

#include <string>

#include "platform/files/SystemFunction.h"

namespace {

// Lookup returns only entries registered under both the library and the function name, and throws
// for a wrong name or a wrong library. Register returns the entry it replaces, so the test puts
// the saved one back.
TEST(SystemFunction, LookupFindsRegisteredEntriesOnly) {
  EXPECT_NE(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"), nullptr);
  try {
    SystemFunction::Lookup("Carbon", "NoSuchFunction");
    FAIL() << "found a missing function";
  } catch (const FunctionNotFoundException& e) {
    EXPECT_EQ(e.Message, "The function NoSuchFunction is not in the library Carbon");
  }
  EXPECT_THROW(SystemFunction::Lookup("Cocoa", "FSMoveObjectToTrashSync"), FunctionNotFoundException);

  auto saved = SystemFunction::Register("Carbon", "FSMoveObjectToTrashSync", nullptr);
  EXPECT_THROW(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"), FunctionNotFoundException);
  // Restoring hands back the nullptr that was registered just before.
  EXPECT_EQ(SystemFunction::Register("Carbon", "FSMoveObjectToTrashSync", saved), nullptr);
  EXPECT_EQ(SystemFunction::Lookup("Carbon", "FSMoveObjectToTrashSync"), saved);
}

// A null item throws NilObjectException. For "/a b/c" the reference is its 6 bytes, space kept,
// plus a closing NUL, 7 in all.
TEST(SystemFunction, NativeReferenceIsTheNulTerminatedPath) {
  EXPECT_THROW(NativeFileReference(nullptr), NilObjectException);
  MemoryBlock ref = NativeFileReference(FolderItem::FromPath("/a b/c"));
  EXPECT_EQ(ref.StringValue().Bytes(), std::string("/a b/c\0", 7));
}

}  // namespace
