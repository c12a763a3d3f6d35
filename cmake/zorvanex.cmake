# zr_library(<name> <sources...>): one static library per source folder. Every such library is
# folded whole into the shared library zrrepos, so exported entry points need no reference.
# With -DZR_UNITY_BUILD=ON (scripts/test.sh) the library compiles its sources eight at a time, so
# the headers they share are parsed once per batch: two sources of one folder may then not define
# the same name in their anonymous namespaces.
function(zr_library name)
  add_library(${name} STATIC ${ARGN})
  if(ZR_UNITY_BUILD)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include
                                           ${PROJECT_BINARY_DIR}/include)
  set_property(GLOBAL APPEND PROPERTY ZR_LIBRARIES ${name})
endfunction()

# zr_dac_driver(<name> <factory> <sources...>): a built-in driver of the connection library, a
# library whose function <factory>() returns the driver; zr_dac_builtin registers it.
function(zr_dac_driver name factory)
  zr_library(${name} ${ARGN})
  target_link_libraries(${name} PUBLIC zr_dac)
  set_property(GLOBAL APPEND PROPERTY ZR_DAC_DRIVERS ${name})
  set_property(GLOBAL APPEND PROPERTY ZR_DAC_DRIVER_FACTORIES ${factory})
endfunction()

# zr_check_layering(): each folder library may link only libraries made before it (the folders
# are added lowest first), so the libraries form no cycle and no folder reaches above itself.
function(zr_check_layering)
  get_property(libs GLOBAL PROPERTY ZR_LIBRARIES)
  set(below "")
  foreach(lib IN LISTS libs)
    get_target_property(links ${lib} LINK_LIBRARIES)
    if(links)
      foreach(link IN LISTS links)
        if(link IN_LIST libs AND NOT link IN_LIST below)
          message(FATAL_ERROR "${lib} links ${link}, which is not below it")
        endif()
      endforeach()
    endif()
    list(APPEND below ${lib})
  endforeach()
endfunction()

# zr_register_tests(<target>): registers a GoogleTest program with ctest. By default one entry per
# test suite, so a program costs a process per suite and not per case (the entries are listed
# after each link by zr_test_suites.cmake). -DZR_TEST_PER_CASE=ON registers every case instead.
set(ZR_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/zr_test_suites.cmake)
function(zr_register_tests target)
  set_property(GLOBAL APPEND PROPERTY ZR_TEST_PROGRAMS ${target})
  if(ZR_TEST_PER_CASE)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
    return()
  endif()
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D TEST_TARGET=${target} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D CTEST_FILE=${suites} -D TEST_TIMEOUT=900
            -D THREADED_SUITES=${PROJECT_BINARY_DIR}/zr_threaded_suites/${target}.txt
            -P ${ZR_TEST_SUITES_SCRIPT}
    BYPRODUCTS ${suites}
    VERBATIM)
  file(WRITE ${include}
       "if(EXISTS \"${suites}\")\n"
       "  include(\"${suites}\")\n"
       "else()\n"
       "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# zr_threaded_tests(): after every test program is added, finds the programs that start threads
# (a source of theirs names std::thread, std::jthread or std::async) and makes the target
# zr_threaded_tests, which builds them all, and zr_threaded_tests.txt in the build folder, their
# names one a line. The suites such a source defines (TEST, TEST_F, TEST_P, TYPED_TEST) are the
# ones that start threads (the library starts none of its own): zr_threaded_suites/<program>.txt
# names them, and their ctest entries get the label threaded. scripts/tsan.sh builds the programs
# and runs those entries.
function(zr_threaded_tests)
  get_property(programs GLOBAL PROPERTY ZR_TEST_PROGRAMS)
  set(threaded "")
  file(REMOVE_RECURSE ${PROJECT_BINARY_DIR}/zr_threaded_suites)
  foreach(program IN LISTS programs)
    get_target_property(sources ${program} SOURCES)
    get_target_property(dir ${program} SOURCE_DIR)
    set(suites "")
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir} OUTPUT_VARIABLE path)
      if(EXISTS ${path} AND NOT IS_DIRECTORY ${path})
        file(STRINGS ${path} starts REGEX "std::(thread|jthread|async)[^_A-Za-z0-9]")
        if(starts)
          list(APPEND threaded ${program})
          file(STRINGS ${path} defined REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
          foreach(line IN LISTS defined)
            if(line MATCHES "^[A-Z_]+\\(([A-Za-z0-9_]+)")
              list(APPEND suites ${CMAKE_MATCH_1})
            endif()
          endforeach()
        endif()
      endif()
    endforeach()
    if(suites)
      list(REMOVE_DUPLICATES suites)
      list(JOIN suites "\n" lines)
      file(WRITE ${PROJECT_BINARY_DIR}/zr_threaded_suites/${program}.txt "${lines}\n")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES threaded)
  add_custom_target(zr_threaded_tests DEPENDS ${threaded})
  list(JOIN threaded "\n" lines)
  file(WRITE ${PROJECT_BINARY_DIR}/zr_threaded_tests.txt "${lines}\n")
endfunction()

# zr_test_cost(<test>): gives a ctest entry made by add_test its cost from zr_test_costs.cmake.
include(${CMAKE_CURRENT_LIST_DIR}/zr_test_costs.cmake)
function(zr_test_cost test)
  zr_test_cost_of(${test} cost)
  if(cost)
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endif()
endfunction()

# zr_test(<name> <sources...>): one GoogleTest program; link what it tests with
# target_link_libraries(<name> PRIVATE ...) after the call. GoogleTest's headers are precompiled
# once (zr_test_pch) and shared by every test program.
function(zr_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zr_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  zr_test_precompiled_headers(${name})
  zr_test_unity_build(${name})
  zr_register_tests(${name})
endfunction()

# zr_test_unity_build(<target>): with -DZR_UNITY_TESTS=ON (scripts/test.sh) a test program or test
# library compiles its sources as one unit, so GoogleTest's and the library's headers are parsed
# once per program. Two sources of one program may then not define the same name in their
# anonymous namespaces, nor the same test twice.
function(zr_test_unity_build target)
  if(ZR_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  endif()
endfunction()

# zr_test_precompiled_headers(<target>): the target compiles against the shared precompiled
# GoogleTest headers.
function(zr_test_precompiled_headers target)
  if(TARGET zr_test_pch)
    target_precompile_headers(${target} REUSE_FROM zr_test_pch)
  endif()
endfunction()

function(zr_add_shared_library)
  get_property(libs GLOBAL PROPERTY ZR_LIBRARIES)
  add_library(zrrepos SHARED ${PROJECT_SOURCE_DIR}/cmake/zrrepos_image.cpp)
  add_library(zorvanex::zrrepos ALIAS zrrepos)
  # libzrrepos.so -> libzrrepos.so.<major> (the SONAME) -> libzrrepos.so.<major>.<minor>.<patch>.
  set_target_properties(zrrepos PROPERTIES VERSION ${PROJECT_VERSION}
                                           SOVERSION ${PROJECT_VERSION_MAJOR})
  # Hosts get the headers and the C++20 their headers need; an installed package carries the same.
  target_include_directories(zrrepos PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                            $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/include>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(zrrepos PUBLIC cxx_std_20)
  if(libs)
    # The folder libraries depend on each other, so a link feature (which must then apply to every
    # mention of a library) cannot be used; the archives are wrapped in plain linker flags and the
    # targets listed afterwards bring in their own dependencies.
    set(archives "")
    foreach(lib IN LISTS libs)
      list(APPEND archives "$<TARGET_FILE:${lib}>")
    endforeach()
    target_link_libraries(zrrepos PRIVATE -Wl,--whole-archive ${archives} -Wl,--no-whole-archive
                                          ${libs})
    add_dependencies(zrrepos ${libs})
  endif()
  target_link_options(zrrepos PRIVATE -Wl,--no-undefined
                     -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/zrrepos.map)
  set_property(TARGET zrrepos APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/zrrepos.map)
endfunction()

# zr_source_location_fallback(): where the C++ library leaves std::source_location out (GCC 12's
# library under clang before 15), every C++ source is compiled with the platform's stand-in
# force-included. Compilers that have it build as they are.
function(zr_source_location_fallback)
  include(CheckCXXSourceCompiles)
  check_cxx_source_compiles(
    "#include <source_location>\nint main() { return static_cast<int>(std::source_location::current().line()); }"
    ZR_HAVE_SOURCE_LOCATION)
  if(NOT ZR_HAVE_SOURCE_LOCATION)
    add_compile_options(
      "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-include ${PROJECT_SOURCE_DIR}/platform/base/zrb_source_location.h>")
  endif()
endfunction()
