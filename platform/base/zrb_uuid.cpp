#include "platform/base/zrb_uuid.h"

#include <uuid/uuid.h>

ZrbString zrbGetUUID() {
  uuid_t id;
  uuid_generate_random(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return ZrbString(text, 36);
}
