# kestrel_library(NAME SOURCES file... [LINKS ...]): a static library of the files named (relative
# to the current folder), linking kestrel_build and LINKS publicly. A file named that is not there
# fails the configure.
function(kestrel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  if(NOT ARG_SOURCES OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kestrel_library(${name} SOURCES file... [LINKS ...])")
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC kestrel_build ${ARG_LINKS})
endfunction()

# kestrel_test(NAME [LINKS ...] [LABELS ...] [PROPERTIES ...]): one GoogleTest program from the .cpp
# files of the current folder. Its tests carry the labels, so one group runs alone:
# ctest --preset sanitize -L dxf; PROPERTIES are given to each of its tests.
function(kestrel_test name)
  cmake_parse_arguments(ARG "" "" "LINKS;LABELS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE kestrel_build ${ARG_LINKS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    # Under Wine: one label for the whole Windows suite; a first start in a new prefix is slow.
    # Listed when the tests run, so that Wine runs only under the display the tests are given.
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 120
      DISCOVERY_MODE PRE_TEST PROPERTIES LABELS "windows;${ARG_LABELS}" ${ARG_PROPERTIES})
  else()
    set(property_args)
    if(ARG_LABELS)
      list(APPEND property_args LABELS "${ARG_LABELS}")
    endif()
    list(APPEND property_args ${ARG_PROPERTIES})
    if(property_args)
      set(property_args PROPERTIES ${property_args})
    endif()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} DISCOVERY_TIMEOUT 60
      ${property_args})
  endif()
endfunction()

# kestrel_check_links(TARGET NOT library...): fails the configure when TARGET links any of the
# libraries, itself or through the libraries it links: the layers the folders keep. Called once
# every target is defined.
function(kestrel_check_links target)
  cmake_parse_arguments(ARG "" "" "NOT" ${ARGN})
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    if(t IN_LIST ARG_NOT)
      message(FATAL_ERROR "${target} links ${t}, which it must not")
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    set(properties INTERFACE_LINK_LIBRARIES)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND properties LINK_LIBRARIES)
    endif()
    foreach(property IN LISTS properties)
      get_target_property(links ${t} ${property})
      if(links)
        list(APPEND queue ${links})
      endif()
    endforeach()
  endwhile()
endfunction()
