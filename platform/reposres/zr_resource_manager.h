#ifndef ZORVANEX_PLATFORM_REPOSRES_ZR_RESOURCE_MANAGER_H_
#define ZORVANEX_PLATFORM_REPOSRES_ZR_RESOURCE_MANAGER_H_

#include "zorvanex/zrb_string.h"

// Builds and takes apart the identity texts of lineage resources (databases, tables, files and
// repository objects). Identities are our own format: a kind tag and the fields, separated by
// '|', with '\' and '|' inside a field written as "\\" and "\|":
//   database  "DB|<dsn type>|<dsn>"
//   table     "TABLE|<dsn type>|<dsn>|<catalog>|<schema>|<table>"
//   file      "FILE|<path>"
//   object    "OBJECT|<repository reference>|<type name>|<id>|<uuid>"
// When parsing, a '\' that is not followed by '\' or '|' stands for itself, so a path with
// backslashes put into an identity by macro resolution still reads as written. '%' is an
// ordinary character, so %%NAME%% macros pass through untouched.
//
// Every operation is a pure function of its inputs. An identity never exceeds 255 bytes (making
// a longer one fails) and never holds a password: a connection text is kept in identities and
// display names as the connection library keeps it in names, without every secret its masking
// hides (zrStripConnectionPasswords, read by zrReadConnectionSecrets): password pairs, and the
// password settings and URI passwords of every value nested in the text. A display name is made
// of what is left.
//
// Making fails with an empty identity; parsing and splitting fail with the outputs untouched.
class ZrResourceManager {
 public:
  // Fails when the DSN is empty.
  virtual bool makeDatabaseIdentity(const ZrbString& dsn, const ZrbString& dsnType,
                                    ZrbString& identity) const = 0;
  // Fails when the table is empty; the DSN may be empty.
  virtual bool makeTableIdentity(const ZrbString& dsn, const ZrbString& dsnType,
                                 const ZrbString& catalog, const ZrbString& schema,
                                 const ZrbString& table, ZrbString& identity) const = 0;
  // Fails when the type name is empty or both the id and the uuid are.
  virtual bool makeObjectIdentity(const ZrbString& repositoryRef, const ZrbString& typeName,
                                  const ZrbString& id, const ZrbString& uuid,
                                  ZrbString& identity) const = 0;
  // Fails when the path is empty. The identity depends on the path alone; an empty name is set
  // to the path's file name (the text after the last '/' or '\', or the whole path when that
  // is empty).
  virtual bool makeFileIdentity(const ZrbString& path, ZrbString& name,
                                ZrbString& identity) const = 0;
  // The directory (up to and with the last separator; empty when there is none) and the file
  // name of a file identity, so that directory + name is the path. Fails when the identity is
  // not a file identity or its path ends in a separator.
  virtual bool splitFileIdentity(const ZrbString& identity, ZrbString& directory,
                                 ZrbString& name) const = 0;
  // A name to show for a DSN, made of the DSN without passwords: its DSN= value, else its FILE=
  // value, else its DATABASE= value (with "@" and the HOST= value when there is one), else that
  // text itself; cut to 255 bytes. Fails only for an empty DSN.
  virtual bool getDsnDisplayName(const ZrbString& dsn, ZrbString& displayName) const = 0;
  // The ZRXTYPE= value of a connection text, upper-cased. When the text names no type, type
  // keeps what the caller preset and the result is false.
  virtual bool getDsnType(const ZrbString& dsn, ZrbString& type) const = 0;
  virtual bool parseTableIdentity(const ZrbString& identity, ZrbString& dsn, ZrbString& dsnType,
                                  ZrbString& catalog, ZrbString& schema,
                                  ZrbString& table) const = 0;
  virtual bool parseDatabaseIdentity(const ZrbString& identity, ZrbString& dsn,
                                     ZrbString& dsnType) const = 0;
  virtual bool parseObjectIdentity(const ZrbString& identity, ZrbString& repositoryRef,
                                   ZrbString& typeName, ZrbString& id, ZrbString& uuid) const = 0;
  virtual void release() = 0;

 protected:
  virtual ~ZrResourceManager() = default;
};

// A new manager for one use, ended with release(); null when memory runs out.
ZrResourceManager* createZrResourceManager();

// The rules identities and display names of DSNs were made by before: kFirst before a CONNINFO
// value was read as its driver's client reads it (zrEarlierStripConnectionPasswords), kClientRead
// while it was and names were taken as written (zrClientReadStripConnectionPasswords).
enum class ZrEarlierRules { kFirst, kClientRead };
// A manager that makes database and table identities and display names of DSNs as the rules given
// made them: they may hold a password. Only for finding a resource stored under such an identity
// or name, to give it the identity and name it has now; every other operation as
// createZrResourceManager's. Null when memory runs out.
ZrResourceManager* createEarlierZrResourceManager(ZrEarlierRules rules);

#endif  // ZORVANEX_PLATFORM_REPOSRES_ZR_RESOURCE_MANAGER_H_
