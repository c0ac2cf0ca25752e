/*
 * Keeps one process-wide settings value, which setSettings replaces whole, and resolves paths from
 * it. The bundle path uses an explicit setting first, then the running program's folder, then the
 * current directory.
 */
#include "ToolsSrc/QXSDKHost.h"

#include <foundation/AppFolders.h>

#include <system_error>

namespace sdk {
namespace {

// A function-local static, built on first use, so settings exist before any setSettings call.
QXSDKHostSettings& current() {
    static QXSDKHostSettings settings;
    return settings;
}

}  // namespace

const QXSDKHostSettings& QXSDKHost::settings() { return current(); }
void QXSDKHost::setSettings(QXSDKHostSettings settings) { current() = std::move(settings); }

std::filesystem::path QXSDKHost::mainBundlePath() {
    if (!current().mainBundlePath.empty()) return current().mainBundlePath;
    // The program's folder does not move while it runs: it is asked of the system once.
    static const std::filesystem::path programFolder = [] {
        std::error_code error;
        const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
        // If the link cannot be read, the folder stays empty and every call falls back to the
        // current directory.
        return error ? std::filesystem::path() : program.parent_path();
    }();
    if (!programFolder.empty()) return programFolder;
    std::error_code error;
    // If current_path also fails, the error is dropped and an empty path is returned.
    return std::filesystem::current_path(error);
}

std::filesystem::path QXSDKHost::keychainFile() {
    return foundation::AppFolders::shared().root() / "Library" / "tavinmapsdk.keychain";
}

}  // namespace sdk
