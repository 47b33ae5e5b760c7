// The second process on Linux: posix_spawn of /proc/self/exe.
#include "tests/cases/run_self.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

int RunSelf(const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {"/proc/self/exe"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers point into words, which outlives posix_spawn; argv ends with the null pointer
    // the call requires.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    // A child killed by a signal has no exit code, so it counts as not run: -1.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}
