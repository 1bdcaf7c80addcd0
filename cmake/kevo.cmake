# Helpers shared by the folders' CMakeLists.

# An optimised build (the package's, the test suite's normal one) takes the distribution's
# hardening flags from dpkg-buildflags: stack protection, fortified functions, read-only
# relocations bound at start-up. Its objects leave out the compiler's identification (.comment),
# which neither the programs nor kevo-dev's library need. The build type keeps its own
# optimisation and debug options, and the sanitizer and fuzzer builds, which bring their own
# run-time checks, take none of this.
option(KEVO_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
function(kevo_use_distribution_flags)
  if(NOT KEVO_HARDENING OR KEVO_SANITIZE OR KEVO_FUZZ OR CMAKE_BUILD_TYPE STREQUAL "Debug"
     OR CMAKE_BUILD_TYPE STREQUAL "")
    return()
  endif()
  add_compile_options(-fno-ident)
  find_program(KEVO_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT KEVO_DPKG_BUILDFLAGS)
    message(STATUS "dpkg-buildflags not found: no hardening flags")
    return()
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
        "DEB_CXXFLAGS_MAINT_STRIP=-g -O2" ${KEVO_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    if(kind STREQUAL "LDFLAGS")
      add_link_options(${flags})
    else()
      add_compile_options(${flags})
    endif()
  endforeach()
endfunction()

# kevo_add_tests(NAME SOURCES... LIBS...): one GoogleTest program, its tests registered with CTest.
function(kevo_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KEVO_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Parameterised cases are listed by their generated names, without their parameter's bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES ENVIRONMENT "KEVO_SOURCE_DIR=${PROJECT_SOURCE_DIR};KEVO_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# kevo_add_fuzzer(NAME SOURCES... LIBS...): a libFuzzer target, built only with KEVO_FUZZ.
# Fuzzer names start with fuzz_ so that scripts/test can find and run them all.
function(kevo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT KEVO_FUZZ)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# kevo_install_program(NAME): a program of the package, installed in bin/, with the C++ runtime
# (libstdc++ and libgcc) linked in instead of loaded beside it. A door starts once a call and
# waits beside the BBS's other nodes: loading and relocating the shared runtime was most of its
# start-up and a large part of the private memory of each node. The sanitizer and fuzzer builds
# keep the shared runtime, which their own libraries use.
function(kevo_install_program name)
  if(NOT KEVO_SANITIZE AND NOT KEVO_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  install(TARGETS ${name})
endfunction()
