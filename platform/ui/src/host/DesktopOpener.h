// Hands addresses to the desktop's opener program ("xdg-open URL"), the way the phone hands a
// "mailto:" or "tel:" address to the mail or telephone application.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace ui {

// Main thread only. The program runs with the address as its only argument, never through a
// shell, so nothing in the address is interpreted. Children are reaped as they finish.
class DesktopOpener {
public:
    explicit DesktopOpener(std::string program = "xdg-open");
    ~DesktopOpener();
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    // False when the program could not be started (logged).
    bool open(const std::string& url);
    // Collects the children that have finished; the others are left running.
    void reapFinished();
    size_t runningCount() const { return running_.size(); }

private:
    std::string program_;
    std::vector<pid_t> running_;
};

}  // namespace ui
