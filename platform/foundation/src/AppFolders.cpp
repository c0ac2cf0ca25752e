/*
 * Gives out an app's folders, each one a fixed relative path under a single root. Each accessor
 * joins its path to the root and tries to create the directory; on failure it logs and still
 * returns the path. A process-wide root, guarded by a mutex, is set by setShared or, failing that,
 * filled in from the environment on the first shared() call.
 */
#include "foundation/AppFolders.h"

#include <cstdlib>
#include <mutex>

#include "foundation/Files.h"
#include "foundation/Log.h"

namespace foundation {
namespace {

// The order is XDG_DATA_HOME, then HOME/.local/share, then a folder under the working directory;
// an empty variable counts as unset.
std::filesystem::path defaultRoot() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::filesystem::path(data) / "miravel";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "miravel";
    return std::filesystem::current_path() / "miravel-home";
}

std::mutex sharedMutex;
std::filesystem::path sharedRoot;

}  // namespace

AppFolders::AppFolders(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path AppFolders::documents() const { return ensured("Documents"); }
std::filesystem::path AppFolders::caches() const { return ensured("Library/Caches"); }
std::filesystem::path AppFolders::preferences() const { return ensured("Library/Preferences"); }
std::filesystem::path AppFolders::temporary() const { return ensured("tmp"); }

// Creation is tried on every call, so a folder removed in the meantime comes back; the caller may
// still get a path that does not exist.
std::filesystem::path AppFolders::ensured(const std::filesystem::path& relative) const {
    std::filesystem::path folder = root_ / relative;
    if (auto error = Files::createDirectories(folder))
        log::error("cannot create folder ", folder.string(), ": ", error.message());
    return folder;
}

void AppFolders::setShared(std::filesystem::path root) {
    std::lock_guard lock(sharedMutex);
    sharedRoot = std::move(root);
}

// AppFolders already handed out keep their own copy of the root, so a later setShared does not
// move them.
AppFolders AppFolders::shared() {
    std::lock_guard lock(sharedMutex);
    if (sharedRoot.empty()) sharedRoot = defaultRoot();
    return AppFolders(sharedRoot);
}

}  // namespace foundation
