// Reading a file the user names: a panel file, a script, a starting state.
#pragma once

#include <stddef.h>

#include <string>

namespace panel {

// The most a script or a starting state may hold: far more than any a person
// writes, far less than what would exhaust the memory.
constexpr size_t kMaxScriptBytes = size_t(16) << 20;

// Reads the whole of path, a regular file, into *text, without ever waiting
// to open it (a FIFO or a device is refused, not waited on). what names the
// file in messages ("the script"). Returns false with what is wrong in
// *error, the path first and escaped: "PATH: cannot read the script",
// "PATH: cannot read the script: it is a folder", "PATH: cannot read the
// script: it is not a regular file", or "PATH: the script is larger than N
// bytes".
bool ReadInputFile(const std::string& path, const char* what, size_t max_bytes, std::string* text, std::string* error);

}  // namespace panel
