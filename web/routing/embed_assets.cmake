# Writes OUTPUT, a C++ source holding the files named in FILES (relative to
# DIR, comma-separated) and in GENERATED_FILES (relative to GENERATED_DIR,
# files made by the build) as byte arrays with their paths and content types,
# for web/routing/assets.h.
set(types_html "text/html; charset=utf-8")
set(types_js "text/javascript; charset=utf-8")
set(types_css "text/css; charset=utf-8")
set(types_svg "image/svg+xml")
set(types_png "image/png")
set(types_webmanifest "application/manifest+json")

set(arrays "")
set(rows "")
set(index 0)
function(embed dir names)
  string(REPLACE "," ";" names "${names}")
  foreach(file IN LISTS names)
    get_filename_component(extension ${file} LAST_EXT)
    string(SUBSTRING "${extension}" 1 -1 extension)
    if(NOT DEFINED types_${extension})
      message(FATAL_ERROR "no content type for ${file}")
    endif()
    file(READ ${dir}/${file} hex HEX)
    string(LENGTH "${hex}" hex_length)
    math(EXPR size "${hex_length} / 2")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(APPEND arrays "const unsigned char kAsset${index}[] = {${bytes}0};\n")
    string(APPEND rows "    {\"/${file}\", \"${types_${extension}}\", kAsset${index}, ${size}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(arrays "${arrays}" PARENT_SCOPE)
  set(rows "${rows}" PARENT_SCOPE)
  set(index "${index}" PARENT_SCOPE)
endfunction()
embed("${DIR}" "${FILES}")
if(GENERATED_FILES)
  embed("${GENERATED_DIR}" "${GENERATED_FILES}")
endif()

file(WRITE ${OUTPUT}.tmp "// Generated from web/assets by web/routing/embed_assets.cmake; do not edit.
#include \"web/routing/assets.h\"

#include <string.h>

namespace panel::web {
namespace {
${arrays}
const Asset kAssets[] = {
${rows}};
}  // namespace

const Asset* FindAsset(const char* path, size_t length) {
    if (length == 1 && path[0] == '/') return FindAsset(\"/index.html\", 11);
    for (const Asset& asset : kAssets)
        if (strlen(asset.path) == length && memcmp(asset.path, path, length) == 0) return &asset;
    return nullptr;
}

}  // namespace panel::web
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
