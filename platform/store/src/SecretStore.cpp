/*
 * Keeps secrets keyed by service and account in memory, loads them once from a private text file
 * at construction, and writes the whole file back on each change. setSecret and removeSecret build
 * a changed copy under the mutex and hand it to commit, which replaces the in-memory map only
 * after the writer reports success, so a failed write leaves the map as it was. Leftovers of an
 * interrupted write are removed first. A file that cannot be read or decoded is moved aside, and
 * the store starts empty.
 */
#include "store/SecretStore.h"

#include <sys/stat.h>

#include <foundation/AppFolders.h>
#include <foundation/Files.h>
#include <foundation/Log.h>
#include <foundation/ReplacementFile.h>
#include <foundation/Utf.h>

#include "SecretFileFormat.h"

namespace store {
namespace fs = std::filesystem;
using foundation::Files;

namespace {

constexpr mode_t kPrivateMode = 0600;

// Takes group and other access away from a file made by something else.
void makePrivate(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return;
    if ((info.st_mode & 077) == 0) return;
    if (::chmod(file.c_str(), kPrivateMode) != 0)
        foundation::log::warning("cannot make ", file.string(), " private");
}

}  // namespace

SecretStore::SecretStore(fs::path file, FileWriter writer) : file_(std::move(file)), writer_(std::move(writer)) {
    if (!writer_) writer_ = [](const fs::path& path, std::string_view bytes) { return Files::writeFileAtomically(path, bytes); };
    // A write cut short by a crash leaves its copy, which holds secrets too: gone at start, not
    // only at the next write.
    foundation::ReplacementFile::removeLeftovers(file_);
    if (!Files::exists(file_)) return;
    makePrivate(file_);
    const auto text = Files::readFile(file_);
    auto entries = text ? secret_file::decode(*text) : std::nullopt;
    if (entries) {
        entries_ = std::move(*entries);
        return;
    }
    fs::path aside;
    // A true result is taken as failure: the error is logged, the file stays where it is, and
    // entries_ stays empty.
    if (Files::setAsideDamaged(file_, aside)) {
        foundation::log::error("secrets file ", file_.string(), " cannot be read and cannot be moved aside");
        return;
    }
    foundation::log::warning("secrets file ", file_.string(), " did not decode; moved to ", aside.string());
}

fs::path SecretStore::defaultFile(const foundation::AppFolders& folders) { return folders.root() / "secrets"; }

std::optional<std::string> SecretStore::secret(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mutex_);
    const auto found = entries_.find(Key(service, account));
    if (found == entries_.end()) return std::nullopt;
    return found->second;
}

std::vector<std::string> SecretStore::accounts(std::string_view service) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    // Keys sort by service and then account, and the empty account sorts first, so lower_bound
    // lands on the service's first entry and the loop stops at the next service. For example, with
    // keys (a,x), (b,y), (b,z) and (c,w), service b gives y then z.
    for (auto it = entries_.lower_bound(Key(service, "")); it != entries_.end() && it->first.first == service; ++it)
        names.push_back(it->first.second);
    return names;
}

std::error_code SecretStore::setSecret(std::string_view service, std::string_view account, std::string_view secret) {
    // Checked up front because decode rejects a file whose fields are not UTF-8, so one such value
    // would make the whole file unreadable at the next start.
    for (std::string_view text : {service, account, secret})
        if (!foundation::utf::isValidUtf8(text)) return std::make_error_code(std::errc::invalid_argument);
    std::lock_guard lock(mutex_);
    Entries changed = entries_;
    changed[Key(service, account)] = std::string(secret);
    return commit(std::move(changed));
}

std::error_code SecretStore::removeSecret(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    Entries changed = entries_;
    // Removing a key that is absent succeeds without writing anything.
    if (changed.erase(Key(service, account)) == 0) return {};
    return commit(std::move(changed));
}

std::error_code SecretStore::commit(Entries entries) {
    (void)Files::createDirectories(file_.parent_path());   // a failure shows in the write
    if (const std::error_code error = writer_(file_, secret_file::encode(entries))) return error;
    entries_ = std::move(entries);
    return {};
}

}  // namespace store
