// Small private settings of the device: the local image folder, a device identifier made once,
// and an enciphered key-value file in the Caches folder whose lines are Base64 text.
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace shell {

// The texts the two cipher keys are made from. They are settings: the application reads them
// from its settings file; these defaults hold otherwise. The value key is its format (30
// characters, then "%@") with the piece in place of "%@"; the line key its format ("%@", then
// 23 characters) likewise. The file name is derived from the line key.
struct PropertiesFileKeys {
    std::string valueKeyFormat = "Qw7#Lm2!Zx9$Rt4&Pb6*Nv3+Hc8=Kd%@";
    std::string valueKeyPiece = "mir";
    std::string lineKeyFormat = "%@Jf5!Uy8#Ge2$Wk7&Xs4*Ta9";
    std::string lineKeyPiece = "vel";
};

// Class operations only; main thread (no locking), like every caller.
class PropertiesFileReading {
public:
    // The keys in use; defaults until the settings give others.
    static const PropertiesFileKeys& cipherKeys();
    static void setCipherKeys(PropertiesFileKeys keys);

    // Creates the Caches folder's "localhost" folder and returns its path with a trailing "/".
    static std::string localHostPath();
    // The device identifier: a random UUID stored under "kUUIdKey00x1" the first time (one the
    // file cannot take is kept in memory and stays the same for the run).
    static std::string UUID();
    // The properties file's name in the Caches folder (never holds "/").
    static std::string getFileName();
    static std::string secKey();
    static std::string secKeykey();

    // The value stored under the key (the last line for it wins); nothing when there is none.
    static std::optional<std::string> readKey(const std::string& key);
    // Stores or replaces the value: the line of the key is removed and a new one appended. The
    // error of a write that failed (logged too), after which the file is as it was.
    static std::error_code addKeyAndValue(const std::string& key, const std::string& value);
    // Removes the line of the key; removing the last one leaves an empty file. Errors as above.
    static std::error_code removeKey(const std::string& key);
};

}  // namespace shell
