# Helpers that build a gauge module and its resources.

# gauge_resource_generator(<target> SOURCES ...): a module's resource
# generator program (its sources call RunResourceGenerator).
# In a cross build (Windows) the generator must run on the build machine, so
# it is taken from a native build of the same tree, GAUGE_NATIVE_TOOLS_DIR, at
# the same place, and <target>_native brings it up to date there (flock keeps
# a 64-bit and a 32-bit build from building in that tree at the same time).
function(gauge_resource_generator target)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(CMAKE_CROSSCOMPILING)
    file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR})
    set(program ${GAUGE_NATIVE_TOOLS_DIR}/${relative}/${target})
    add_custom_target(${target}_native
      COMMAND flock ${GAUGE_NATIVE_TOOLS_DIR}/.resource-generators.lock
        ${CMAKE_COMMAND} --build ${GAUGE_NATIVE_TOOLS_DIR} --target ${target}
      BYPRODUCTS ${program}
      COMMENT "Native resource generator: ${target}"
      VERBATIM)
    add_executable(${target} IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${program})
    return()
  endif()
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE resgen)
endfunction()

# gauge_resources(<out var> <generator target>): runs the generator into
# <build>/resources/<generator target> and embeds its output; sets <out var>
# to the generated source file (on Windows: the generated resource script).
function(gauge_resources out_var generator)
  set(dir ${CMAKE_BINARY_DIR}/resources/${generator})
  if(WIN32)
    # Windows: the resource script, compiled into the DLL by windres.
    add_custom_command(
      OUTPUT ${dir}/resources.rc ${dir}/manifest.txt
      COMMAND ${generator} --out ${dir}
      DEPENDS ${generator}_native $<TARGET_FILE:${generator}>
      COMMENT "Generating resources: ${generator}"
      VERBATIM)
    set(${out_var} ${dir}/resources.rc PARENT_SCOPE)
    return()
  endif()
  add_custom_command(
    OUTPUT ${dir}/resources.cpp ${dir}/manifest.txt ${dir}/resources.rc
    COMMAND ${generator} --out ${dir}
    COMMAND embed_resources ${dir}/manifest.txt ${dir}/resources.cpp
    DEPENDS ${generator} embed_resources
    COMMENT "Generating resources: ${generator}"
    VERBATIM)
  set(${out_var} ${dir}/resources.cpp PARENT_SCOPE)
endfunction()

# gauge_module(<target> NAME <gauge name> GENERATOR <generator target> SOURCES ... [LIBRARIES ...])
# Makes <target>_code, an object library of the module's own sources (unit
# tests link it with the frame and the fake platform), and <target>, the
# loadable module "<gauge name>.so" in <build>/modules: the module's code, the
# frame, the POSIX platform backend and the embedded resources. On Windows it
# is "<gauge name>.dll" with the Win32 backend and the resources compiled in.
function(gauge_module target)
  cmake_parse_arguments(ARG "" "NAME;GENERATOR" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${target}_code OBJECT ${ARG_SOURCES})
  target_link_libraries(${target}_code PUBLIC platform_headers)
  target_include_directories(${target}_code PUBLIC ${GAUGE_ROOT})
  gauge_resources(resources ${ARG_GENERATOR})
  if(WIN32)
    set(backend platform_win32)
  else()
    set(backend platform_posix)
  endif()
  add_library(${target} MODULE
    $<TARGET_OBJECTS:${target}_code>
    $<TARGET_OBJECTS:frame>
    $<TARGET_OBJECTS:${backend}_entry>
    ${resources})
  target_include_directories(${target} PRIVATE ${GAUGE_ROOT})
  target_link_libraries(${target} PRIVATE ${backend} ${ARG_LIBRARIES})
  if(WIN32)
    # "<gauge name>.dll" that needs no mingw runtime DLL beside it.
    target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
  endif()
  if(NOT WIN32)
    # The platform backend's symbols stay the module's own: the program's
    # watched-view table is the one the process shares, never a module's
    # (platform/posix/view_faults.h).
    target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL)
  endif()
  # Every symbol resolved inside the module (the sanitizer runtimes live in
  # the host program, so the check is left out of sanitizer builds).
  if(NOT GAUGE_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${ARG_NAME}
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules)
endfunction()

# gauge_unit_test(<target> MODULE <module target> SOURCES ... [LIBRARIES ...]):
# a GoogleTest program of the module's code, the frame and the fake platform.
function(gauge_unit_test target)
  cmake_parse_arguments(ARG "" "MODULE" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES} $<TARGET_OBJECTS:${ARG_MODULE}_code> $<TARGET_OBJECTS:frame>)
  target_include_directories(${target} PRIVATE ${GAUGE_ROOT})
  target_link_libraries(${target} PRIVATE platform_fake test_host GTest::gtest GTest::gtest_main ${ARG_LIBRARIES})
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60)
endfunction()
