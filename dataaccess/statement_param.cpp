#include "dataaccess/statement_param.h"

int nullTypeForMarker(const ZrbString& letters, int index, int valueType) {
  if (index < 0 || static_cast<size_t>(index) >= letters.length()) return valueType;
  switch (letters.view()[static_cast<size_t>(index)]) {
    case 'I':
      return ZRB_TYPE_INTEGER;
    case 'D':
      return ZRB_TYPE_DATE;
    case 'S':
      return ZRB_TYPE_STRING;
    case 'R':
      return ZRB_TYPE_REAL;
    case 'B':
      return ZRB_TYPE_BOOLEAN;
    default:
      return valueType;
  }
}
