# zr_library(<name> <sources...>): one static library per source folder. Every such library is
# folded whole into the shared library zrrepos, so exported entry points need no reference.
function(zr_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/include)
  set_property(GLOBAL APPEND PROPERTY ZR_LIBRARIES ${name})
endfunction()

# zr_test(<name> <sources...>): one GoogleTest program; link what it tests with
# target_link_libraries(<name> PRIVATE ...) after the call.
function(zr_test name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zr_test_support GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()

function(zr_add_shared_library)
  get_property(libs GLOBAL PROPERTY ZR_LIBRARIES)
  add_library(zrrepos SHARED ${PROJECT_SOURCE_DIR}/cmake/zrrepos_image.cpp)
  target_include_directories(zrrepos PUBLIC ${PROJECT_SOURCE_DIR}/include)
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
