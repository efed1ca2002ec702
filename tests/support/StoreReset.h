// Closes whatever a test left open in the store module and forgets its state.
#pragma once

#include "store/ClippingDBManagerTPX.h"

namespace storetest {

inline void ResetStore() {
  namespace DB = ClippingDBManagerTPX;
  if (DB::PrimaryDatabase) DB::PrimaryDatabase->Close();
  DB::PrimaryDatabase.reset();
  DB::TransactionLevel = 0;
  DB::gWantsVacuum = false;
}

}  // namespace storetest
