// The page's files, compiled into the program (generated from web/assets/ at
// build time): the server answers only these paths and never reads a file.
#pragma once

#include <stddef.h>

namespace panel::web {

struct Asset {
    const char* path;          // "/index.html"
    const char* content_type;  // "text/html; charset=utf-8"
    const unsigned char* bytes;
    size_t size;
};

// The asset served at path, or null. "/" is "/index.html".
const Asset* FindAsset(const char* path, size_t length);

}  // namespace panel::web
