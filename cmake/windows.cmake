# The Windows build (cross-compiled with cmake/mingw-w64.cmake): static programs that need no
# MinGW libraries beside them, run under Wine in a prefix inside the build tree.

add_link_options(-static)
# The Win32 headers' Unicode names, and nothing older than the system the tool targets.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

set(KESTREL_WINEPREFIX ${CMAKE_BINARY_DIR}/wine)
if(CMAKE_CROSSCOMPILING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh ${KESTREL_WINEPREFIX})
endif()

# Header-only libraries come from the build machine's own headers: a folder in the build tree
# holds links to their folders only, so nothing else of the machine's headers is seen.
set(_kestrel_host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${_kestrel_host_include})
foreach(probe IN ITEMS boost/geometry.hpp nlohmann/json.hpp fmt/format.h CLI/CLI.hpp)
  get_filename_component(dir ${probe} DIRECTORY)
  string(MAKE_C_IDENTIFIER ${dir} var)
  find_path(KESTREL_HEADERS_${var} ${probe} PATHS /usr/include /usr/local/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(CREATE_LINK ${KESTREL_HEADERS_${var}}/${dir} ${_kestrel_host_include}/${dir} SYMBOLIC)
endforeach()

add_library(kestrel_host_headers INTERFACE)
target_include_directories(kestrel_host_headers SYSTEM INTERFACE ${_kestrel_host_include})
add_library(Boost::headers ALIAS kestrel_host_headers)
add_library(nlohmann_json::nlohmann_json ALIAS kestrel_host_headers)
add_library(CLI11::CLI11 ALIAS kestrel_host_headers)
add_library(kestrel_fmt_header_only INTERFACE)
target_link_libraries(kestrel_fmt_header_only INTERFACE kestrel_host_headers)
target_compile_definitions(kestrel_fmt_header_only INTERFACE FMT_HEADER_ONLY)
add_library(fmt::fmt ALIAS kestrel_fmt_header_only)

# GoogleTest from the sources that Debian's libgtest-dev ships, built for Windows here.
if(KESTREL_TESTS)
  find_path(KESTREL_GOOGLETEST_SOURCE CMakeLists.txt PATHS /usr/src/googletest
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${KESTREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
