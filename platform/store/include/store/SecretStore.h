// Credentials kept for the user: small secrets by service and account in one file that only the
// user can read (mode 0600), replaced atomically on every change.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace foundation {
class AppFolders;
}

namespace store {

// Safe to use from any thread (the request thread reads HTTP credentials). Every change is on
// disk before the call returns; a change whose write fails is not made at all.
class SecretStore {
public:
    // Writes the whole file atomically; tests pass one that fails on cue.
    using FileWriter = std::function<std::error_code(const std::filesystem::path&, std::string_view bytes)>;

    // Reads the file; a missing one is an empty store. A file that others may read is made
    // private; temporary files of writes cut short are removed. A file that does not decode is renamed to "<name>.corrupt" and the store starts
    // empty.
    explicit SecretStore(std::filesystem::path file, FileWriter writer = {});

    // "secrets" in the home folder.
    static std::filesystem::path defaultFile(const foundation::AppFolders& folders);

    const std::filesystem::path& file() const { return file_; }

    std::optional<std::string> secret(std::string_view service, std::string_view account) const;
    // The accounts that hold a secret for the service, sorted.
    std::vector<std::string> accounts(std::string_view service) const;

    // Stores or replaces a secret; the error of a failed write, after which the old one stays.
    // Service, account and secret are UTF-8 text (invalid_argument otherwise).
    [[nodiscard]] std::error_code setSecret(std::string_view service, std::string_view account,
                                            std::string_view secret);
    // Removing what is not there succeeds without writing.
    [[nodiscard]] std::error_code removeSecret(std::string_view service, std::string_view account);

private:
    using Key = std::pair<std::string, std::string>;   // service, account
    using Entries = std::map<Key, std::string, std::less<>>;

    std::error_code commit(Entries entries);

    std::filesystem::path file_;
    FileWriter writer_;
    mutable std::mutex mutex_;
    Entries entries_;
};

}  // namespace store
