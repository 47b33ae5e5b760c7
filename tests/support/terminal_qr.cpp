// Terminal QR codes back to text through a PNG and zbarimg.
#include "tests/support/terminal_qr.h"

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "host/picture/png_io.h"

namespace panel::testing_support {
namespace {

// Each QR module becomes an 8 × 8 pixel square in the picture.
constexpr int32_t kModulePixels = 8;

// The modules of one line: top and bottom half of each character, dark = true.
bool ReadLine(std::string_view line, std::vector<bool>* top, std::vector<bool>* bottom) {
    // Each character cell holds two modules, one above the other, so one text line yields two
    // rows.
    while (!line.empty()) {
        // Colour sequences add no modules. A sequence with no closing "m" makes the line
        // unreadable.
        if (line[0] == '\033') {  // a colour sequence: ESC [ ... m
            const size_t end = line.find('m');
            if (end == std::string_view::npos) return false;
            line.remove_prefix(end + 1);
            continue;
        }
        if (line[0] == ' ') {
            top->push_back(false);
            bottom->push_back(false);
            line.remove_prefix(1);
            continue;
        }
        // A full block darkens both halves, an upper half block only the top, and a lower half
        // block only the bottom.
        const std::string_view glyphs[] = {"\u2588", "\u2580", "\u2584"};
        size_t which = 0;
        while (which < 3 && line.substr(0, glyphs[which].size()) != glyphs[which]) ++which;
        // Any other character makes the whole line unreadable.
        if (which == 3) return false;
        top->push_back(which != 2);
        bottom->push_back(which != 1);
        line.remove_prefix(glyphs[which].size());
    }
    return true;
}

}  // namespace

bool HaveQrDecoder() { return access("/usr/bin/zbarimg", X_OK) == 0; }

std::string DecodeTerminalQr(const std::vector<std::string>& lines) {
    std::vector<std::vector<bool>> rows;
    for (const std::string& line : lines) {
        std::vector<bool> top, bottom;
        // One unreadable line makes the whole decode return "".
        if (!ReadLine(line, &top, &bottom)) return "";
        rows.push_back(std::move(top));
        rows.push_back(std::move(bottom));
    }
    if (rows.empty()) return "";
    Framebuffer picture;
    // The width comes from the first row; the check below paints any shorter row's missing columns
    // white.
    picture.Resize(static_cast<int32_t>(rows[0].size()) * kModulePixels,
                   static_cast<int32_t>(rows.size()) * kModulePixels);
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x) {
            const std::vector<bool>& row = rows[size_t(y / kModulePixels)];
            const size_t column = size_t(x / kModulePixels);
            picture.Row(y)[x] = column < row.size() && row[column] ? 0x000000 : 0xFFFFFF;
        }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("terminal-qr-" + std::to_string(getpid()) + ".png")).string();
    std::string error;
    if (!WritePng(path, picture, &error)) return "";
    std::string decoded;
    // If zbarimg cannot be started, decoded stays empty. Its error output is discarded.
    if (FILE* zbar = popen(("/usr/bin/zbarimg --quiet --raw " + path + " 2>/dev/null").c_str(), "r")) {
        char buffer[512];
        size_t got = 0;
        while ((got = fread(buffer, 1, sizeof buffer, zbar)) > 0) decoded.append(buffer, got);
        pclose(zbar);
    }
    std::filesystem::remove(path);
    while (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    return decoded;
}

}  // namespace panel::testing_support
