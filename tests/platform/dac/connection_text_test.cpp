#include <gtest/gtest.h>

#include "platform/dac/dac_connection_text.h"
#include "platform/reposres/zr_connection_text.h"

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
