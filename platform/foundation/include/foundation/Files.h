// File helpers over std::filesystem that report errors as values, write
// atomically, make unique temporary names and keep outside names inside
// their folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace foundation {

// Stateless; every function is safe from any thread. A struct rather than a
// namespace so calls never collide with std::filesystem through argument-
// dependent lookup.
struct Files {
    using Path = std::filesystem::path;

    static bool exists(const Path& path);
    static bool isDirectory(const Path& path);

    // Creates the folder and its missing parents; an existing folder is fine.
    [[nodiscard]] static std::error_code createDirectories(const Path& path);

    // Removes a file or a whole tree; nothing there is not an error.
    [[nodiscard]] static std::error_code remove(const Path& path);

    // Renames within a file system, else copies (as copy() does) and removes
    // the source. An existing destination file is replaced, and only by a
    // whole copy: a move that fails leaves it as it was. Copies that writers
    // of the destination killed midway left beside it go (see ReplacementFile).
    [[nodiscard]] static std::error_code move(const Path& from, const Path& to);

    // A damaged file moved out of the way, kept for a look: to "<name>.corrupt" beside it
    // (replacing an older one), which `aside` names.
    [[nodiscard]] static std::error_code setAsideDamaged(const Path& file, Path& aside);

    // Copies a file or a tree. A file is written beside the destination and
    // renamed over it once whole (see ReplacementFile), keeping the source's
    // permission bits (and what killed writers left beside it goes); the files
    // of a tree are copied in place.
    [[nodiscard]] static std::error_code copy(const Path& from, const Path& to);

    // Size in bytes of a regular file; empty when there is none.
    static std::optional<std::uint64_t> size(const Path& path);

    // Names of the entries of a folder, sorted; empty when it is not a folder.
    static std::vector<std::string> list(const Path& folder);

    // The whole file; empty when it cannot be read.
    static std::optional<std::string> readFile(const Path& path);

    // Writes a temporary file beside the target, flushes it to disk and renames
    // it over the target, then flushes the folder (a ReplacementFile): a crash
    // at any point leaves either the old file or the new one. On failure the
    // temporary file is removed and the target is untouched; one a crash left
    // goes with the next write of the target.
    [[nodiscard]] static std::error_code writeFileAtomically(const Path& path, std::string_view bytes);

    // A random version-4 UUID in its 36-character text form, lower case.
    static std::string randomUuid();

    // A fresh name for a temporary file: a random UUID followed by the suffix.
    static std::string temporaryName(std::string_view suffix = "");

    // folder / name, for a name that comes from outside (a server, a user, a
    // URL). Empty when the name could reach outside the folder or is not one
    // plain entry: empty, ".", "..", or holding "/" or NUL.
    static std::optional<Path> childPath(const Path& folder, std::string_view name);

};

}  // namespace foundation
