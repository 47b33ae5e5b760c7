// Reading a file the user names.
#include "host/commands/input_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/printable.h"

namespace panel {

bool ReadInputFile(const std::string& path, const char* what, size_t max_bytes, std::string* text, std::string* error) {
    const std::string cannot = Printable(path) + ": cannot read " + what;
    const std::string too_large =
        Printable(path) + ": " + what + " is larger than " + std::to_string(max_bytes) + " bytes";
    // Opened without waiting: a FIFO or a device at the path must not hold the
    // program before it has even started. Only a regular file is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = cannot;
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = cannot;
        close(fd);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *error = cannot + (S_ISDIR(info.st_mode) ? ": it is a folder" : ": it is not a regular file");
        close(fd);
        return false;
    }
    if (static_cast<uintmax_t>(info.st_size) > max_bytes) {
        *error = too_large;
        close(fd);
        return false;
    }
    text->clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = cannot;
            close(fd);
            return false;
        }
        if (got == 0) break;
        text->append(chunk, static_cast<size_t>(got));
        // The file may grow while it is read.
        if (text->size() > max_bytes) {
            *error = too_large;
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}

}  // namespace panel
