// The version-4 kit's engine: started once, with the cache size its databases use.
#include "platform/v4kit/Valentina.h"

#include <sqlite3.h>

#include <utility>

#include "platform/sql/SQLiteCore.h"

namespace Valentina {

namespace {

int64_t gCacheSize = 0;
bool gEngineAvailable = true;

}  // namespace

int32_t DebugLevel = 0;

void Init(int64_t cacheSize) {
  if (!gEngineAvailable || sqlitecore::Initialize() != SQLITE_OK || cacheSize <= 0) {
    gCacheSize = 0;
    return;
  }
  gCacheSize = cacheSize;
}

int64_t CacheSize() { return gCacheSize; }

bool SetEngineAvailable(bool available) {
  if (!available) gCacheSize = 0;
  return std::exchange(gEngineAvailable, available);
}

}  // namespace Valentina
