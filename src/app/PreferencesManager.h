// Boolean preferences in any application's preference domain.
#pragma once

#include <string>

#include "platform/plist/CFPreferences.h"

namespace PreferencesManager {

// The preference service; none before Initialize and after Finalize.
extern CFPreferencesMBSPtr gPreferences;
// The running program's own domain; set by Initialize, never cleared.
extern CFStringMBSPtr KeplaApplicationID;

// Creates the service and synchronizes the program's own domain.
void Initialize();
// Synchronizes the program's own domain and drops the service; does nothing
// when there is no service.
void Finalize();

// The domain text "" stands for the program's own domain; any other text is
// a domain name such as "com.tumblewick.Kepla". The three operations below
// raise NilObjectException when there is no service.

// Stores the value and synchronizes the domain. False (and logged) when the
// domain's file could not be written: the value is then not on disk.
[[nodiscard]] bool WriteBoolean(const std::string& key, bool value, const std::string& domain);
// Synchronizes the domain and reads the key into value. A key without a value
// raises NilObjectException, a value that is not a Boolean
// IllegalCastException; value then keeps what it held.
void ReadBoolean(const std::string& key, bool& value, const std::string& domain);
// Whether the key has a value; does not synchronize.
bool DoesItemExist(const std::string& key, const std::string& domain);
CFStringMBSPtr DetermineApplicationID(const std::string& domain);
// The stored value, or defaultValue when the key has none (no
// synchronization then).
bool BooleanValue(const std::string& key, bool defaultValue, const std::string& domain);

}  // namespace PreferencesManager
