// Boolean preferences over the preference service.
#include "app/PreferencesManager.h"

#include "platform/log/Log.h"
#include "platform/runtime/RuntimeException.h"

namespace PreferencesManager {

CFPreferencesMBSPtr gPreferences;
CFStringMBSPtr KeplaApplicationID;

namespace {

// Every operation goes through here, so each one raises NilObjectException before Initialize or
// after Finalize instead of using a null service.
CFPreferencesMBS& Service() {
  if (!gPreferences) throw NilObjectException("The preferences service is not started");
  return *gPreferences;
}

}  // namespace

CFStringMBSPtr DetermineApplicationID(const std::string& domain) {
  // Only the empty string maps to the program's own domain; any other text is used as a domain
  // name exactly as written.
  return domain.empty() ? KeplaApplicationID : NewCFStringMBS(domain);
}

void Initialize() {
  gPreferences = std::make_shared<CFPreferencesMBS>();
  KeplaApplicationID = gPreferences->kCFPreferencesCurrentApplication();
  // A failed synchronization is only logged; start-up goes on with the service in place.
  if (!gPreferences->AppSynchronize(KeplaApplicationID)) System::DebugLog("Could not sync preferences");
}

void Finalize() {
  if (!gPreferences) return;
  // Synchronizes before the service is dropped, so values set since the last synchronization get
  // their chance to be written; a failure is only logged.
  if (!gPreferences->AppSynchronize(KeplaApplicationID)) System::DebugLog("Could not sync preferences");
  gPreferences.reset();
}

bool WriteBoolean(const std::string& key, bool value, const std::string& domain) {
  CFStringMBSPtr applicationID = DetermineApplicationID(domain);
  CFPreferencesMBS& service = Service();
  service.SetAppValue(NewCFStringMBS(key), NewCFBooleanMBS(value), applicationID);
  // The result reflects only the synchronization: the value was set in the service either way.
  if (service.AppSynchronize(applicationID)) return true;
  System::DebugLog("Could not update preferences");
  return false;
}

void ReadBoolean(const std::string& key, bool& value, const std::string& domain) {
  CFStringMBSPtr applicationID = DetermineApplicationID(domain);
  CFPreferencesMBS& service = Service();
  // A failed synchronization is logged, but the read still goes on with whatever the service
  // holds.
  if (!service.AppSynchronize(applicationID)) System::DebugLog("Could not read from preferences");
  CFObjectMBSPtr stored = service.CopyAppValue(NewCFStringMBS(key), applicationID);
  if (!stored) throw NilObjectException("The preference \"" + key + "\" has no value");
  auto boolean = std::dynamic_pointer_cast<CFBooleanMBS>(stored);
  if (!boolean) {
    const std::string kind = stored->TypeName();
    // Only a lowercase vowel as the first letter takes "an": "array" gives "an array", while
    // "string" gives "a string".
    const std::string article = kind.find_first_of("aeiou") == 0 ? "an " : "a ";
    throw IllegalCastException("The preference \"" + key + "\" holds " + article + kind + ", not a Boolean");
  }
  value = boolean->Value();
}

bool DoesItemExist(const std::string& key, const std::string& domain) {
  CFStringMBSPtr applicationID = DetermineApplicationID(domain);
  return Service().CopyAppValue(NewCFStringMBS(key), applicationID) != nullptr;
}

bool BooleanValue(const std::string& key, bool defaultValue, const std::string& domain) {
  // The key is checked first so a missing key yields defaultValue instead of ReadBoolean's
  // NilObjectException; a value that is not a Boolean still raises IllegalCastException.
  if (!DoesItemExist(key, domain)) return defaultValue;
  bool value = defaultValue;
  ReadBoolean(key, value, domain);
  return value;
}

}  // namespace PreferencesManager
