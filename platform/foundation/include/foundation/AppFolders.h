// The application's home folder and the standard folders inside it, as the
// phone gives every app: Documents/, Library/Caches/, Library/Preferences/
// and tmp/.
#pragma once

#include <filesystem>

namespace foundation {

// Each accessor creates its folder when it is missing (a failure is logged;
// the path is returned anyway and writes into it will report the error).
// Safe to use from any thread.
class AppFolders {
public:
    explicit AppFolders(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path documents() const;
    std::filesystem::path caches() const;
    std::filesystem::path preferences() const;
    std::filesystem::path temporary() const;

    // The home chosen at start for the whole process. Until setShared is
    // called it is $XDG_DATA_HOME/miravel (or ~/.local/share/miravel).
    static void setShared(std::filesystem::path root);
    static AppFolders shared();

private:
    std::filesystem::path ensured(const std::filesystem::path& relative) const;

    std::filesystem::path root_;
};

}  // namespace foundation
