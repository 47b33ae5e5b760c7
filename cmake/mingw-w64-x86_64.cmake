# Cross build for 64-bit Windows with mingw-w64 (posix threads), the preset win64:
#   cmake --preset win64 [-DGAUGE_NATIVE_TOOLS_DIR=<a native build of this tree>]
# The resource generators run on the build machine, so they come from a
# native build of the same tree (see cmake/GaugeModule.cmake).
set(GAUGE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
