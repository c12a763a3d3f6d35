# What `cmake --install` puts under the prefix (and `cpack -G DEB` packs): the shared library with
# its SONAME links, the public headers, the table sets and the files a host builds with (a CMake
# package and a pkg-config file). Nothing of the tests, benchmarks, examples or the build tree.
# The folders are GNUInstallDirs' relative ones, so the tree can be installed under any prefix and
# moved afterwards: the library finds its table sets from its own place (zrbDefaultTableSetFolder),
# the pkg-config file finds the prefix from its own.
include(CMakePackageConfigHelpers)

set(ZR_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zorvanex)
set(ZR_INSTALL_TABLESETDIR ${CMAKE_INSTALL_DATADIR}/zorvanex/reposcreate)
foreach(dir IN ITEMS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_DATADIR)
  if(IS_ABSOLUTE "${${dir}}")
    message(FATAL_ERROR "${dir} must be relative to the prefix (it is ${${dir}})")
  endif()
endforeach()

# The installed library looks for its table sets at this path from its own folder; a library in the
# build tree takes etc/reposcreate of the sources instead.
file(RELATIVE_PATH ZR_TABLESETS_FROM_LIBDIR /prefix/${CMAKE_INSTALL_LIBDIR}
     /prefix/${ZR_INSTALL_TABLESETDIR})
target_compile_definitions(zr_base PRIVATE
  ZR_TABLESETS_FROM_LIBDIR="${ZR_TABLESETS_FROM_LIBDIR}"
  ZR_BUILD_TREE="${PROJECT_BINARY_DIR}"
  ZR_SOURCE_TABLESETS="${PROJECT_SOURCE_DIR}/etc/reposcreate")

install(TARGETS zrrepos EXPORT zorvanexTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY include/zorvanex/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvanex
        FILES_MATCHING PATTERN "*.h")
install(FILES ${PROJECT_BINARY_DIR}/include/zorvanex/zr_version_numbers.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorvanex)
install(DIRECTORY etc/reposcreate/ DESTINATION ${ZR_INSTALL_TABLESETDIR}
        FILES_MATCHING PATTERN "*.xml")

# find_package(zorvanex CONFIG): the imported target zorvanex::zrrepos.
install(EXPORT zorvanexTargets NAMESPACE zorvanex:: DESTINATION ${ZR_INSTALL_CMAKEDIR})
configure_package_config_file(cmake/zorvanexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zorvanexConfig.cmake
                              INSTALL_DESTINATION ${ZR_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvanexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvanexConfig.cmake
              ${PROJECT_BINARY_DIR}/zorvanexConfigVersion.cmake
        DESTINATION ${ZR_INSTALL_CMAKEDIR})

# pkg-config --cflags --libs zorvanex. Under /usr (the Debian package's prefix) the file names the
# prefix as it is, so pkg-config leaves out -I/usr/include and -L/usr/lib as the compiler's own
# folders; under any other prefix it finds the prefix from its own folder, so the tree may be moved.
# The prefix is only known when installing (cmake --install --prefix, cpack), so both files are made
# here and the install picks one.
file(RELATIVE_PATH ZR_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" ZR_PC_TO_PREFIX "${ZR_PC_TO_PREFIX}")
set(ZR_PC_PREFIX "\${pcfiledir}/${ZR_PC_TO_PREFIX}")
configure_file(cmake/zorvanex.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/relocatable/zorvanex.pc @ONLY)
set(ZR_PC_PREFIX /usr)
configure_file(cmake/zorvanex.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/usr/zorvanex.pc @ONLY)
install(CODE "set(zr_pc_made \"${PROJECT_BINARY_DIR}/pkgconfig\")
set(zr_pc_dir \"${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")
install(CODE [[
  string(REGEX REPLACE "/+$" "" zr_prefix "${CMAKE_INSTALL_PREFIX}")
  set(zr_pc_kind relocatable)
  if(zr_prefix STREQUAL "/usr")
    set(zr_pc_kind usr)
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${zr_pc_dir}" TYPE FILE
       FILES "${zr_pc_made}/${zr_pc_kind}/zorvanex.pc")
]])

# cpack -G DEB: one package of the installed tree under /usr; its run-time dependencies (libsqlite3,
# libpq, libxml2, libuuid, the C++ run time) are read from the library by dpkg-shlibdeps. The
# library is packed stripped (a Release build carries no debug information to keep apart). A package
# that links the library depends on this one at its version or later within the major version (the
# SONAME's), as the shlibs file says. The loader's cache is renewed through dpkg's ldconfig trigger,
# so the package has no maintainer scripts and `apt-get remove` leaves nothing behind;
# zr_deb_finish.cmake takes out the ldconfig scripts CPack writes and sets Installed-Size from what
# the package holds (CPack counts each symbolic link to the library as another copy of it).
set(CPACK_PACKAGE_NAME zorvanex)
set(CPACK_PACKAGE_VENDOR "zorvanex")
set(CPACK_PACKAGE_CONTACT "zorvanex developers <zorvanex@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "metadata repository library for data-quality results (SQLite file or PostgreSQL)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/deb/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zr_deb_finish.cmake)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
# A parent project that takes the library in through add_subdirectory keeps its own packaging.
if(PROJECT_IS_TOP_LEVEL)
  include(CPack)
endif()
