// The signal handling of backup and restore, in child processes: what a signal does to the
// process is the point, and a second one ends it.
#include "Interruption.h"

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace quorvane::cli {
namespace {

#ifdef _WIN32
// Without fork(), the first request is noted here in the test's own process, through the C
// runtime's signals; what a second one does (end the process) cannot be watched from inside it.
TEST(Interruption, TheFirstSignalIsNoted) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Interruption interruption;
        EXPECT_FALSE(interruption.Requested());
        raise(signal);
        EXPECT_TRUE(interruption.Requested());
        EXPECT_EQ(interruption.ExitStatus(), 128 + signal);
    }
}

TEST(Interruption, ASecondSignalAndTheHandlersAfterwards) {
    GTEST_SKIP() << "these end the process, and Windows has no fork() to watch that in a child";
}
#else

// How a child process ended.
struct Ending {
    int exitStatus = -1; // -1 when a signal ended it
    int signal = 0;      // the signal that ended it
};

// Runs `body` in a child process; its result is the child's exit status.
Ending RunInChild(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? Ending{WEXITSTATUS(status), 0} : Ending{-1, WTERMSIG(status)};
}

TEST(Interruption, TheFirstSignalIsNotedAndASecondEndsTheProgram) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const Ending noted = RunInChild([signal] {
            const Interruption interruption;
            raise(signal);
            return interruption.Requested() ? interruption.ExitStatus() : 0;
        });
        EXPECT_EQ(noted.exitStatus, 128 + signal);

        const Ending ended = RunInChild([signal] {
            const Interruption interruption;
            raise(signal);
            raise(signal);
            return 0;
        });
        EXPECT_EQ(ended.signal, signal);
    }
}

TEST(Interruption, ASignalIgnoredAtTheStartStaysIgnored) {
    const Ending ending = RunInChild([] {
        std::signal(SIGINT, SIG_IGN);
        {
            const Interruption interruption;
            raise(SIGINT);
            if (interruption.Requested()) {
                return 1;
            }
        }
        raise(SIGINT);
        return 0;
    });
    EXPECT_EQ(ending.exitStatus, 0);
}

TEST(Interruption, TheEarlierHandlersAreBackAfterwards) {
    const Ending ending = RunInChild([] {
        { const Interruption interruption; }
        raise(SIGTERM);
        return 0;
    });
    EXPECT_EQ(ending.signal, SIGTERM);
}
#endif

} // namespace
} // namespace quorvane::cli
