// Preference domains as property-list files: <Preferences folder>/<domain>.plist,
// read in XML or binary form and written back in the form it was read in.
#pragma once

#include <map>
#include <memory>
#include <string>

// A property-list value. Strings and Booleans have their own classes; other
// kinds come back as plain objects that can be stored again unchanged.
class CFObjectMBS {
 public:
  virtual ~CFObjectMBS() = default;
  // "boolean", "string", "integer", "real", "date", "data", "array", "dictionary", "uid".
  std::string TypeName() const;
  // Takes ownership of a property-list node (a plist_t); none is not allowed.
  explicit CFObjectMBS(void* node);
  // The node, still owned by this object.
  void* Node() const { return node_.get(); }

 private:
  std::shared_ptr<void> node_;
};
using CFObjectMBSPtr = std::shared_ptr<CFObjectMBS>;

class CFStringMBS : public CFObjectMBS {
 public:
  explicit CFStringMBS(const std::string& text);
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};
using CFStringMBSPtr = std::shared_ptr<CFStringMBS>;

class CFBooleanMBS : public CFObjectMBS {
 public:
  explicit CFBooleanMBS(bool value);
  bool Value() const { return value_; }

 private:
  bool value_;
};
using CFBooleanMBSPtr = std::shared_ptr<CFBooleanMBS>;

CFStringMBSPtr NewCFStringMBS(const std::string& text);
CFBooleanMBSPtr NewCFBooleanMBS(bool value);

// The preference service. Values are read from and written to an in-memory
// copy of each domain; AppSynchronize writes pending changes to the domain's
// file (keeping every other key) and reloads it. A missing or unreadable file
// reads as a domain without values. None for a key or domain raises
// NilObjectException.
class CFPreferencesMBS {
 public:
  CFPreferencesMBS();
  virtual ~CFPreferencesMBS();
  CFPreferencesMBS(const CFPreferencesMBS&) = delete;
  CFPreferencesMBS& operator=(const CFPreferencesMBS&) = delete;

  // The running program's own domain, "com.tumblewick.KeplaMigrator".
  CFStringMBSPtr kCFPreferencesCurrentApplication() const;

  // The key's value, or none when it has none.
  CFObjectMBSPtr CopyAppValue(const CFStringMBSPtr& key, const CFStringMBSPtr& applicationID);
  // None as the value removes the key.
  void SetAppValue(const CFStringMBSPtr& key, const CFObjectMBSPtr& value,
                   const CFStringMBSPtr& applicationID);
  // Writes the domain's pending changes atomically (temporary file, then
  // rename) and reloads it from its file. False when the file cannot be
  // written, or when something is there that cannot be read (not a regular
  // file, not a dictionary, nested too deeply), so its other keys would be
  // lost; the changes then stay pending.
  virtual bool AppSynchronize(const CFStringMBSPtr& applicationID);

 private:
  struct Domain;
  Domain& Load(const std::string& name);
  std::map<std::string, std::unique_ptr<Domain>> domains_;
};
using CFPreferencesMBSPtr = std::shared_ptr<CFPreferencesMBS>;
