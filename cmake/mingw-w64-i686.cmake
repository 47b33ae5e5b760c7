# Cross build for 32-bit Windows with mingw-w64 (posix threads), the preset win32:
# the build a 32-bit host loads. Its programs run under 32-bit Wine (wine32:i386).
set(GAUGE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
