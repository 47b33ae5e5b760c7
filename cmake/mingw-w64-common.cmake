# What the two mingw-w64 toolchain files share; GAUGE_MINGW_TRIPLET names the target.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR ${GAUGE_MINGW_TRIPLET})

# The cross tools on PATH: the compilers with POSIX threads (Debian names them
# <triplet>-g++-posix beside the win32-threads ones), else the plain names.
find_program(GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_CC NAMES ${GAUGE_MINGW_TRIPLET}-gcc-posix ${GAUGE_MINGW_TRIPLET}-gcc)
find_program(GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_CXX NAMES ${GAUGE_MINGW_TRIPLET}-g++-posix ${GAUGE_MINGW_TRIPLET}-g++)
find_program(GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_RC NAMES ${GAUGE_MINGW_TRIPLET}-windres)
foreach(tool CC CXX RC)
  if(NOT GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_${tool})
    message(FATAL_ERROR "The mingw-w64 cross tools for ${GAUGE_MINGW_TRIPLET} (${GAUGE_MINGW_TRIPLET}-gcc, "
      "-g++ and -windres) are not on PATH: install mingw-w64 (scripts/setup.sh does, from "
      "scripts/packages/test-windows.txt)")
  endif()
endforeach()
set(CMAKE_C_COMPILER ${GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_CC})
set(CMAKE_CXX_COMPILER ${GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_CXX})
set(CMAKE_RC_COMPILER ${GAUGE_MINGW_${CMAKE_SYSTEM_PROCESSOR}_RC})

# The target's headers and libraries, where the distribution puts them.
foreach(root /usr/${GAUGE_MINGW_TRIPLET} /usr/${GAUGE_MINGW_TRIPLET}/sys-root/mingw)
  if(IS_DIRECTORY ${root})
    list(APPEND CMAKE_FIND_ROOT_PATH ${root})
  endif()
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
