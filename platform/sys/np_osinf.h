#ifndef ZORVANEX_PLATFORM_SYS_NP_OSINF_H_
#define ZORVANEX_PLATFORM_SYS_NP_OSINF_H_

#include <string>

#include "zorvanex/zrb_string.h"

// The login name of the process's effective user, from the user database. False, with name
// emptied, when the user has no entry there (a container user without a passwd line) or the
// database cannot be read.
bool np_osinf_user(std::string& name);

// The user name stamped into user columns when the caller names none: np_osinf_user cut to at
// most 255 bytes (never inside a UTF-8 character), or the empty text when there is no name. The
// name is looked up once per effective user and then reused.
ZrbString getCurrentUserName();

#endif  // ZORVANEX_PLATFORM_SYS_NP_OSINF_H_
