// Small persistent settings: keys to values kept in one JSON file in the
// Library/Preferences folder of the app home. Stands in for the phone
// platform's user defaults.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "foundation/Value.h"

namespace foundation {

// Every change is written through at once, atomically (temporary file,
// fsync, rename): after a crash the file holds the state before or after the
// last change, never a torn one. Storing what is stored already writes
// nothing. Values keep their kind across a restart (integer, decimal, double,
// boolean, null inside containers). Safe to use from any thread.
class UserDefaults {
public:
    // Loads the file; a missing file starts empty, an unreadable one starts
    // empty with a logged warning (the next change replaces it). A corrupt
    // one (not a JSON object, or nested over 512 deep) is renamed to
    // "<name>.corrupt" and the store starts empty. Temporary files left by a
    // crash mid-write are removed (not those of a write still under way).
    explicit UserDefaults(std::filesystem::path file);

    // The application's defaults: "defaults.json" in the preferences folder
    // of AppFolders::shared(), opened on first use (so after the home is set).
    static UserDefaults& standard();

    const std::filesystem::path& file() const { return file_; }

    // Storing a null value removes the key, as storing nothing does on the
    // phone; nulls inside arrays and dictionaries are kept.
    void set(std::string_view key, Value value);
    void remove(std::string_view key);
    // Stores several keys at once (a null value removes its key) with one write of the file:
    // after a crash the file holds all of them or none.
    void setValues(const ValueDictionary& values);

    // A null value when the key is absent.
    Value objectForKey(std::string_view key) const;
    // Texts as they are, numbers and booleans as their text; otherwise empty.
    std::string stringForKey(std::string_view key) const;
    // Total conversions of Value: absent or unconvertible reads as 0 / false.
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    bool boolForKey(std::string_view key) const;

    // Writes any change a failed write left unsaved; the error of that write
    // when it fails again, else none.
    [[nodiscard]] std::error_code synchronize();

private:
    std::error_code saveLocked();

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    ValueDictionary values_;
    std::string savedText_;   // what the file holds, as this object read or wrote it
    bool unsaved_ = false;
};

}  // namespace foundation
