// The sound output probe: a forked child opens the default device.
#include "platform/posix/sound_output.h"

#include <AL/alc.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

bool SoundOutputAvailable() {
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Output goes to /dev/null so that ALSA's and OpenAL Soft's messages from failed opens
        // never reach the terminal.
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0) {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }
        ALCdevice* device = alcOpenDevice(nullptr);
        // _exit skips the exit handlers and stdio buffers the child inherited from the parent; the
        // exit code alone carries the answer.
        _exit(device != nullptr ? 0 : 1);
    }
    int status = 0;
    // A signal that interrupts the wait is retried rather than taken as no output.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
