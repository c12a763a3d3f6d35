#pragma once

#include "platform/messages/zrb_messages.h"
#include "zorvanex/zrb_datavar.h"

// A message of the repository library's catalogue with its arguments filled in, as every file of
// the administration renders the messages it reports.
template <typename... Args>
ZrbString catalogueMessage(int number, const Args&... args) {
  return zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, number, args...);
}
