# GoogleTest, and where the test programs run:
#   native build        - Debian's libgtest-dev, tests run directly;
#   Windows x64         - GoogleTest built from Debian's googletest sources, tests run under 64-bit Wine
#                         with a prefix of the build's own, initialised once by a setup fixture;
#   Windows x86         - built from the same sources, tests run the same way under 32-bit Wine in the x86
#                         lane (an i386 Debian root, emulated where the kernel cannot run 32-bit code).
include_guard(GLOBAL)
enable_testing()

set(KEL_TEST_PROGRAMS "" CACHE INTERNAL "")

# A Windows build's programs run under Wine with a prefix of the build's own (wine-run.sh): its tests, and
# the main job's demos, which build without the tests.
if(CMAKE_CROSSCOMPILING)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    find_program(KEL_WINE64 NAMES wine64 PATHS /usr/lib/wine /usr/lib64/wine NO_DEFAULT_PATH)
    find_program(KEL_WINE64 NAMES wine64)
    find_program(KEL_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_DEFAULT_PATH)
    find_program(KEL_WINESERVER NAMES wineserver)
    if(NOT KEL_WINE64 OR NOT KEL_WINESERVER)
      message(FATAL_ERROR "64-bit Wine not found: install the package wine64")
    endif()
    set(KEL_WINE_KIND "64-bit Wine")
    set(KEL_WINE_COMMAND "'${KEL_WINE64}'")
    set(KEL_WINESERVER_COMMAND "'${KEL_WINESERVER}'")
    set(KEL_OPEN_SESSION ":")
    set(KEL_CLOSE_SESSION ":")
    set(KEL_TEST_TIMEOUT 120)
  else()
    # 32-bit Wine in the x86 lane (scripts/x86-lane.sh), which `x86-lane.sh setup` builds once.
    set(lane "'${PROJECT_SOURCE_DIR}/scripts/x86-lane.sh'")
    set(KEL_WINE_KIND "32-bit Wine in the x86 lane")
    set(KEL_WINE_COMMAND "${lane} exec wine")
    set(KEL_WINESERVER_COMMAND "${lane} exec wineserver")
    set(KEL_OPEN_SESSION "${lane} start")
    set(KEL_CLOSE_SESSION "${lane} stop")
    # The emulator runs computing code several times slower than the machine: the encoder's cases of
    # encoder_tests take minutes there.
    set(KEL_TEST_TIMEOUT 600)
  endif()
  set(KEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE @ONLY)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)
endif()

if(NOT KELEXE_TESTS)
  set(KEL_RUN_TESTS OFF)
elseif(NOT CMAKE_CROSSCOMPILING)
  find_package(GTest REQUIRED)
  set(KEL_RUN_TESTS ON)
  set(KEL_TEST_TIMEOUT 300)
else()
  set(KEL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (Debian package googletest)")
  if(NOT EXISTS ${KEL_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${KEL_GOOGLETEST_SOURCE}: install the package googletest")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${KEL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # The first start of a prefix takes a while and writes it; no test may start before it is done. The
  # display and the wine server started here serve every test of the run, and are stopped after it.
  add_test(NAME wine_start COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --start)
  set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  add_test(NAME wine_stop COMMAND ${CMAKE_BINARY_DIR}/wine-run.sh --stop)
  set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine TIMEOUT 60)
  # A file system of 1 MiB on which a disk really fills up, seen by the programs at a Z: path. Mounted
  # before Wine starts and unmounted after it stops: the x86 lane shows the build folder to its
  # programs with what is mounted in it at that moment.
  set(KEL_SMALL_VOLUME ${CMAKE_BINARY_DIR}/small-volume)
  string(REPLACE "/" "\\\\" KEL_SMALL_VOLUME_WINDOWS "Z:${KEL_SMALL_VOLUME}")
  add_test(NAME small_volume_mount COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/small-volume.sh mount ${KEL_SMALL_VOLUME})
  set_tests_properties(small_volume_mount PROPERTIES FIXTURES_SETUP small_volume TIMEOUT 60)
  add_test(NAME small_volume_unmount COMMAND sh ${PROJECT_SOURCE_DIR}/scripts/small-volume.sh unmount ${KEL_SMALL_VOLUME})
  set_tests_properties(small_volume_unmount PROPERTIES FIXTURES_CLEANUP small_volume TIMEOUT 60)
  set_tests_properties(wine_start wine_stop PROPERTIES FIXTURES_REQUIRED small_volume)
  set(KEL_RUN_TESTS ON)
endif()

# kel_add_test(<name> SOURCES <files...> LIBRARIES <targets...>)
# One test program; registered with CTest where this build's programs can run.
function(kel_add_test name)
  if(NOT KELEXE_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gtest_main kel_warnings)
  set(KEL_TEST_PROGRAMS ${KEL_TEST_PROGRAMS} ${name} CACHE INTERNAL "")
  if(KEL_RUN_TESTS)
    add_test(NAME ${name} COMMAND ${name})
    # A test that hangs (a dialog waiting for a click) must fail, not hold up the run.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${KEL_TEST_TIMEOUT})
    if(CMAKE_CROSSCOMPILING)
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
    endif()
  endif()
endfunction()
