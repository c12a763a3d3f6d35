#ifndef ZORVANEX_PLATFORM_MESSAGES_ZRB_MESSAGES_H_
#define ZORVANEX_PLATFORM_MESSAGES_ZRB_MESSAGES_H_

#include <span>
#include <string_view>

#include "platform/base/zrb_format.h"
#include "zorvanex/zrb_string.h"

// The four message catalogues, by the names the code fetches them with.
inline constexpr const char* kCatalogRepositoryLibrary = "Repository Library";  // "RL"
inline constexpr const char* kCatalogMonitorRepository = "Monitor Repository";  // "MR"
inline constexpr const char* kCatalogMonitorAdmin = "Monitor Admin";            // "MA"
inline constexpr const char* kCatalogProfileEngine = "Profile Engine";          // "PE"

// Symbolic names of every message: ZRMSG_<catalogue>_<name> = number (messages.def).
enum ZrbMessageId : int {
#define ZR_MESSAGE(cat, number, name, text) ZRMSG_##cat##_##name = number,
#include "platform/messages/messages.def"
#undef ZR_MESSAGE
};

// Renders message number of the named catalogue as "<prefix><number>: <text>" (for example
// "RL1296: ..."), its text formatted with the arguments. A catalogue or number that is not
// defined renders as its id and the arguments, and logs one warning per id. sourceFile and line
// name the caller (kept for the log of an unknown id).
ZrbString zrb_get_messageV(const char* sourceFile, int line, std::string_view catalogue, int number,
                           std::span<const ZrbFormatArg> args);

template <typename... Args>
ZrbString zrb_get_message(const char* sourceFile, int line, std::string_view catalogue, int number,
                          const Args&... args) {
  const ZrbFormatArg packed[] = {ZrbFormatArg(args)..., ZrbFormatArg()};
  return zrb_get_messageV(sourceFile, line, catalogue, number,
                          std::span<const ZrbFormatArg>(packed, sizeof...(Args)));
}

// The "RL" / "MR" / "MA" / "PE" prefix of a catalogue name, or null when unknown.
const char* zrbCatalogPrefix(std::string_view catalogue);

// Whether a message is defined (tests check that every cited message exists).
bool zrbMessageDefined(std::string_view catalogue, int number);

#endif  // ZORVANEX_PLATFORM_MESSAGES_ZRB_MESSAGES_H_
