# Cross build for 32-bit Windows with Debian's mingw-w64 (posix threads).
# Its DLLs compile and link; Debian's Wine is 64-bit only, so they are checked
# with objdump but not run.
set(GAUGE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
