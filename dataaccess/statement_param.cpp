/*
 * Brings each value to one of three types: integer, real or string. Booleans become 1 or 0, dates
 * become reals, and a NULL takes the type that a value of its kind would have. value and type are
 * set together so that they agree, for a NULL as well.
 */
#include "dataaccess/statement_param.h"

#include <string>

StatementParam::StatementParam(const ZrbDate& v)
    : value(v.isNull() ? ZrbDatavar::nullOf(ZRB_TYPE_REAL) : ZrbDatavar(v.asDouble())),
      type(ZRB_TYPE_REAL) {}

StatementParam::StatementParam(const ZrbReal& v)
    : value(v.isNull() ? ZrbDatavar::nullOf(ZRB_TYPE_REAL) : ZrbDatavar(v.asDouble())),
      type(ZRB_TYPE_REAL) {}

StatementParam::StatementParam(const ZrbDatavar& v) {
  switch (v.getType()) {
    case ZRB_TYPE_BOOLEAN:
      // Set first, because nullOf(type) on the next line reads it.
      type = ZRB_TYPE_INTEGER;
      value = v.isNull() ? ZrbDatavar::nullOf(type) : ZrbDatavar(v.asBool() ? 1 : 0);
      break;
    case ZRB_TYPE_DATE:
      type = ZRB_TYPE_REAL;
      value = v.isNull() ? ZrbDatavar::nullOf(type) : ZrbDatavar(v.asDouble());
      break;
    case ZRB_TYPE_INTEGER:
    case ZRB_TYPE_REAL:
    case ZRB_TYPE_STRING:
      type = v.getType();
      value = v;
      break;
    default:
      // A value without a type is always NULL: a NULL text.
      type = ZRB_TYPE_STRING;
      value = ZrbDatavar::nullOf(type);
      break;
  }
}

// Declares the width only; a longer text is kept uncut.
StatementParam StatementParam::text(const ZrbString& v, int width) {
  StatementParam param(v);
  param.length = width;
  return param;
}

StatementParam StatementParam::flag(char v) {
  StatementParam param(ZrbString(std::string(1, v)));
  param.length = 1;
  return param;
}

StatementParam StatementParam::null(int type) {
  StatementParam param;
  switch (type) {
    case ZRB_TYPE_BOOLEAN:
    case ZRB_TYPE_INTEGER:
      param.type = ZRB_TYPE_INTEGER;
      break;
    case ZRB_TYPE_DATE:
    case ZRB_TYPE_REAL:
      param.type = ZRB_TYPE_REAL;
      break;
    default:
      param.type = ZRB_TYPE_STRING;
      break;
  }
  // A NULL asked for as ZRB_TYPE_DATE is made here as a ZRB_TYPE_REAL one.
  param.value = ZrbDatavar::nullOf(param.type);
  return param;
}

// The declared width counts: the same text with widths 20 and 0 compares unequal.
bool StatementParam::operator==(const StatementParam& other) const {
  return type == other.type && length == other.length && value == other.value;
}
