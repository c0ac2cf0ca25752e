// The SDK's own configuration: the property list "tavinplist/config_tavinmapsdk.plist" in
// the Documents folder, holding the version of the installed resource pack.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace sdk {

// Main thread. The file is read whole for every value and replaced whole, in one step, by
// every write, so a crash leaves the old or the new file; a missing or unreadable file
// reads as 0 for every key.
class systemConfigModel {
public:
    static constexpr const char* kResPackVersionKey = "respackversion";

    // The one instance, made on first use for the Documents folder of that moment.
    static systemConfigModel& getInstance();
    // Forgets it; the next getInstance makes a new one (for a new Documents folder).
    static void releaseInstance();

    // Makes the folder when missing; a missing file is created holding the default
    // settings, and the folder is marked as not to be backed up.
    explicit systemConfigModel(const std::filesystem::path& documents);

    // The number (or the leading number of the text) under the key; 0 when the file or the
    // key is missing.
    float getStringValuebyKey(const std::string& key) const;
    // Replaces the file with a dictionary holding only this key and its text.
    void setStringValue(const std::string& value, const std::string& key);
    // Replaces the file with {"respackversion": 0.0}.
    void setDefaultSettingConfig();

    const std::filesystem::path& filePath() const { return file_; }

private:
    std::filesystem::path file_;
};

}  // namespace sdk
