#include <cstdlib>

#include "platform/dac/drivers/pgsql/pg_driver.h"
#include "zorvanex/zrb_string.h"

std::string PgDialect::identifier(std::string_view name) const { return std::string(name); }

std::string PgDialect::typeWord(int type, int length) const {
  switch (type) {
    // The system's integers are 64-bit (counts of a distribution may pass 2^31).
    case ZRB_TYPE_INTEGER:
      return "BIGINT";
    // Never REAL: its six digits would cut dates, which are stored as day numbers with the time
    // of day in the fraction.
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_DATE:
      return "DOUBLE PRECISION";
    default:
      return length > 0 ? "VARCHAR(" + std::to_string(length) + ")" : "VARCHAR";
  }
}

std::string PgDialect::defaultValue(int type) const {
  switch (type) {
    case ZRB_TYPE_STRING:
      return "''";
    case ZRB_TYPE_BOOLEAN:
      return "'0'";
    default:
      return "0";
  }
}

int pgColumnType(std::string_view typeName, int typeModifier, int* length) {
  *length = 0;
  if (typeName == "int2" || typeName == "int4" || typeName == "int8" || typeName == "oid") {
    return ZRB_TYPE_INTEGER;
  }
  if (typeName == "float4" || typeName == "float8" || typeName == "numeric") return ZRB_TYPE_REAL;
  if (typeName == "bool") return ZRB_TYPE_BOOLEAN;
  // The modifier of a character type is its length plus the four bytes of the length word.
  if ((typeName == "varchar" || typeName == "bpchar") && typeModifier > 4) {
    *length = typeModifier - 4;
  }
  return ZRB_TYPE_STRING;
}

std::string pgUpperName(std::string_view name) { return ZrbString(name).uppercase().str(); }
