# Checks that every free function declared in the public headers (HEADERS_DIR) is exported by the
# shared library (LIBRARY) and called by the host test (HOST_TEST).
#   cmake -DHEADERS_DIR=<dir> -DLIBRARY=<libzrrepos.so> -DHOST_TEST=<source> -DNM=<nm> -P ...
file(GLOB headers "${HEADERS_DIR}/*.h")
set(functions "")
foreach(header IN LISTS headers)
  file(STRINGS "${header}" lines)
  foreach(line IN LISTS lines)
    # A declaration at file scope starts in column 0 with a type or ZR_EXTERN_C / ZR_EXPORT.
    if(line MATCHES "^[A-Za-z_]" AND
       NOT line MATCHES "^(#|class |struct |enum |union |using |typedef |template|namespace|inline |static |extern \"C\"|constexpr )" AND
       line MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(")
      list(APPEND functions "${CMAKE_MATCH_1}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES functions)
if(NOT functions)
  message(FATAL_ERROR "no function declarations found under ${HEADERS_DIR}")
endif()

execute_process(COMMAND "${NM}" -D -C --defined-only "${LIBRARY}" OUTPUT_VARIABLE exported
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${LIBRARY}")
endif()
file(READ "${HOST_TEST}" host)

set(failures "")
foreach(function IN LISTS functions)
  if(NOT exported MATCHES " T ${function}(\\(|\n)")
    string(APPEND failures "  ${function}: not exported by ${LIBRARY}\n")
  endif()
  if(NOT host MATCHES "[^A-Za-z0-9_]${function}\\(")
    string(APPEND failures "  ${function}: not called by ${HOST_TEST}\n")
  endif()
endforeach()
list(LENGTH functions count)
if(failures)
  message(FATAL_ERROR "declared free functions:\n${failures}")
endif()
message(STATUS "${count} declared free functions, each exported and called by the host test")
