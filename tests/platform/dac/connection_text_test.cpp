#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dac/builtin/dac_builtin.h"
#include "platform/dac/dac_connection_text.h"
#include "platform/reposres/zr_connection_text.h"
#include "tests/support/secret_leaks.h"

namespace {

TEST(DacConnectionTextTest, ParsesPairsWithCaseInsensitiveKeysAndBracedValues) {
  DacConnectionText text;
  std::string error;
  ASSERT_TRUE(DacConnectionText::parse(
      " file = /tmp/a b.db ;ZrxType=SQLITE;;Odd={x;y=z}}w} ; EMPTY=;", &text, &error))
      << error;
  EXPECT_EQ(text.get("FILE"), "/tmp/a b.db");
  EXPECT_EQ(text.get("zrxtype"), "SQLITE");
  EXPECT_EQ(text.get("ODD"), "x;y=z}w");
  EXPECT_EQ(text.get("EMPTY"), "");
  EXPECT_FALSE(text.has("MISSING"));
  EXPECT_EQ(text.entries().size(), 4u);
}

TEST(DacConnectionTextTest, RefusesMalformedTextsWithoutQuotingThem) {
  const char* bad[] = {"FILE=a;secretword", "=value", "A={open", "A={x}y", "A=1;a=2"};
  for (const char* raw : bad) {
    DacConnectionText text;
    std::string error;
    EXPECT_FALSE(DacConnectionText::parse(raw, &text, &error)) << raw;
    EXPECT_FALSE(error.empty()) << raw;
    EXPECT_EQ(error.find("secretword"), std::string::npos) << "a stray word may be a password";
  }
}

TEST(DacConnectionTextTest, ReadsBooleansAndIntegers) {
  DacConnectionText text;
  std::string error;
  ASSERT_TRUE(DacConnectionText::parse("ON=true;OFF=No;N=-12;BAD=maybe;NAN=12x", &text, &error));
  bool flag = false;
  ASSERT_TRUE(text.getBool("ON", false, &flag, &error));
  EXPECT_TRUE(flag);
  ASSERT_TRUE(text.getBool("OFF", true, &flag, &error));
  EXPECT_FALSE(flag);
  ASSERT_TRUE(text.getBool("ABSENT", true, &flag, &error));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(text.getBool("BAD", false, &flag, &error));
  std::optional<int> number;
  ASSERT_TRUE(text.getInt("N", &number, &error));
  EXPECT_EQ(number, -12);
  ASSERT_TRUE(text.getInt("ABSENT", &number, &error));
  EXPECT_FALSE(number.has_value());
  EXPECT_FALSE(text.getInt("NAN", &number, &error));
  EXPECT_FALSE(error.empty());
}

TEST(DacConnectionTextTest, PasswordsAreMaskedWhereverTheTextIsShown) {
  dacRegisterBuiltInDrivers();  // CONNINFO is masked as libpq reads it
  const struct {
    const char* raw;
    const char* secret;
  } cases[] = {
      {"ZRXTYPE=PGSQL;UID=u;PWD=s3cret;HOST=h", "s3cret"},
      {"ZRXTYPE=PGSQL;Password={se;cr}}et}", "se;cr"},
      {"ZRXTYPE=PGSQL;CONNINFO={host=h password='p w' dbname=d}", "p w"},
      {"ZRXTYPE=PGSQL;CONNINFO=host=h password=hidden1 port=5", "hidden1"},
      {"ZRXTYPE=PGSQL;CONNINFO=postgresql://user:hidden2@host/db", "hidden2"},
      {"ZRXTYPE=PGSQL;PWD=hidden3;stray", "hidden3"},  // does not parse
  };
  for (const auto& c : cases) {
    std::string masked = dacMaskConnectionText(c.raw);
    EXPECT_EQ(masked.find(c.secret), std::string::npos) << masked;
    EXPECT_NE(masked.find("****"), std::string::npos) << masked;
    EXPECT_NE(masked.find("ZRXTYPE=PGSQL"), std::string::npos) << masked;
  }
}

// A password in a URI may hold any character: '/', '?', '#' and '@' unencoded, percent-encoded
// bytes, blanks; a password parameter's key may be percent-encoded. No piece of it shows in the
// masked text, the text stripped for names and identities, or a display name; the rest of an
// ordinary URI (its host, port and database) still shows, as libpq reads it.
TEST(DacConnectionTextTest, NoPieceOfAUriPasswordIsShown) {
  dacRegisterBuiltInDrivers();  // CONNINFO is masked as libpq reads it
  const struct {
    const char* conninfo;
    std::vector<std::string> secrets;  // as written, and as the client library decodes it
    const char* shown;                 // still in the masked text; null: nothing to check
  } cases[] = {
      {"postgresql://u:PgSecret-9931/x@127.0.0.1:1/db",
       {"PgSecret-9931/x"},
       "postgresql://u:****@127.0.0.1:1/db"},
      {"postgresql://u:Pg@Secret-9931@127.0.0.1:1/db", {"Pg@Secret-9931"}, "u:****@127.0.0.1:1/db"},
      {"postgresql://u:Pg?Sec#ret/9931@127.0.0.1:1/db",
       {"Pg?Sec#ret/9931"},
       "postgresql://u:****@127.0.0.1:1/db"},
      {"postgres://u:Pg%2FSecret%409931@h:1/db",
       {"Pg%2FSecret%409931", "Pg/Secret@9931"},
       "postgres://u:****@h:1/db"},
      {"postgresql://u:Pg Secret-9931@h/db", {"Pg Secret-9931"}, "postgresql://u:****@h/db"},
      {"postgresql://h:1/db?user=u&password=PgSecret-9931&sslmode=disable",
       {"PgSecret-9931"},
       "sslmode=disable"},
      {"postgresql://h:1/db?pass%77ord=PgSecret-9931",
       {"PgSecret-9931"},
       "postgresql://h:1/db?pass%77ord=****"},
      {"postgresql://h:1/db?PASSWORD=Pg%40Secret-9931&user=admin@srv",
       {"Pg%40Secret-9931", "Pg@Secret-9931"},
       nullptr},
      {"postgresql://h/db?pass%77ord=PgSecret-9931&user=admin@srv", {"PgSecret-9931"}, nullptr},
      {"host=h password='Pg Secret-9931' dbname=d", {"Pg Secret-9931"}, "dbname=d"},
  };
  for (const auto& c : cases) {
    for (const std::string& text :
         {"ZRXTYPE=PGSQL;CONNINFO={" + std::string(c.conninfo) + "}",
          "ZRXTYPE=PGSQL;CONNINFO={" + std::string(c.conninfo) + "};stray"}) {
      SCOPED_TRACE(text);
      const std::string masked = dacMaskConnectionText(text);
      EXPECT_EQ("", leakedSecretRun(masked, c.secrets)) << masked;
      EXPECT_NE(std::string::npos, masked.find("ZRXTYPE=PGSQL")) << masked;
      if (c.shown != nullptr && text.find("stray") == std::string::npos) {
        EXPECT_NE(std::string::npos, masked.find(c.shown)) << masked;
      }
      const std::string stripped = zrStripConnectionPasswords(text);
      EXPECT_EQ("", leakedSecretRun(stripped, c.secrets)) << stripped;
      EXPECT_EQ("", leakedSecretRun(zrConnectionDisplayName(text), c.secrets));
    }
  }
  // A password-less URI keeps its identity as it was.
  EXPECT_EQ("CONNINFO=postgresql://u@h:1/db?sslmode=disable",
            zrStripConnectionPasswords("CONNINFO=postgresql://u:p@h:1/db?sslmode=disable"));
  EXPECT_EQ("CONNINFO=postgresql://h/db?user=a@b",
            zrStripConnectionPasswords("CONNINFO=postgresql://h/db?user=a@b&password=x"));
}

// CONNINFO is masked as written, whatever the driver: each password libpq reads in it, whatever
// the quoting or escaping, is masked; one whose end cannot be told (an unquoted blank in it) is
// masked to the value's end; a database name (no '=', no URI) is shown as it is.
TEST(DacConnectionTextTest, ConninfoIsMaskedAsWritten) {
  const struct {
    const char* conninfo;
    const char* shown;
  } cases[] = {
      {"password=ab\\ Qz9Xk7Wv3Jp8", "{password=****}"},
      {"host=h password = 'Qz9 \\'Xk7\\' Wv3' port=5", "{host=h password = **** port=5}"},
      {"host='a b' user=x\\'y passfile=/p/f sslpassword=Wv3Jp8Qz9",
       "{host='a b' user=x\\'y passfile=/p/f sslpassword=****}"},
      {"postgresql://u:%51z9%58k7@h:5/d?sslmode=disable",
       "{postgresql://u:****@h:5/d?sslmode=disable}"},
      {"postgresql://h/d?password=Qz9%20Xk7", "{postgresql://h/d?password=****}"},
      {"host=h password=ab Qz9Xk7Wv3Jp8 port=5", "{host=h password=****}"},
      {"postgresql://u:Qz9Xk7@h/d?zr_no_option=1", "{postgresql://u:****@h/d?zr_no_option=1}"},
      {"zr_database", "{zr_database}"},
  };
  for (const char* type : {"PGSQL", "NOSUCH", "SQLITE"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.conninfo);
      const std::string text = "ZRXTYPE=" + std::string(type) + ";CONNINFO={" + c.conninfo + "}";
      EXPECT_EQ("ZRXTYPE=" + std::string(type) + ";CONNINFO=" + c.shown,
                dacMaskConnectionText(text));
    }
  }
}

// A driver's message passes through the masking of the passwords of the text it was given: the
// client library's reading of a URI with an unencoded '/' or '@' in its password quotes pieces of
// it as a port or a host, and a decoded password may show as the library decoded it.
TEST(DacConnectionTextTest, DriverMessagesShowNoPieceOfThePassword) {
  dacRegisterBuiltInDrivers();  // CONNINFO is masked as libpq reads it
  const struct {
    const char* text;
    const char* message;
    std::vector<std::string> secrets;
  } cases[] = {
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u:PgSecret-9931/x@127.0.0.1:1/db}",
       "invalid integer value \"PgSecret-9931\" for connection option \"port\"",
       {"PgSecret-9931/x"}},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Pg@Secret-9931@127.0.0.1:1/db}",
       "could not translate host name \"Secret-9931@127.0.0.1\" to address",
       {"Pg@Secret-9931"}},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Pg%2FSecret%409931@h/db}",
       "password for Pg/Secret@9931 refused",
       {"Pg%2FSecret%409931", "Pg/Secret@9931"}},
      {"ZRXTYPE=PGSQL;PWD=PgSecret-9931", "role PgSecret-9931x does not exist", {"PgSecret-9931"}},
      {"ZRXTYPE=PGSQL;CONNINFO={host=h password='Pg\\'Secret'}",
       "bad option Pg'Secret",
       {"Pg'Secret"}},
      {"ZRXTYPE=PGSQL;PWD=abc", "xabcx", {"abc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DacConnectionText text;
    std::string error;
    ASSERT_TRUE(DacConnectionText::parse(c.text, &text, &error)) << error;
    const std::string message = dacMaskDriverMessage(c.message, text);
    EXPECT_EQ("", leakedSecretRun(message, c.secrets)) << message;
    EXPECT_NE(std::string::npos, message.find("****")) << message;
  }
  DacConnectionText text;
  std::string error;
  ASSERT_TRUE(DacConnectionText::parse(
      "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:PgSecret-9931/x@h/db}", &text, &error));
  EXPECT_EQ("connection refused on port 5432",
            dacMaskDriverMessage("connection refused on port 5432", text));
}

// A text that does not parse (a key given twice, a stray word, an unclosed brace or quote) shows no
// piece of any password it holds, in any of its forms: its secrets are masked as in a text that
// parses, and from a secret whose end cannot be told (a stray word, an unclosed quote in a value
// that ends at ';') everything is masked. A password holding "pwd" hides no less.
TEST(DacConnectionTextTest, TextsThatDoNotParseShowNoPieceOfAPassword) {
  dacRegisterBuiltInDrivers();  // CONNINFO is masked as libpq reads it
  const struct {
    const char* text;
    std::vector<std::string> secrets;
    const char* masked;
  } cases[] = {
      {"ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=1;PASSWORD={Qz9Xk7/Wv3@Jp8};UID=a;UID=b;PWD=x",
       {"Qz9Xk7/Wv3@Jp8"},
       "ZRXTYPE=PGSQL;HOST=127.0.0.1;PORT=1;PASSWORD=****;UID=a;UID=b;PWD=****"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Qz9Xk7pwdWv3Jp8@127.0.0.1:1/db};junk",
       {"Qz9Xk7pwdWv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:****@127.0.0.1:1/db};****"},
      {"ZRXTYPE=PGSQL;PORT=1;Pwd={Qz9Xk7;Wv3Jp8",
       {"Qz9Xk7;Wv3Jp8"},
       "ZRXTYPE=PGSQL;PORT=1;Pwd=****"},
      {"ZRXTYPE=PGSQL;pAsSwOrD={Qz9Xk7}Wv3Jp8;PORT=1",
       {"Qz9Xk7}Wv3Jp8"},
       "ZRXTYPE=PGSQL;pAsSwOrD=****;PORT=1"},
      {"ZRXTYPE=PGSQL;UID=a;PwD=Qz9Xk7;Wv3Jp8;PORT=1",
       {"Qz9Xk7;Wv3Jp8"},
       "ZRXTYPE=PGSQL;UID=a;PwD=****;****"},
      {"ZRXTYPE=PGSQL;DATABASE={d;PASSWORD=Qz9Xk7Wv3Jp8",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;DATABASE={d;PASSWORD=****"},
      {"ZRXTYPE=PGSQL;CONNINFO=host=h PassWord='Qz9Xk7 Wv3Jp8;UID=a;UID=b",
       {"Qz9Xk7 Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO=host=h PassWord=****"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Qz9@Xk7/Wv3Jp8@127.0.0.1:1/db;UID=a",
       {"Qz9@Xk7/Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:****@127.0.0.1:1/db;UID=a"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://h:1/db?user=u&PASSWORD=Qz9Xk7Wv3Jp8};ZRXTYPE=X",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://h:1/db?user=u&PASSWORD=****};ZRXTYPE=X"},
      {"ZRXTYPE=PGSQL;HOST=h;Qz9Xk7Wv3Jp8", {"Qz9Xk7Wv3Jp8"}, "ZRXTYPE=PGSQL;HOST=h;****"},
      {"ZRXTYPE=PGSQL;my pwd Qz9Xk7Wv3Jp8=x;UID=a;UID=b",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;****;UID=a;UID=b"},
      {"postgresql://u:Qz9Xk7Wv3Jp8@h/db", {"Qz9Xk7Wv3Jp8"}, "postgresql://u:****@h/db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    DacConnectionText parsed;
    std::string error;
    ASSERT_FALSE(DacConnectionText::parse(c.text, &parsed, &error));
    const std::string masked = dacMaskConnectionText(c.text);
    EXPECT_EQ("", leakedSecretRun(masked, c.secrets)) << masked;
    EXPECT_EQ(c.masked, masked);
    // The reason the text is refused, masked as the data source masks it.
    const std::string reason = dacMaskDriverMessage(error, parsed);
    EXPECT_EQ("", leakedSecretRun(reason, c.secrets)) << reason;
  }
}

// Masking costs time linear in the text and the password: a password of a megabyte, in a URI, a
// password key and a setting, is masked in the text and in a message quoting it whole (before,
// the pieces of a password were matched against every byte of the message, in cubic time).
TEST(DacConnectionTextTest, MasksAPasswordOfAMegabyte) {
  dacRegisterBuiltInDrivers();  // CONNINFO is masked as libpq reads it
  std::string password(size_t{1} << 20, 'a');
  for (size_t i = 0; i < password.size(); i += 7) password[i] = static_cast<char>('b' + i % 23);
  const std::string texts[] = {
      "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:" + password + "/x@127.0.0.1:1/db}",
      "ZRXTYPE=PGSQL;CONNINFO={postgresql://u:" + password + "/x@127.0.0.1:1/db};junk",
      "ZRXTYPE=PGSQL;PORT=1;PWD=" + password,
      "ZRXTYPE=PGSQL;CONNINFO={host=h password='" + password + "'}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string masked = dacMaskConnectionText(text);
    EXPECT_EQ("", leakedSecretRun(masked, password));
    EXPECT_LT(masked.size(), 100u);
    DacConnectionText parsed;
    std::string error;
    if (!DacConnectionText::parse(text, &parsed, &error)) continue;
    const std::string message = dacMaskDriverMessage("could not use " + text, parsed);
    EXPECT_EQ("", leakedSecretRun(message, password));
    EXPECT_LT(message.size(), 100u) << message.substr(0, 200);
  }
}

TEST(DacConnectionTextTest, ValuesBuiltForTextsReadBackUnchanged) {
  const char* values[] = {"/plain/path.db", "/odd;path=x/{y}.db", " padded ", "", "a}}b"};
  for (const char* value : values) {
    DacConnectionText text;
    std::string error;
    std::string raw = "FILE=" + dacConnectionTextValue(value) + ";ZRXTYPE=SQLITE";
    ASSERT_TRUE(DacConnectionText::parse(raw, &text, &error)) << raw << ": " << error;
    EXPECT_EQ(text.get("FILE"), value) << raw;
    EXPECT_EQ(text.get("ZRXTYPE"), "SQLITE") << raw;
  }
  EXPECT_EQ(dacConnectionTextValue("/plain/path.db"), "/plain/path.db");
}

}  // namespace

// The connection library and the code that names connections read the same pairs: a password
// after any blank (\v and \f included) is the password to both, so it never survives in a name
// or an identity while the library connects with it.
TEST(ConnectionTextReaders, AgreeOnBlanksAroundAPasswordKey) {
  const std::string blanks[] = {" ", "\t", "\v", "\f", "\r", "\n", " \v\f "};
  for (const std::string& blank : blanks) {
    const std::string text =
        "HOST=h;" + blank + "PWD" + blank + "=" + blank + "s3cret" + blank + ";DATABASE=d";
    SCOPED_TRACE(::testing::PrintToString(text));
    DacConnectionText parsed;
    std::string error;
    ASSERT_TRUE(DacConnectionText::parse(text, &parsed, &error)) << error;
    EXPECT_EQ(parsed.get("PWD"), "s3cret");
    EXPECT_EQ(zrConnectionValue(text, "pwd"), "s3cret");
    EXPECT_EQ(zrStripConnectionPasswords(text).find("s3cret"), std::string::npos);
    EXPECT_EQ(zrConnectionDisplayName("HOST=h;" + blank + "PWD=s3cret"), "HOST=h;");
    EXPECT_EQ(dacMaskConnectionText(text).find("s3cret"), std::string::npos);
  }
}

// Names kept in storage (resource identities and their display names) leave out what the masking
// hides, CONNINFO read as libpq reads it: every option libpq takes as a password (sslpassword
// too) goes with its key, and a CONNINFO libpq cannot read (a password holding an unquoted blank)
// is kept up to its first password word, so no piece of a password stays. The rest is kept as
// written, and a kept text is kept again unchanged. The earlier rules kept some of those passwords:
// what they made is what resources were stored under then.
TEST(ConnectionTextReaders, NamesKeptInStorageLeaveOutWhatLibpqReadsAsAPassword) {
  const struct {
    const char* text;
    std::vector<std::string> secrets;
    const char* kept;
    const char* earlier;
  } cases[] = {
      {"ZRXTYPE=PGSQL;CONNINFO={host=h sslpassword=Pe2Uj9Cx4Nq6}",
       {"Pe2Uj9Cx4Nq6"},
       "ZRXTYPE=PGSQL;CONNINFO={host=h}",
       "ZRXTYPE=PGSQL;CONNINFO={host=h sslpassword=Pe2Uj9Cx4Nq6}"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h/db?sslpassword=Ng3Qv8Ej5Ti2}",
       {"Ng3Qv8Ej5Ti2"},
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h/db}",
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h/db?sslpassword=Ng3Qv8Ej5Ti2}"},
      {"ZRXTYPE=PGSQL;CONNINFO={host=h password=ab Ya5Ko1Zt8Bs3}",
       {"ab Ya5Ko1Zt8Bs3", "Ya5Ko1Zt8Bs3"},
       "ZRXTYPE=PGSQL;CONNINFO={host=h}",
       "ZRXTYPE=PGSQL;CONNINFO={host=h Ya5Ko1Zt8Bs3}"},
      {"CONNINFO={dbname=d password=ab Ya5Ko1Zt8Bs3 port=5};ZRXTYPE=PGSQL",
       {"ab Ya5Ko1Zt8Bs3", "Ya5Ko1Zt8Bs3"},
       "CONNINFO={dbname=d};ZRXTYPE=PGSQL",
       "CONNINFO={dbname=d Ya5Ko1Zt8Bs3  port=5};ZRXTYPE=PGSQL"},
      {"ZRXTYPE=PGSQL;UID=u;CONNINFO={sslpassword='Pe2 Uj9Cx4Nq6' host=h dbname=d}",
       {"Pe2 Uj9Cx4Nq6"},
       "ZRXTYPE=PGSQL;UID=u;CONNINFO={host=h dbname=d}",
       "ZRXTYPE=PGSQL;UID=u;CONNINFO={sslpassword='Pe2 Uj9Cx4Nq6' host=h dbname=d}"},
      {"ZRXTYPE=PGSQL;HOST=h;SSLPASSWORD=Pe2Uj9Cx4Nq6;PORT=5",
       {"Pe2Uj9Cx4Nq6"},
       "ZRXTYPE=PGSQL;HOST=h;PORT=5",
       "ZRXTYPE=PGSQL;HOST=h;SSLPASSWORD=Pe2Uj9Cx4Nq6;PORT=5"},
      // A password holding an unbraced ';' leaves a stray word: the text does not parse.
      {"ZRXTYPE=PGSQL;HOST=h;PWD=Qz9Xk7;Wv3Jp8",
       {"Qz9Xk7;Wv3Jp8", "Wv3Jp8"},
       "ZRXTYPE=PGSQL;HOST=h;",
       "ZRXTYPE=PGSQL;HOST=h;Wv3Jp8"},
      // Forms the earlier rules kept right, kept as they did.
      {"ZRXTYPE=PGSQL;UID=u;PWD=Qz9Xk7Wv3Jp8;HOST=h",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;UID=u;HOST=h",
       "ZRXTYPE=PGSQL;UID=u;HOST=h"},
      {"ZRXTYPE=PGSQL;CONNINFO={host=h password=Qz9Xk7Wv3Jp8 dbname=d}",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={host=h dbname=d}",
       "ZRXTYPE=PGSQL;CONNINFO={host=h dbname=d}"},
      {"ZRXTYPE=PGSQL;CONNINFO={host=h password=ab\\ Qz9Xk7Wv3Jp8 dbname=d}",
       {"ab Qz9Xk7Wv3Jp8", "Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={host=h dbname=d}",
       "ZRXTYPE=PGSQL;CONNINFO={host=h dbname=d}"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://u:Qz9Xk7Wv3Jp8@h:5/db?sslmode=disable}",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h:5/db?sslmode=disable}",
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://u@h:5/db?sslmode=disable}"},
      {"ZRXTYPE=PGSQL;CONNINFO={postgresql://h/db?pass%77ord=Qz9Xk7Wv3Jp8&user=u}",
       {"Qz9Xk7Wv3Jp8"},
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://h/db?user=u}",
       "ZRXTYPE=PGSQL;CONNINFO={postgresql://h/db?user=u}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string kept = zrStripConnectionPasswords(c.text);
    EXPECT_EQ(c.kept, kept);
    EXPECT_EQ("", leakedSecretRun(kept, c.secrets)) << kept;
    EXPECT_EQ("", leakedSecretRun(zrConnectionDisplayName(c.text), c.secrets));
    EXPECT_EQ(kept, zrStripConnectionPasswords(kept));
    EXPECT_EQ(c.earlier, zrEarlierStripConnectionPasswords(c.text));
    EXPECT_EQ(c.earlier, zrEarlierConnectionDisplayName(c.text));
  }
}
