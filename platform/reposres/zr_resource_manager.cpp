/*
 * Makes and parses the identity texts of databases, tables, files and repository objects, and
 * derives display names and types from DSNs. The make methods check their required fields and then
 * share makeIdentity, which escapes and joins the fields and enforces the length bound. The parse
 * and split methods share parseIdentity, which undoes the escaping and checks the tag and the
 * field count. A manager's only state is the ConnectionRules it was created with, so current and
 * earlier managers differ just in how they strip and name connection texts.
 */
#include "platform/reposres/zr_resource_manager.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/reposres/zr_connection_text.h"

namespace {

constexpr size_t kMaxIdentityBytes = 255;
constexpr char kSeparator = '|';
constexpr char kEscape = '\\';

constexpr std::string_view kDatabaseTag = "DB";
constexpr std::string_view kTableTag = "TABLE";
constexpr std::string_view kFileTag = "FILE";
constexpr std::string_view kObjectTag = "OBJECT";

// The separator comes first, so an empty field still leaves its mark and the field count stays
// fixed. The field a|b is written as "|a\|b".
void appendField(std::string& out, std::string_view field) {
  out += kSeparator;
  for (char c : field) {
    if (c == kSeparator || c == kEscape) out += kEscape;
    out += c;
  }
}

// Joins the tag and the fields into identity, or empties it when the result is too long.
bool makeIdentity(std::string_view tag, std::initializer_list<std::string_view> fields,
                  ZrbString& identity) {
  std::string text(tag);
  for (std::string_view field : fields) appendField(text, field);
  // Measured on the finished text, so the tag, separators and escapes count too. An over-long
  // identity is refused rather than cut, since two resources with the same beginning could
  // otherwise share one.
  if (text.size() > kMaxIdentityBytes) {
    identity = ZrbString("");
    return false;
  }
  identity = ZrbString(std::move(text));
  return true;
}

// The fields of an identity with the given tag and field count.
std::optional<std::vector<std::string>> parseIdentity(std::string_view identity,
                                                      std::string_view tag, size_t count) {
  // The tag must be followed by a separator, so "DBX|a|b" is not taken for a DB identity. The size
  // test keeps the index below within the text.
  if (!identity.starts_with(tag) || identity.size() == tag.size() ||
      identity[tag.size()] != kSeparator) {
    return std::nullopt;
  }
  // Starts with one field because each separator opens another: "DB||x" gives an empty field and
  // "x".
  std::vector<std::string> fields(1);
  for (size_t i = tag.size() + 1; i < identity.size(); ++i) {
    const char c = identity[i];
    // Tested before the separator, or an escaped '|' would split the field. Both "a\\b" and "a\b"
    // read as a\b, because a lone backslash falls through to the last branch.
    if (c == kEscape && i + 1 < identity.size() &&
        (identity[i + 1] == kEscape || identity[i + 1] == kSeparator)) {
      fields.back() += identity[++i];
    } else if (c == kSeparator) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (fields.size() != count) return std::nullopt;
  return fields;
}

// Equals the path's size when the path ends in a separator; callers use this to detect a missing
// file name.
size_t fileNameStart(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? 0 : last + 1;
}

// How a manager leaves the passwords out of a connection text and names it.
struct ConnectionRules {
  // Its result goes into database and table identities, so changing what it removes changes the
  // identity of the same connection.
  std::string (*strip)(std::string_view text);
  std::string (*displayName)(std::string_view text);
};
constexpr ConnectionRules kCurrentRules = {zrStripConnectionPasswords, zrConnectionDisplayName};
constexpr ConnectionRules kEarlierRules = {zrEarlierStripConnectionPasswords,
                                           zrEarlierConnectionDisplayName};
constexpr ConnectionRules kClientReadRules = {zrClientReadStripConnectionPasswords,
                                              zrClientReadConnectionDisplayName};

class ZrResourceManagerImpl final : public ZrResourceManager {
 public:
  explicit ZrResourceManagerImpl(const ConnectionRules& rules) : rules_(rules) {}

  bool makeDatabaseIdentity(const ZrbString& dsn, const ZrbString& dsnType,
                            ZrbString& identity) const override {
    if (dsn.isEmpty()) {
      identity = ZrbString("");
      return false;
    }
    // strip returns a temporary string that the list merely views. It lives until this statement
    // ends, by which time makeIdentity has copied it.
    return makeIdentity(kDatabaseTag, {dsnType.view(), rules_.strip(dsn.view())}, identity);
  }

  bool makeTableIdentity(const ZrbString& dsn, const ZrbString& dsnType, const ZrbString& catalog,
                         const ZrbString& schema, const ZrbString& table,
                         ZrbString& identity) const override {
    if (table.isEmpty()) {
      identity = ZrbString("");
      return false;
    }
    return makeIdentity(
        kTableTag,
        {dsnType.view(), rules_.strip(dsn.view()), catalog.view(), schema.view(), table.view()},
        identity);
  }

  bool makeObjectIdentity(const ZrbString& repositoryRef, const ZrbString& typeName,
                          const ZrbString& id, const ZrbString& uuid,
                          ZrbString& identity) const override {
    // Either id is enough. The absent one stays as an empty field, as in "OBJECT|ref|Task||u1", so
    // parsing still finds four fields.
    if (typeName.isEmpty() || (id.isEmpty() && uuid.isEmpty())) {
      identity = ZrbString("");
      return false;
    }
    return makeIdentity(kObjectTag, {repositoryRef.view(), typeName.view(), id.view(), uuid.view()},
                        identity);
  }

  bool makeFileIdentity(const ZrbString& path, ZrbString& name,
                        ZrbString& identity) const override {
    if (path.isEmpty()) {
      identity = ZrbString("");
      return false;
    }
    // Done before the name is set, so a path too long for an identity leaves the caller's name
    // alone.
    if (!makeIdentity(kFileTag, {path.view()}, identity)) return false;
    if (name.isEmpty()) {
      const std::string_view fileName = path.view().substr(fileNameStart(path.view()));
      // "/data/x.csv" is named "x.csv"; "/data/" has nothing after its last separator and is named
      // "/data/".
      name = ZrbString(fileName.empty() ? path.view() : fileName);
    }
    return true;
  }

  bool splitFileIdentity(const ZrbString& identity, ZrbString& directory,
                         ZrbString& name) const override {
    const auto fields = parseIdentity(identity.view(), kFileTag, 1);
    if (!fields) return false;
    const std::string& path = (*fields)[0];
    const size_t start = fileNameStart(path);
    // Checked before the outputs are written, so a path such as "/data/" leaves them untouched.
    if (start == path.size()) return false;
    directory = ZrbString(path.substr(0, start));
    name = ZrbString(path.substr(start));
    return true;
  }

  bool getDsnDisplayName(const ZrbString& dsn, ZrbString& displayName) const override {
    if (dsn.isEmpty()) return false;
    displayName = ZrbString(rules_.displayName(dsn.view())).truncateBytes(kMaxIdentityBytes);
    return true;
  }

  bool getDsnType(const ZrbString& dsn, ZrbString& type) const override {
    const std::optional<std::string> named = zrConnectionValue(dsn.view(), "ZRXTYPE");
    // An empty ZRXTYPE value counts as none, so the caller's preset type survives. A value of
    // "odbc" gives "ODBC".
    if (!named || named->empty()) return false;
    type = ZrbString(*named).uppercase();
    return true;
  }

  bool parseTableIdentity(const ZrbString& identity, ZrbString& dsn, ZrbString& dsnType,
                          ZrbString& catalog, ZrbString& schema, ZrbString& table) const override {
    const auto fields = parseIdentity(identity.view(), kTableTag, 5);
    if (!fields) return false;
    // The identity holds the type before the DSN, the reverse of the parameter order. The DSN
    // comes back as it was stored, already stripped, so it may lack the password needed to
    // connect.
    dsnType = ZrbString((*fields)[0]);
    dsn = ZrbString((*fields)[1]);
    catalog = ZrbString((*fields)[2]);
    schema = ZrbString((*fields)[3]);
    table = ZrbString((*fields)[4]);
    return true;
  }

  bool parseDatabaseIdentity(const ZrbString& identity, ZrbString& dsn,
                             ZrbString& dsnType) const override {
    const auto fields = parseIdentity(identity.view(), kDatabaseTag, 2);
    if (!fields) return false;
    dsnType = ZrbString((*fields)[0]);
    dsn = ZrbString((*fields)[1]);
    return true;
  }

  bool parseObjectIdentity(const ZrbString& identity, ZrbString& repositoryRef, ZrbString& typeName,
                           ZrbString& id, ZrbString& uuid) const override {
    // Only the tag and the field count are checked: "OBJECT||||" parses into four empty texts,
    // although makeObjectIdentity would refuse to make it.
    const auto fields = parseIdentity(identity.view(), kObjectTag, 4);
    if (!fields) return false;
    repositoryRef = ZrbString((*fields)[0]);
    typeName = ZrbString((*fields)[1]);
    id = ZrbString((*fields)[2]);
    uuid = ZrbString((*fields)[3]);
    return true;
  }

  void release() override { delete this; }

 private:
  // Refers to one of the namespace constants above, which outlive any manager; a temporary passed
  // to the constructor would leave it dangling.
  const ConnectionRules& rules_;
};

}  // namespace

ZrResourceManager* createZrResourceManager() {
  return new (std::nothrow) ZrResourceManagerImpl(kCurrentRules);
}

ZrResourceManager* createEarlierZrResourceManager(ZrEarlierRules rules) {
  return new (std::nothrow) ZrResourceManagerImpl(
      rules == ZrEarlierRules::kClientRead ? kClientReadRules : kEarlierRules);
}
