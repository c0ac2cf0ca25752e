// Crash tests: a child process runs numbered steps and reports each finished one through a pipe;
// the parent kills it with SIGKILL while it is busy and learns the last step it finished.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs step(1), step(2), ... in a child until it has heard of `killAfter` finished steps, then
// kills the child mid-step. Returns the last step the child reported finished; the step after
// it may have finished too, unreported. A step returning false ends the child early (the parent
// then sees fewer steps than it waited for).
template <class Step>
int runUntilKilled(int killAfter, Step step) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        for (int i = 1;; ++i) {
            if (!step(i)) _exit(1);
            if (write(pipeEnds[1], &i, sizeof i) != sizeof i) _exit(1);
        }
    }
    close(pipeEnds[1]);
    int last = 0;
    int reported = 0;
    while (last < killAfter && read(pipeEnds[0], &reported, sizeof reported) == sizeof reported) last = reported;
    kill(child, SIGKILL);
    while (read(pipeEnds[0], &reported, sizeof reported) == sizeof reported) last = reported;   // sent before it died
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeEnds[0]);
    return last;
}
