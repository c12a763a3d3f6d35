# Run by cpack after it made the packages (CPACK_POST_BUILD_SCRIPTS); changes each Debian package:
# - the postinst and postrm CPack writes to call ldconfig are taken out: the package's triggers file
#   (cmake/deb/triggers) has dpkg renew the loader's cache instead, and a package without a postrm
#   is gone entirely after `apt-get remove`, not kept in state rc for a later purge;
# - Installed-Size is set as dpkg-gencontrol counts it: each regular file or symbolic link by its
#   own size in KiB rounded up, each folder as 1 KiB (CPack counts a link by the size of the file it
#   points to, so the library's two links counted as two more copies of it).
function(zr_installed_size_kib root out)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  set(kib 1)  # the root folder
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^DEBIAN(/|$)")
      continue()
    endif()
    set(entry "${root}/${entry}")
    if(IS_SYMLINK "${entry}")
      file(READ_SYMLINK "${entry}" target)
      string(LENGTH "${target}" bytes)
    elseif(IS_DIRECTORY "${entry}")
      set(bytes 1)
    else()
      file(SIZE "${entry}" bytes)
    endif()
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endforeach()
  set(${out} ${kib} PARENT_SCOPE)
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  find_program(ZR_DPKG_DEB dpkg-deb REQUIRED)
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND ${ZR_DPKG_DEB} --raw-extract "${package}" "${tree}"
                  COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${tree}/DEBIAN/postinst" "${tree}/DEBIAN/postrm")
  zr_installed_size_kib("${tree}" kib)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nInstalled-Size: [0-9]+\n" "\nInstalled-Size: ${kib}\n" control
                       "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  # Packed again as CPack packs (CPACK_DEBIAN_COMPRESSION_TYPE, gzip by default).
  set(compression gzip)
  if(CPACK_DEBIAN_COMPRESSION_TYPE MATCHES "^(gzip|xz|zstd|none)$")
    set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
  endif()
  execute_process(COMMAND ${ZR_DPKG_DEB} --root-owner-group -Z${compression} --build "${tree}"
                          "${package}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
