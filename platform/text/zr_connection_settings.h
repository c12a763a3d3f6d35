#ifndef ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_SETTINGS_H_
#define ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_SETTINGS_H_

#include <functional>
#include <string>
#include <string_view>

// Settings left out of the two forms a client library's connection value takes, for the names and
// resource identities that keep a connection text without its passwords. Which keys name a
// password is the caller's to say: the connection library asks the driver's client, the
// identities made before it did so name PWD and PASSWORD only.

// Whether a setting's key, as written, is left out.
using ZrSettingKeyTest = std::function<bool(std::string_view key)>;

// A keyword/value text ("host=h password='x y' dbname=d") without the settings whose key passes
// removed: the others as written, joined by one blank. A value runs to the first blank, or in
// single quotes to the closing one; a backslash takes the next character into it.
std::string zrRemoveKeywordSettings(std::string_view text, const ZrSettingKeyTest& removed);

// A URI (scheme "://" and the rest) without the password of its user part (see zrUriUserPart) and
// without the query parameters whose key, as written, passes removed.
std::string zrRemoveUriSettings(std::string_view uri, const ZrSettingKeyTest& removed);

#endif  // ZORVANEX_PLATFORM_TEXT_ZR_CONNECTION_SETTINGS_H_
