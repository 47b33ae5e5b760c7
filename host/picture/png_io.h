// PNG files of the panel's picture, through libpng.
#pragma once

#include <string>

#include "host/picture/framebuffer.h"

namespace panel {

// Writes the picture as an 8-bit RGB PNG; false with what is wrong in *error.
bool WritePng(const std::string& path, const Framebuffer& picture, std::string* error);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped); false with what is wrong in *error.
bool ReadPng(const std::string& path, Framebuffer* picture, std::string* error);

}  // namespace panel
