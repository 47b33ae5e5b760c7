// Checks what a program played through the ALSA file device: runs the
// command, then reads the WAV file that the device wrote and finds the
// stretches of sound in it. Passes when there are exactly the expected number
// and each lasts about as long as the click (its 767 samples at 11025 Hz).
//
//   click_capture_check CAPTURE.wav CLICKS -- COMMAND [ARGUMENT...]
//
// A command that ends as skipped (77) skips the check too.
//
// The device writes the WAV header when the stream opens and may not fix up
// its sizes when the program ends, so the data runs to the end of the file.
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr double kClickMs = 767.0 * 1000.0 / 11025.0;  // about 69.6 ms
constexpr double kClickToleranceMs = 12.0;
constexpr double kSilenceThreshold = 1.5 / 32768.0;  // above one step of 16-bit sound
constexpr double kGapMs = 40.0;                      // silence that separates two clicks
constexpr int kSkipped = 77;                         // the exit code ctest counts as a skipped test

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + i];
    return value;
}

struct Format {
    int channels = 0;
    uint32_t rate = 0;
    int bits = 0;
    bool is_float = false;
};

bool ReadWave(const std::vector<uint8_t>& file, Format* format, size_t* data_start, size_t* data_end,
              std::string* error) {
    if (file.size() < 12 || memcmp(file.data(), "RIFF", 4) != 0 || memcmp(file.data() + 8, "WAVE", 4) != 0) {
        *error = "not a RIFF WAVE file";
        return false;
    }
    bool have_format = false;
    for (size_t at = 12; at + 8 <= file.size();) {
        uint32_t size = Le(file, at + 4, 4);
        size_t body = at + 8;
        if (memcmp(file.data() + at, "fmt ", 4) == 0 && body + 16 <= file.size()) {
            uint32_t tag = Le(file, body, 2);
            format->channels = static_cast<int>(Le(file, body + 2, 2));
            format->rate = Le(file, body + 4, 4);
            format->bits = static_cast<int>(Le(file, body + 14, 2));
            if (tag == 0xFFFE && size >= 40 && body + 26 <= file.size()) tag = Le(file, body + 24, 2);  // sub-format
            if (tag != 1 && tag != 3) {
                *error = "format tag " + std::to_string(tag) + " is neither PCM nor float";
                return false;
            }
            format->is_float = tag == 3;
            have_format = true;
        } else if (memcmp(file.data() + at, "data", 4) == 0) {
            if (!have_format) break;
            *data_start = body;
            *data_end = size == 0 || body + size > file.size() ? file.size() : body + size;
            return format->channels > 0 && format->rate > 0 &&
                   (format->is_float ? format->bits == 32
                                     : (format->bits == 16 || format->bits == 24 || format->bits == 32));
        }
        at = body + size + (size & 1);
    }
    *error = "no format or no data chunk";
    return false;
}

// One sample scaled to -1..1.
double Sample(const std::vector<uint8_t>& file, size_t at, const Format& format) {
    int bytes = format.bits / 8;
    uint32_t raw = Le(file, at, bytes);
    if (format.is_float) {
        float value;
        memcpy(&value, &raw, sizeof value);
        return value;
    }
    int64_t value = static_cast<int64_t>(static_cast<uint64_t>(raw) << (64 - format.bits)) >> (64 - format.bits);
    return static_cast<double>(value) / static_cast<double>(int64_t{1} << (format.bits - 1));
}

int Run(char** command) {
    pid_t child = 0;
    if (posix_spawnp(&child, command[0], nullptr, nullptr, command, environ) != 0) return -1;
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || strcmp(argv[3], "--") != 0) {
        fprintf(stderr, "usage: click_capture_check CAPTURE.wav CLICKS -- COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const char* capture = argv[1];
    const int clicks = atoi(argv[2]);
    remove(capture);
    int code = Run(argv + 4);
    if (code == kSkipped) return kSkipped;
    if (code != 0) {
        fprintf(stderr, "the command ended with %d\n", code);
        return 1;
    }
    std::ifstream in(capture, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Format format;
    size_t start = 0, end = 0;
    std::string error;
    if (!ReadWave(file, &format, &start, &end, &error)) {
        fprintf(stderr, "%s: %s\n", capture, error.empty() ? "unsupported sample format" : error.c_str());
        return 1;
    }
    const size_t frame_bytes = static_cast<size_t>(format.channels) * (format.bits / 8);
    const double ms_per_frame = 1000.0 / format.rate;
    printf("%s: %d channels, %u Hz, %d-bit %s, %.0f ms\n", capture, format.channels, format.rate, format.bits,
           format.is_float ? "float" : "PCM", static_cast<double>((end - start) / frame_bytes) * ms_per_frame);

    // Stretches of sound: from a frame above the threshold to the last one
    // before a silence of at least kGapMs.
    struct Stretch {
        double from_ms, to_ms;
    };
    std::vector<Stretch> stretches;
    bool open = false;
    double last_sound_ms = 0;
    size_t frame = 0;
    for (size_t at = start; at + frame_bytes <= end; at += frame_bytes, ++frame) {
        double peak = 0;
        for (int c = 0; c < format.channels; ++c)
            peak = std::max(peak, std::fabs(Sample(file, at + c * (format.bits / 8), format)));
        double now_ms = static_cast<double>(frame) * ms_per_frame;
        if (peak > kSilenceThreshold) {
            if (!open || now_ms - last_sound_ms >= kGapMs) stretches.push_back({now_ms, now_ms});
            open = true;
            last_sound_ms = now_ms;
            stretches.back().to_ms = now_ms + ms_per_frame;
        }
    }
    bool ok = static_cast<int>(stretches.size()) == clicks;
    for (const Stretch& s : stretches) {
        double length = s.to_ms - s.from_ms;
        bool click = std::fabs(length - kClickMs) <= kClickToleranceMs;
        ok = ok && click;
        printf("  sound at %8.1f ms, %5.1f ms long%s\n", s.from_ms, length, click ? "" : "  <- not a click");
    }
    printf("%zu stretches of sound, %d clicks expected (%.1f ms each)\n", stretches.size(), clicks, kClickMs);
    return ok ? 0 : 1;
}
