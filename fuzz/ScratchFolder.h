// A folder of a fuzz target's own for the files the code under test must read from disk,
// made on first use and removed when the program ends (libFuzzer and the replay program both
// end through exit). In memory where the system offers it: the code under test may sync.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        const char* temporary = std::getenv("TMPDIR");
        const std::string parent = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (temporary ? temporary : "/tmp");
        std::string pattern = parent + "/" + name + ".XXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern + "/";
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Ends in "/".
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The program's one scratch folder.
inline const std::string& scratchFolder(const char* name) {
    static const ScratchFolder folder(name);
    return folder.path();
}

}  // namespace fuzzing
