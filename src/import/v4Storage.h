// Reads the clipping sets of a converted version-4 database, one whole set at
// a time, into the clipping model.
#pragma once

#include <cstdint>

#include "model/Clipping.h"
#include "model/ClippingSet.h"
#include "platform/files/FolderItem.h"
#include "platform/runtime/List.h"
#include "platform/text/Date.h"
#include "platform/v4kit/Valentina.h"

namespace v4Storage {

// The open converted database, or none.
extern VDatabasePtr clippingsDatabase;

// Starts the engine. When it does not start, shows "Valentina was not
// initialized!" and requests the quit.
void Initialize();
// Opens the file as the module's database. True when the module holds a
// database afterwards; false for a missing file or one the kit cannot open
// (runtime exceptions are caught; others pass on).
bool OpenDatabase(const FolderItemPtr& file);
void CloseDatabase();
// Closes the database; the engine stays started.
void Finalize();

// The positions of all stored sets, in record order.
List<int32_t> GetClippingSetPositions();
// The record IDs of all stored sets, in record order: unlike positions, each
// names one set. An ID is unsigned in the file and handed out in the same
// bits, as every record ID here is.
List<int32_t> GetClippingSetRecordIDs();
// The set at the position (the first in record order when several share it)
// with all its clippings. Its bin count is the larger of the stored one and
// the highest clipping position.
ClippingSetPtr GetClippingSet(int32_t setPosition);
// The same for the set with the record ID.
ClippingSetPtr GetClippingSetForRecordID(int32_t recordID);
// The record ID of the clipping at the clipping position within the set at
// the set position.
int32_t GetClippingRecordID(int32_t setPosition, int32_t clippingPosition);
ClippingPtr GetClipping(int32_t setPosition, int32_t clippingPosition);
// The clipping with the record ID, with its flavors or alias data.
ClippingPtr GetClippingForRecordID(int32_t recordID);
// Appends the clipping's flavors in position order; "utxt" data is turned
// into this platform's byte order.
void RetrieveClippingFlavors(int32_t recordID, ClippingPtr& clipping);
void RetrieveClippingFileAlias(int32_t recordID, ClippingPtr& clipping);
// A local date-time with exactly the field's six parts.
DatePtr DateTimeFieldConvertedToDate(const VDateTimePtr& field);

}  // namespace v4Storage
