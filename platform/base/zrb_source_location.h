#ifndef ZORVANEX_PLATFORM_BASE_ZRB_SOURCE_LOCATION_H_
#define ZORVANEX_PLATFORM_BASE_ZRB_SOURCE_LOCATION_H_

// std::source_location for compilers whose standard library leaves it out. GCC 12's library
// declares it only when the compiler offers __builtin_source_location, which clang gained in
// version 15; older clangs (the fuzz build's) get this stand-in over the builtins they do have.
// The build force-includes this header only where a probe finds std::source_location missing
// (cmake/zorvanex.cmake, zr_source_location_fallback), so nothing changes where the library has
// its own.

#include <version>

#if !defined(__cpp_lib_source_location)

#include <cstdint>

namespace std {

struct source_location {
  static constexpr source_location current(const char* file = __builtin_FILE(),
                                           const char* function = __builtin_FUNCTION(),
                                           uint_least32_t line = __builtin_LINE(),
                                           uint_least32_t column = __builtin_COLUMN()) noexcept {
    source_location where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }

  constexpr source_location() noexcept = default;
  constexpr uint_least32_t line() const noexcept { return line_; }
  constexpr uint_least32_t column() const noexcept { return column_; }
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  uint_least32_t line_ = 0;
  uint_least32_t column_ = 0;
};

}  // namespace std

#endif  // !__cpp_lib_source_location

#endif  // ZORVANEX_PLATFORM_BASE_ZRB_SOURCE_LOCATION_H_
