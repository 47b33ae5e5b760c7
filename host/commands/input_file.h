// Reading a file the user names: a panel file, a script, a starting state.
#pragma once

#include <stddef.h>

#include <string>

namespace panel {

// Reads the whole of path into *text. what names the file in messages ("the
// script"). Returns false with what is wrong in *error, the path first and
// escaped: "PATH: cannot read the script", "PATH: cannot read the script: it
// is a folder", or "PATH: the script is larger than N bytes".
bool ReadInputFile(const std::string& path, const char* what, size_t max_bytes, std::string* text, std::string* error);

}  // namespace panel
