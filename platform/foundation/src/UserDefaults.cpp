#include "foundation/UserDefaults.h"

#include <filesystem>

#include "ValueJson.h"
#include "foundation/AppFolders.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/ReplacementFile.h"

namespace foundation {
namespace {

// The file's text for the values. Invalid UTF-8 in a text cannot live in JSON; it is written as U+FFFD.
std::string fileText(const ValueDictionary& values) {
    return valueToJson(Value(values)).dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// Values the program stores are a few levels deep; reading a file nested deeper would take a
// stack frame a level.
constexpr int kMostDepth = 512;

// A damaged file is kept beside for a look, as "<name>.corrupt", and the program starts with
// its defaults; the next change writes a sound file.
void setAside(const std::filesystem::path& file, const char* why) {
    std::filesystem::path aside;
    if (auto error = Files::setAsideDamaged(file, aside))
        log::warning("user defaults ", file.string(), " ", why, "; cannot set it aside: ", error.message());
    else
        log::warning("user defaults ", file.string(), " ", why, "; set aside as ", aside.filename().string(),
                     ", starting empty");
}

ValueDictionary load(const std::filesystem::path& file) {
    if (!Files::exists(file)) return {};
    const auto text = Files::readFile(file);
    if (!text) {
        log::warning("cannot read user defaults ", file.string(), "; starting empty");
        return {};
    }
    bool tooDeep = false;
    const auto json = nlohmann::ordered_json::parse(
        *text,
        [&tooDeep](int depth, nlohmann::ordered_json::parse_event_t, nlohmann::ordered_json&) {
            if (depth > kMostDepth) tooDeep = true;
            return !tooDeep;   // nothing more is kept once it is too deep
        },
        /*allow_exceptions=*/false);
    if (tooDeep) {
        setAside(file, "is nested too deep");
        return {};
    }
    if (!json.is_object()) {
        setAside(file, "is not a JSON object");
        return {};
    }
    return valueFromJson(json).members();
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    ReplacementFile::removeLeftovers(file_);
    values_ = load(file_);
    if (!values_.empty()) savedText_ = fileText(values_);
}

UserDefaults& UserDefaults::standard() {
    static UserDefaults defaults(AppFolders::shared().preferences() / "defaults.json");
    return defaults;
}

void UserDefaults::set(std::string_view key, Value value) {
    if (value.isNull()) {
        remove(key);
        return;
    }
    std::lock_guard lock(mutex_);
    values_.set(std::string(key), std::move(value));
    unsaved_ = true;
    saveLocked();
}

void UserDefaults::setValues(const ValueDictionary& values) {
    std::lock_guard lock(mutex_);
    for (const auto& [key, value] : values) {
        if (value.isNull())
            values_.remove(key);
        else
            values_.set(key, value);
    }
    unsaved_ = true;
    saveLocked();
}

void UserDefaults::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    if (!values_.remove(key)) return;
    unsaved_ = true;
    saveLocked();
}

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    const Value* value = values_.find(key);
    return value ? *value : Value();
}

std::string UserDefaults::stringForKey(std::string_view key) const {
    const Value value = objectForKey(key);
    if (value.isString() || value.isNumber() || value.isBool()) return value.description();
    return {};
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    return objectForKey(key).integerValue();
}

double UserDefaults::doubleForKey(std::string_view key) const {
    return objectForKey(key).doubleValue();
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return objectForKey(key).boolValue();
}

std::error_code UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return saveLocked();
}

std::error_code UserDefaults::saveLocked() {
    if (!unsaved_) return {};
    std::string text = fileText(values_);
    // Screens store the same values again and again (on every layout, on every reply); the
    // file already holding them is not written (and synced to the disk) once more.
    if (text != savedText_) {
        if (auto error = Files::writeFileAtomically(file_, text)) {
            log::error("cannot write user defaults ", file_.string(), ": ", error.message());
            return error;
        }
        savedText_ = std::move(text);
    }
    unsaved_ = false;
    return {};
}

}  // namespace foundation
