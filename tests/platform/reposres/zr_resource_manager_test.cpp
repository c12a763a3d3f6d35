/*
 * Checks that resource identities can be made from their parts, parsed back without loss, and kept
 * within a length limit, and that passwords stay out of them. Each test builds its own manager
 * through makeManager, so no state passes between tests apart from the constant text tables. Most
 * tests send values through a make call, feed the identity to the matching parse or split call,
 * and compare the parts with what went in. The refusal tests preset the output strings, because
 * what a failed call does to its outputs is part of what is checked.
 */
#include "platform/reposres/zr_resource_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "zorvanex/zr_release_ptr.h"

namespace {

using ManagerPtr = ZrReleasePtr<ZrResourceManager>;

// A null manager is reported with EXPECT, since the ASSERT macros return without a value and so
// cannot stand in a function that returns a pointer.
ManagerPtr makeManager() {
  ManagerPtr manager(createZrResourceManager());
  EXPECT_NE(manager, nullptr);
  return manager;
}

// Awkward texts every field must carry through make and parse unchanged.
const char* const kFieldTexts[] = {
    "plain",
    "with|bar",
    "back\\slash",
    "ends with backslash\\",
    "\\|both\\\\||",
    "%%DSN_MACRO%%",
    "blanks  and 'quotes' \"too\"",
    "utf8 caf\xC3\xA9 \xE2\x82\xAC",
    "",
};

TEST(ZrResourceManagerTest, TableIdentityParsesBackToItsParts) {
  ManagerPtr rm = makeManager();
  for (const char* text : kFieldTexts) {
    SCOPED_TRACE(text);
    // The "DSN=" and "T" prefixes keep the DSN and the table name non-empty when text is the empty
    // entry. An empty table name, or an empty DSN for a database, is refused by the make calls.
    const ZrbString dsn = ZrbString("DSN=") + text;
    ZrbString identity;
    ASSERT_TRUE(rm->makeTableIdentity(dsn, text, text, text, ZrbString("T") + text, identity));
    ZrbString again;
    ASSERT_TRUE(rm->makeTableIdentity(dsn, text, text, text, ZrbString("T") + text, again));
    EXPECT_EQ(identity, again) << "making must be a pure function";

    ZrbString pDsn, pType, pCatalog, pSchema, pTable;
    // The outputs come back in the order makeTableIdentity takes its inputs: DSN, type, catalog,
    // schema, table. For "with|bar" the table must read "Twith|bar", so a bar inside a field may
    // not end that field.
    ASSERT_TRUE(rm->parseTableIdentity(identity, pDsn, pType, pCatalog, pSchema, pTable));
    EXPECT_EQ(pDsn.str(), dsn.str());
    EXPECT_EQ(pType.str(), text);
    EXPECT_EQ(pCatalog.str(), text);
    EXPECT_EQ(pSchema.str(), text);
    EXPECT_EQ(pTable.str(), std::string("T") + text);

    // The parsed DSN and type give the identity of the table's database.
    ZrbString fromParts, direct;
    ASSERT_TRUE(rm->makeDatabaseIdentity(pDsn, pType, fromParts));
    ASSERT_TRUE(rm->makeDatabaseIdentity(dsn, text, direct));
    EXPECT_EQ(fromParts, direct);
    ZrbString dbDsn, dbType;
    ASSERT_TRUE(rm->parseDatabaseIdentity(direct, dbDsn, dbType));
    EXPECT_EQ(dbDsn.str(), dsn.str());
    EXPECT_EQ(dbType.str(), text);
  }
}

TEST(ZrResourceManagerTest, ObjectAndFileIdentitiesParseBack) {
  ManagerPtr rm = makeManager();
  for (const char* text : kFieldTexts) {
    SCOPED_TRACE(text);
    ZrbString identity;
    // The prefix on the type and the fixed id "12" keep the call valid when text is empty: an
    // object needs a type, and at least one of id and uuid.
    ASSERT_TRUE(rm->makeObjectIdentity(text, ZrbString("Type") + text, "12", text, identity));
    ZrbString ref, type, id, uuid;
    ASSERT_TRUE(rm->parseObjectIdentity(identity, ref, type, id, uuid));
    EXPECT_EQ(ref.str(), text);
    EXPECT_EQ(type.str(), std::string("Type") + text);
    EXPECT_EQ(id.str(), "12");
    EXPECT_EQ(uuid.str(), text);

    // The "file" suffix guarantees something after the last separator, even for the text that ends
    // in a backslash, because splitFileIdentity refuses a path without a file name.
    const ZrbString path = ZrbString("/dir|x/") + text + "file";
    ZrbString name;
    ASSERT_TRUE(rm->makeFileIdentity(path, name, identity));
    ZrbString directory, fileName;
    ASSERT_TRUE(rm->splitFileIdentity(identity, directory, fileName));
    // Only the joined path is compared. The texts contain backslashes that may count as
    // separators, so the test does not fix where the split falls, only that no byte is lost.
    EXPECT_EQ((directory + fileName).str(), path.str());
  }
}

TEST(ZrResourceManagerTest, EscapingKeepsDifferentFieldsApart) {
  ManagerPtr rm = makeManager();
  // Pairs that would collide if '|' or '\' were written unescaped.
  const struct {
    const char* catalog;
    const char* schema;
  } pairs[] = {{"a|b", "c"}, {"a", "b|c"}, {"a\\", "b"}, {"a", "\\b"}, {"a\\|b", ""}};
  std::set<std::string> seen;
  for (const auto& pair : pairs) {
    ZrbString identity;
    // Without escaping, the first two pairs would both give "TABLE|T|D|a|b|c|t", and two different
    // tables would share one identity.
    ASSERT_TRUE(rm->makeTableIdentity("D", "T", pair.catalog, pair.schema, "t", identity));
    // insert(...).second is false when the set already holds the text, so a collision with any
    // earlier pair fails here and prints the identity.
    EXPECT_TRUE(seen.insert(identity.str()).second) << identity.str();
  }
  // Different kinds never share an identity either.
  ZrbString db, file, name;
  ASSERT_TRUE(rm->makeDatabaseIdentity("x", "y", db));
  ASSERT_TRUE(rm->makeFileIdentity("x", name, file));
  EXPECT_NE(db, file);
}

TEST(ZrResourceManagerTest, MacrosPassThroughUntouched) {
  ManagerPtr rm = makeManager();
  ZrbString identity, name;
  ASSERT_TRUE(rm->makeFileIdentity("%%LOG_DIR%%/run.log", name, identity));
  // The macro text holds neither a bar nor a backslash, so it has to appear in the identity byte
  // for byte, where a later replacement can find it.
  EXPECT_NE(identity.find("%%LOG_DIR%%/run.log"), ZrbString::npos) << identity.str();
  EXPECT_EQ(name.str(), "run.log");
  ASSERT_TRUE(rm->makeDatabaseIdentity("%%REPORT_DSN%%", "ODBC", identity));
  EXPECT_NE(identity.find("%%REPORT_DSN%%"), ZrbString::npos) << identity.str();
}

// A macro resolved into an identity may bring raw backslashes with it; they read as written.
TEST(ZrResourceManagerTest, RawBackslashesInAResolvedIdentityReadAsWritten) {
  ManagerPtr rm = makeManager();
  ZrbString directory, name;
  // The identity is written by hand, with single backslashes that makeFileIdentity would have
  // doubled. The reader must take a backslash before an ordinary character, as in "\l" or "\r", as
  // the backslash itself instead of dropping it or refusing the text.
  ASSERT_TRUE(rm->splitFileIdentity("FILE|C:\\logs\\run.log", directory, name));
  EXPECT_EQ(directory.str(), "C:\\logs\\");
  EXPECT_EQ(name.str(), "run.log");
}

// Pairs a connection text with the exact DSN that must come back from its identity. The cases
// cover the password at the end, in the middle and at the start, blanks around the name, braced
// values where "}}" stands for one brace, and passwords nested in CONNINFO as keywords or as a
// URI.
struct PasswordCase {
  const char* dsn;
  const char* kept;  // what the identity keeps of the DSN
};

// Connection texts holding the password "s3cret" somewhere.
const PasswordCase kPasswordCases[] = {
    {"DSN=sales;UID=me;PWD=s3cret", "DSN=sales;UID=me;"},
    {"DSN=sales;PWD=s3cret;UID=me", "DSN=sales;UID=me"},
    {"dsn=sales; pwd = s3cret ;uid=me;", "dsn=sales;uid=me;"},
    {"PASSWORD=s3cret;DATABASE=d", "DATABASE=d"},
    {"Password={s3;cret}};x};HOST=h", "HOST=h"},
    {"HOST=h;CONNINFO=host=h password=s3cret dbname=d;ZRXTYPE=PGSQL",
     "HOST=h;CONNINFO=host=h dbname=d;ZRXTYPE=PGSQL"},
    {"CONNINFO={host=h password='s3 cret\\' x' dbname=d}", "CONNINFO={host=h dbname=d}"},
    {"CONNINFO={postgresql://me:s3cret@h:5432/d?password=s3cret&sslmode=require}",
     "CONNINFO={postgresql://me@h:5432/d?sslmode=require}"},
};

TEST(ZrResourceManagerTest, PasswordsNeverReachIdentitiesOrDisplayNames) {
  ManagerPtr rm = makeManager();
  for (const PasswordCase& c : kPasswordCases) {
    SCOPED_TRACE(c.dsn);
    ZrbString db, table, display;
    ASSERT_TRUE(rm->makeDatabaseIdentity(c.dsn, "PGSQL", db));
    ASSERT_TRUE(rm->makeTableIdentity(c.dsn, "PGSQL", "", "s", "t", table));
    ASSERT_TRUE(rm->getDsnDisplayName(c.dsn, display));
    for (const ZrbString& text : {db, table, display}) {
      // The search is for "s3" alone because some passwords are broken up by a semicolon, a blank
      // or a quote, so the full word would not be found even if the start of the value leaked.
      EXPECT_EQ(text.find("s3"), ZrbString::npos) << text.str();
    }
    ZrbString dsn, type;
    ASSERT_TRUE(rm->parseDatabaseIdentity(db, dsn, type));
    // The exact comparison catches what the search above cannot: a leftover tail of the password,
    // or a neighbouring setting removed along with it. In the braced case the value runs to the
    // last brace, so just "HOST=h" remains.
    EXPECT_EQ(dsn.str(), c.kept);
  }
}

// What libpq reads as a password in CONNINFO never reaches an identity or a display name; the
// manager of the earlier rules makes the identities and names resources were stored under before,
// which held it, and is the same manager for everything else.
TEST(ZrResourceManagerTest, EarlierIdentitiesAreThoseResourcesWereStoredUnder) {
  ManagerPtr rm = makeManager();
  ManagerPtr earlier(createEarlierZrResourceManager(ZrEarlierRules::kFirst));
  ASSERT_NE(earlier, nullptr);
  const struct {
    const char* dsn;
    // The first characters of the part that the earlier rules leave in place. In the third case
    // that is the word after the blank, not the "ab" directly behind "password=".
    const char* secret;
    const char* identity;
    const char* earlierIdentity;
  } cases[] = {
      {"ZRXTYPE=PGSQL;CONNINFO={host=h sslpassword=Pe2Uj9Cx4Nq6}", "Pe2U",
       "DB|PGSQL|ZRXTYPE=PGSQL;CONNINFO={host=h}",
       "DB|PGSQL|ZRXTYPE=PGSQL;CONNINFO={host=h sslpassword=Pe2Uj9Cx4Nq6}"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h/db?sslpassword=Ng3Qv8Ej5Ti2}", "Ng3Q",
       "DB|PGSQL|ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h/db}",
       "DB|PGSQL|ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h/db?sslpassword=Ng3Qv8Ej5Ti2}"},
      {"ZRXTYPE=PGSQL;CONNINFO={host=h password=ab Ya5Ko1Zt8Bs3}", "Ya5K",
       "DB|PGSQL|ZRXTYPE=PGSQL;CONNINFO={host=h}",
       "DB|PGSQL|ZRXTYPE=PGSQL;CONNINFO={host=h Ya5Ko1Zt8Bs3}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsn);
    ZrbString identity, earlierIdentity, table, display, earlierDisplay;
    ASSERT_TRUE(rm->makeDatabaseIdentity(c.dsn, "PGSQL", identity));
    ASSERT_TRUE(earlier->makeDatabaseIdentity(c.dsn, "PGSQL", earlierIdentity));
    EXPECT_EQ(c.identity, identity.str());
    // In the third case the earlier rules end the password at the blank and remove only
    // "password=ab", so the next word stays. The current rules remove both words and leave
    // "{host=h}".
    EXPECT_EQ(c.earlierIdentity, earlierIdentity.str());
    ASSERT_TRUE(rm->makeTableIdentity(c.dsn, "PGSQL", "c", "s", "t", table));
    ASSERT_TRUE(rm->getDsnDisplayName(c.dsn, display));
    ASSERT_TRUE(earlier->getDsnDisplayName(c.dsn, earlierDisplay));
    for (const ZrbString& text : {identity, table, display}) {
      EXPECT_EQ(text.find(c.secret), ZrbString::npos) << text.str();
    }
    // The earlier manager must still show the value. This also proves that the searches above look
    // for something that would really be there if it were not removed.
    EXPECT_NE(earlierDisplay.find(c.secret), ZrbString::npos) << earlierDisplay.str();
  }
  // Texts the earlier rules read as the current ones do give the same identity.
  ZrbString identity, earlierIdentity;
  ASSERT_TRUE(rm->makeDatabaseIdentity("DSN=crm;UID=u;PWD=x", "ODBC", identity));
  ASSERT_TRUE(earlier->makeDatabaseIdentity("DSN=crm;UID=u;PWD=x", "ODBC", earlierIdentity));
  EXPECT_EQ(identity, earlierIdentity);
  ZrbString object;
  ASSERT_TRUE(earlier->makeObjectIdentity("r", "Rule", "1", "", object));
  // An empty uuid still gets its bar, so the number of fields is the same for every object and the
  // parser can tell a missing value from a missing field.
  EXPECT_EQ("OBJECT|r|Rule|1|", object.str());
}

TEST(ZrResourceManagerTest, IdentitiesOver255BytesAreRefused) {
  ManagerPtr rm = makeManager();
  // "TABLE|T|D|||" is 12 bytes: a table name of 243 bytes fills the 255 exactly.
  ZrbString identity;
  ASSERT_TRUE(rm->makeTableIdentity("D", "T", "", "", std::string(243, 't'), identity));
  EXPECT_EQ(identity.length(), 255u);
  EXPECT_FALSE(rm->makeTableIdentity("D", "T", "", "", std::string(244, 't'), identity));
  // The identity held 255 bytes from the successful call, so the empty text shows that a refused
  // make clears its output and leaves no old identity to be used by mistake.
  EXPECT_EQ(identity.str(), "");
  // Escapes count: 122 bars take 244 bytes.
  EXPECT_FALSE(rm->makeTableIdentity("D", "T", "", "", std::string(122, '|'), identity));

  // The name is both input and output of makeFileIdentity. Unlike the identity, it must keep its
  // value when the call is refused.
  ZrbString name("kept");
  EXPECT_FALSE(rm->makeFileIdentity(std::string(300, 'p'), name, identity));
  EXPECT_EQ(name.str(), "kept");
  EXPECT_FALSE(rm->makeDatabaseIdentity(std::string(300, 'd'), "ODBC", identity));
  EXPECT_FALSE(rm->makeObjectIdentity("", "Rule", std::string(300, '1'), "", identity));
}

TEST(ZrResourceManagerTest, MakingRefusesMissingParts) {
  ManagerPtr rm = makeManager();
  // The preset "stale" makes the clearing of a refused identity visible in the first check.
  ZrbString identity("stale"), name;
  EXPECT_FALSE(rm->makeDatabaseIdentity("", "ODBC", identity));
  EXPECT_EQ(identity.str(), "");
  EXPECT_FALSE(rm->makeTableIdentity("D", "ODBC", "c", "s", "", identity));
  EXPECT_FALSE(rm->makeObjectIdentity("", "", "1", "u", identity));
  EXPECT_FALSE(rm->makeObjectIdentity("", "Rule", "", "", identity));
  EXPECT_FALSE(rm->makeFileIdentity("", name, identity));
  // A table may come without a DSN, an object with only a uuid or only an id.
  EXPECT_TRUE(rm->makeTableIdentity("", "ODBC", "", "", "t", identity));
  EXPECT_TRUE(rm->makeObjectIdentity("", "Rule", "", "u-1", identity));
  EXPECT_TRUE(rm->makeObjectIdentity("", "Field", "NAME", "", identity));
}

TEST(ZrResourceManagerTest, ParsingRefusesOtherTexts) {
  ManagerPtr rm = makeManager();
  ZrbString table;
  ASSERT_TRUE(rm->makeTableIdentity("D", "T", "c", "s", "t", table));
  ZrbString file, name;
  ASSERT_TRUE(rm->makeFileIdentity("/a/b", name, file));
  // None of these fits a table, database or object: they have too few or too many fields, a tag in
  // lower case, an unknown tag, no tag, or are a valid identity of another kind. "DB|a|b|c" has
  // one field too many, and "TABLE|a|b|c|d" one too few.
  const ZrbString others[] = {
      "",         "DB",    "DB|x",        "DB|a|b|c", "db|a|b", "TABLE|a|b|c|d",
      "FILE|a|b", "X|a|b", "/plain/path", file};
  for (const ZrbString& text : others) {
    SCOPED_TRACE(text.str());
    // The outputs start with distinct marks, so a parser that writes some fields before it notices
    // the mismatch is caught by the joined comparison below.
    ZrbString a("u1"), b("u2"), c("u3"), d("u4"), e("u5");
    EXPECT_FALSE(rm->parseTableIdentity(text, a, b, c, d, e));
    EXPECT_FALSE(rm->parseDatabaseIdentity(text, a, b));
    EXPECT_FALSE(rm->parseObjectIdentity(text, a, b, c, d));
    EXPECT_EQ((a + b + c + d + e).str(), "u1u2u3u4u5");
  }
  ZrbString directory("d"), fileName("n");
  EXPECT_FALSE(rm->splitFileIdentity(table, directory, fileName));
  // Such an identity can be made, as a path ending in a separator is accepted by makeFileIdentity,
  // but it has no file name to split off.
  EXPECT_FALSE(rm->splitFileIdentity("FILE|/ends/in/slash/", directory, fileName));
  EXPECT_EQ((directory + fileName).str(), "dn");
}

TEST(ZrResourceManagerTest, FileIdentityNamesAndSplits) {
  ManagerPtr rm = makeManager();
  const struct {
    const char* path;
    const char* givenName;
    const char* name;       // the name after the call
    const char* directory;  // from splitFileIdentity
    const char* fileName;
  } cases[] = {
      {"/var/log/run.log", "", "run.log", "/var/log/", "run.log"},
      {"C:\\jobs\\daily.kjb", "", "daily.kjb", "C:\\jobs\\", "daily.kjb"},
      {"relative.txt", "", "relative.txt", "", "relative.txt"},
      {"/data/customers.csv", "CUSTOMERS", "CUSTOMERS", "/data/", "customers.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ZrbString name(c.givenName), identity, directory, fileName;
    ASSERT_TRUE(rm->makeFileIdentity(c.path, name, identity));
    EXPECT_EQ(name.str(), c.name);
    // The split works on the identity, which holds the path and not the given name. So the last
    // case yields "customers.csv" although the resource is called "CUSTOMERS".
    ASSERT_TRUE(rm->splitFileIdentity(identity, directory, fileName));
    EXPECT_EQ(directory.str(), c.directory);
    EXPECT_EQ(fileName.str(), c.fileName);
  }
  // The name given does not change the identity: one file is one resource.
  ZrbString a("A"), b(""), idA, idB;
  ASSERT_TRUE(rm->makeFileIdentity("/x/y", a, idA));
  ASSERT_TRUE(rm->makeFileIdentity("/x/y", b, idB));
  EXPECT_EQ(idA, idB);
  // A path that ends in a separator names the resource by the whole path.
  ZrbString folderName;
  ZrbString identity;
  ASSERT_TRUE(rm->makeFileIdentity("/x/y/", folderName, identity));
  EXPECT_EQ(folderName.str(), "/x/y/");
}

TEST(ZrResourceManagerTest, DsnTypeComesFromTheConnectionTextOrStaysPreset) {
  ManagerPtr rm = makeManager();
  const struct {
    const char* dsn;
    const char* type;
    bool named;
  } cases[] = {
      {"FILE=/r.db;CREATE=TRUE;ZRXTYPE=SQLITE", "SQLITE", true},
      {"zrxtype = pgsql ;HOST=h", "PGSQL", true},
      {"ZRXTYPE={odbc}", "ODBC", true},
      {"DSN=sales", "ODBC", false},
      {"sales", "ODBC", false},
      {"", "ODBC", false},
      {"ZRXTYPE=;DSN=x", "ODBC", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsn);
    // The preset doubles as the default: the call returns false and leaves it alone when the text
    // names no type or an empty one. For "{odbc}" the result equals the preset, so only the
    // returned true shows that the type was read.
    ZrbString type("ODBC");
    EXPECT_EQ(rm->getDsnType(c.dsn, type), c.named);
    EXPECT_EQ(type.str(), c.type);
  }
}

TEST(ZrResourceManagerTest, DisplayNames) {
  ManagerPtr rm = makeManager();
  const struct {
    const char* dsn;
    const char* display;
  } cases[] = {
      {"sales", "sales"},
      {"DSN=sales;UID=me;PWD=x", "sales"},
      {"FILE=/data/r.db;CREATE=TRUE;ZRXTYPE=SQLITE", "/data/r.db"},
      {"HOST=db1;PORT=5432;DATABASE=repo;UID=me;PWD=x;ZRXTYPE=PGSQL", "repo@db1"},
      {"DATABASE=repo;ZRXTYPE=PGSQL", "repo"},
      {"DSN={a;b}", "a;b"},
      {"HOST=h;UID=me;PWD=x", "HOST=h;UID=me;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dsn);
    ZrbString display;
    ASSERT_TRUE(rm->getDsnDisplayName(c.dsn, display));
    // A DSN, a file, or a database with its host is preferred as the name. "HOST=h;UID=me;PWD=x"
    // has none of these, so the whole text is shown without its password.
    EXPECT_EQ(display.str(), c.display);
  }
  ZrbString display("kept");
  EXPECT_FALSE(rm->getDsnDisplayName("", display));
  EXPECT_EQ(display.str(), "kept");
  // A long name is cut, never split inside a character.
  std::string euros;
  for (int i = 0; i < 100; ++i) euros += "\xE2\x82\xAC";
  ASSERT_TRUE(rm->getDsnDisplayName(euros, display));
  EXPECT_EQ(display.length(), 255u);
  // Each euro sign takes 3 bytes, so 85 of them fill 255 exactly in the call above. With "x" in
  // front, 84 fit (1 + 252 = 253) and one more would reach 256, so the cut falls before it.
  ASSERT_TRUE(rm->getDsnDisplayName("x" + euros, display));
  EXPECT_EQ(display.length(), 253u);
}

}  // namespace
