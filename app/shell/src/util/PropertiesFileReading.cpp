#include "shell/util/PropertiesFileReading.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>

#include <crypto/Uuid.h>
#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/Log.h>

#include "LocalImageFiles.h"
#include "shell/util/AESEncryptor.h"

namespace shell {
namespace fs = std::filesystem;
using foundation::Files;

namespace {

const char* const kDeviceIdKey = "kUUIdKey00x1";

PropertiesFileKeys& keysInUse() {
    static PropertiesFileKeys keys;
    return keys;
}

// The format with its "%@" replaced by the piece.
std::string formatted(const std::string& format, const std::string& piece) {
    std::string text = format;
    if (const size_t at = text.find("%@"); at != std::string::npos) text.replace(at, 2, piece);
    return text;
}

// Base64 without line breaks of the text enciphered with the key text; empty when it fails.
std::string encipher(std::string_view text, std::string_view key) {
    return AESEncryptor::encryptBase64String(text, key, false).value_or("");
}

// The first part of a key's line; the cipher has no IV, so a key always gives the same text.
std::string lineKeyText(const std::string& key) { return encipher(key, PropertiesFileReading::secKeykey()); }

fs::path propertiesFile() { return foundation::AppFolders::shared().caches() / PropertiesFileReading::getFileName(); }

std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
    return text;
}

// The lines of the file, made empty first when it is missing; an unreadable file has none.
std::vector<std::string> readLines() {
    const fs::path file = propertiesFile();
    // A file that cannot be made reads as the empty one it would have been; the next write says
    // why it cannot be written either.
    if (!Files::exists(file))
        if (const std::error_code error = Files::writeFileAtomically(file, ""))
            foundation::log::warning("properties file not made: ", error.message());
    const auto text = Files::readFile(file);
    return text ? splitAt(*text, '\n') : std::vector<std::string>{};
}

std::error_code writeLines(const std::vector<std::string>& lines) {
    const std::error_code error = Files::writeFileAtomically(propertiesFile(), joined(lines));
    if (error) foundation::log::warning("properties file not written: ", error.message());
    return error;
}

// Drops the first line of the key: exactly two parts at TAB, the first equal to its line key text.
void removeLineOf(std::vector<std::string>& lines, const std::string& lineKey) {
    const auto found = std::ranges::find_if(lines, [&](const std::string& line) {
        const auto parts = splitAt(line, '\t');
        return parts.size() == 2 && parts[0] == lineKey;
    });
    if (found != lines.end()) lines.erase(found);
}

}  // namespace

const PropertiesFileKeys& PropertiesFileReading::cipherKeys() { return keysInUse(); }
void PropertiesFileReading::setCipherKeys(PropertiesFileKeys keys) { keysInUse() = std::move(keys); }

std::string PropertiesFileReading::secKey() { return formatted(keysInUse().valueKeyFormat, keysInUse().valueKeyPiece); }
std::string PropertiesFileReading::secKeykey() { return formatted(keysInUse().lineKeyFormat, keysInUse().lineKeyPiece); }

std::string PropertiesFileReading::localHostPath() {
    const fs::path folder = local_image_files::folder();
    (void)Files::createDirectories(folder);   // errors are let go
    return folder.string() + "/";
}

std::string PropertiesFileReading::getFileName() {
    const std::string k = secKeykey();
    const auto from = [&k](size_t start, size_t count = std::string::npos) {
        return start < k.size() ? k.substr(start, count) : std::string();
    };
    const std::string a = encipher(from(3, 5), from(4, 6));
    const std::string b = encipher(from(9), from(8));
    std::string name = a.substr(0, 5) + "." + (b.size() > 9 ? b.substr(9) : "");
    // Base64 may hold "/", which would put the file in a folder that does not exist: keys whose
    // name holds one get "-" in its place (the default keys give none).
    std::ranges::replace(name, '/', '-');
    return name;
}

std::optional<std::string> PropertiesFileReading::readKey(const std::string& key) {
    const std::string lineKey = lineKeyText(key);
    std::optional<std::string> value;
    for (const std::string& line : readLines()) {
        const auto parts = splitAt(line, '\t');
        if (parts.size() != 2 || parts[0] != lineKey) continue;
        auto layer = AESEncryptor::decryptBase64String(parts[1], lineKey);
        if (layer) layer = AESEncryptor::decryptBase64String(*layer, secKeykey());
        if (layer) layer = AESEncryptor::decryptBase64String(*layer, secKey());
        value = std::move(layer);   // the last line of the key wins
    }
    return value;
}

std::error_code PropertiesFileReading::addKeyAndValue(const std::string& key, const std::string& value) {
    const std::string lineKey = lineKeyText(key);
    std::vector<std::string> lines = readLines();
    removeLineOf(lines, lineKey);
    const std::string enciphered = encipher(encipher(encipher(value, secKey()), secKeykey()), lineKey);
    lines.push_back(lineKey + "\t" + enciphered);
    return writeLines(lines);
}

std::error_code PropertiesFileReading::removeKey(const std::string& key) {
    std::vector<std::string> lines = readLines();
    removeLineOf(lines, lineKeyText(key));
    return writeLines(lines);
}

std::string PropertiesFileReading::UUID() {
    if (auto stored = readKey(kDeviceIdKey)) return *stored;
    // One the file could not take is still the device's for the rest of the run, and is stored
    // as soon as the file takes it.
    static std::pair<fs::path, std::string> unsaved;
    std::string id = unsaved.first == propertiesFile() ? unsaved.second : "";
    if (id.empty()) {
        const auto made = crypto::uuidString();
        if (!made) {
            foundation::log::error("uuidStr != NULL");
            std::abort();
        }
        id = *made;
    }
    unsaved = {};
    if (addKeyAndValue(kDeviceIdKey, id)) unsaved = {propertiesFile(), id};
    return id;
}

}  // namespace shell
