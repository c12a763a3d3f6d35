// The one reading of a connection text's secrets: what the masking hides is what names kept in
// storage leave out, in every nesting, and keeping a kept text changes no byte.

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <random>
#include <string>
#include <vector>

#include "platform/dac/dac_connection_text.h"
#include "platform/reposres/zr_connection_text.h"
#include "platform/text/zr_connection_secrets.h"
#include "tests/support/secret_leaks.h"

namespace {

// Every way a text is shown or kept: none may hold a run of the secrets.
void expectNoRunAnywhere(const std::string& text, const SecretRuns& runs) {
  const std::string kept = zrStripConnectionPasswords(text);
  EXPECT_EQ("", runs.leakedIn(kept)) << "kept: " << kept;
  EXPECT_EQ("", runs.leakedIn(dacMaskConnectionText(text))) << dacMaskConnectionText(text);
  EXPECT_EQ("", runs.leakedIn(zrConnectionDisplayName(text))) << zrConnectionDisplayName(text);
  EXPECT_EQ(kept, zrStripConnectionPasswords(kept)) << "kept twice";
  DacConnectionText parsed;
  std::string error;
  DacConnectionText::parse(text, &parsed, &error);
  const std::string message = dacMaskDriverMessage("could not connect with " + text, parsed);
  EXPECT_EQ("", runs.leakedIn(message)) << message;
}

// The forms a password took past the masking's reading into names, each with what is kept of it
// and the name it gives.
TEST(ConnectionSecrets, WhatTheMaskingHidesIsWhatNamesLeaveOut) {
  const struct {
    const char* text;
    std::vector<std::string> secrets;
    const char* kept;
    const char* name;
    const char* masked;
  } cases[] = {
      {"ZRXTYPE=PGSQL;HOST=i21;DATABASE={d password=Dp9Nm4Tz1Kb6}",
       {"Dp9Nm4Tz1Kb6"},
       "ZRXTYPE=PGSQL;HOST=i21;DATABASE={d}",
       "d@i21",
       "ZRXTYPE=PGSQL;HOST=i21;DATABASE={d password=****}"},
      {"ZRXTYPE=PGSQL;DATABASE={postgresql://u:pw@h/d}",
       {"pw"},
       "ZRXTYPE=PGSQL;DATABASE={postgresql://u@h/d}",
       "postgresql://u@h/d",
       "ZRXTYPE=PGSQL;DATABASE={postgresql://u:****@h/d}"},
      {"FILE={postgresql://u:Ya5Ko1Zt8Bs3@h/d}",
       {"Ya5Ko1Zt8Bs3"},
       "FILE={postgresql://u@h/d}",
       "postgresql://u@h/d",
       "FILE={postgresql://u:****@h/d}"},
      {"DSN={crm password=Cm4Rt7Yp2Ks9};UID=u",
       {"Cm4Rt7Yp2Ks9"},
       "DSN={crm};UID=u",
       "crm",
       "DSN={crm password=****};UID=u"},
      {"FILE={f24.db password=Fq6Wn1Zb8Td3}",
       {"Fq6Wn1Zb8Td3"},
       "FILE={f24.db}",
       "f24.db",
       "FILE={f24.db password=****}"},
      {"ZRXTYPE=ODBC;DSN={Driver=x;Server=i22;PWD=Od7Yc2Qh5Wn8}",
       {"Od7Yc2Qh5Wn8"},
       "ZRXTYPE=ODBC;DSN={Driver=x;Server=i22}",
       "Driver=x;Server=i22",
       "ZRXTYPE=ODBC;DSN={Driver=x;Server=i22;PWD=****}"},
      {"DSN={a;PWD=Ae3Vk9Mx2Lq7}", {"Ae3Vk9Mx2Lq7"}, "DSN={a}", "a", "DSN={a;PWD=****}"},
      {"ZRXTYPE=PGSQL;OPTIONS={pwd=Op5Jd8Ns1Gh4}",
       {"Op5Jd8Ns1Gh4"},
       "ZRXTYPE=PGSQL;OPTIONS={}",
       "ZRXTYPE=PGSQL;OPTIONS={}",
       "ZRXTYPE=PGSQL;OPTIONS={pwd=****}"},
      {"CONNINFO={Server=i23 Pwd=Sv2Bt6Kc9Rm3}",
       {"Sv2Bt6Kc9Rm3"},
       "CONNINFO={Server=i23}",
       "CONNINFO={Server=i23}",
       "CONNINFO={Server=i23 Pwd=****}"},
      {"CONNINFO={host=h password=ab Ya5Ko1Zt8Bs3}",
       {"ab Ya5Ko1Zt8Bs3"},
       "CONNINFO={host=h}",
       "CONNINFO={host=h}",
       "CONNINFO={host=h password=****}"},
      {"ZRXTYPE=SQLITE;CONNINFO={host=h password=ab Ya5Ko1Zt8Bs3 port=5}",
       {"ab Ya5Ko1Zt8Bs3"},
       "ZRXTYPE=SQLITE;CONNINFO={host=h}",
       "ZRXTYPE=SQLITE;CONNINFO={host=h}",
       "ZRXTYPE=SQLITE;CONNINFO={host=h password=****}"},
      {"ZRXTYPE=PGSQL;OPTIONS={password=ab Ya5Ko1Zt8Bs3}",
       {"ab Ya5Ko1Zt8Bs3"},
       "ZRXTYPE=PGSQL;OPTIONS={}",
       "ZRXTYPE=PGSQL;OPTIONS={}",
       "ZRXTYPE=PGSQL;OPTIONS={password=****}"},
      {"ZRXTYPE=PGSQL;CONNINFO={ host=h password=a b}",
       {"a b"},
       "ZRXTYPE=PGSQL;CONNINFO={ host=h}",
       "ZRXTYPE=PGSQL;CONNINFO={ host=h}",
       "ZRXTYPE=PGSQL;CONNINFO={ host=h password=****}"},
      // Nested deeper: a quoted value in a braced ';' list in a keyword list in a braced value.
      {"DSN={x opts={a=1;passwd='Nk3 Wz8Rv5Pe'}} z=1};y=2",
       {"Nk3 Wz8Rv5Pe"},
       "DSN={x opts={a=1 z=1};y=2",
       "x opts={a=1 z=1",
       "DSN={x opts={a=1;passwd=**** z=1};y=2"},
      // A URI's password parameter and its user part, a key named in any case.
      {"CONNINFO={dbname=postgresql://u:Hq2Lx7Vm4Cz9@h/d?SSLPassword=Rb6Tn1Kw3Ys8&sslmode=x}",
       {"Hq2Lx7Vm4Cz9", "Rb6Tn1Kw3Ys8"},
       "CONNINFO={dbname=postgresql://u@h/d?sslmode=x}",
       "CONNINFO={dbname=postgresql://u@h/d?sslmode=x}",
       "CONNINFO={dbname=postgresql://u:****@h/d?SSLPassword=****&sslmode=x}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.kept, zrStripConnectionPasswords(c.text));
    EXPECT_EQ(c.name, zrConnectionDisplayName(c.text));
    EXPECT_EQ(c.masked, dacMaskConnectionText(c.text));
    const SecretRuns runs(c.secrets);
    expectNoRunAnywhere(c.text, runs);
  }
}

// A text made of random pieces, with a password holding a marked token placed in one of the forms
// a reader takes a password in. Keys are libpq's own and the library's, in any case.
class TextMaker {
 public:
  explicit TextMaker(unsigned seed) : random_(seed) {
    PQconninfoOption* options = PQconndefaults();
    for (PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr;
         ++option) {
      const std::string keyword = option->keyword;
      if (keyword.find("password") == std::string::npos) keys_.push_back(keyword);
    }
    PQconninfoFree(options);
    for (const char* key : {"ZRXTYPE", "DSN", "FILE", "DATABASE", "HOST", "PORT", "UID", "CONNINFO",
                            "OPTIONS", "SSLMODE", "BULKLOAD", "Driver", "Server"})
      keys_.push_back(key);
  }

  // The token: digits and capitals, which no other piece of a text holds four of in a row.
  std::string token() {
    std::string out;
    for (int i = 0; i < 12; ++i) out += "0123456789QXZJKVWY"[pick(18)];
    return out;
  }

  std::string text(const std::string& token) {
    const std::string password = passwordAround(token);
    std::string inner = list(pick(3), pick(2) == 0 ? ' ' : ';');
    std::string nested;
    switch (pick(9)) {
      case 0:  // a keyword list's setting, quoted
        nested = setting(passwordKey(), "'" + escaped(password) + "'");
        break;
      case 1:  // unquoted, with a blank in it
        nested = setting(passwordKey(), word() + " " + password);
        break;
      case 2:  // a ';' list's braced value
        nested = setting(passwordKey(), "{" + doubledBraces(password + ";" + word()) + "}");
        break;
      case 3:  // a URI's user part, its password holding '@', '/' and ':'
        nested = "postgresql://" + word() + ":" + password + "@x/" + word() + "@" + word() + "/" +
                 word();
        break;
      case 4:  // a URI's password parameter
        nested = "postgres://" + word() + "/" + word() + "?" + word() + "=1&" + passwordKey() +
                 "=" + password;
        break;
      case 5:  // a setting whose value is a URI
        nested = setting(randomCase(key()),
                         "postgresql://" + word() + ":" + password + "@" + word() + "/d");
        break;
      case 6:  // unquoted with a backslash-escaped blank
        nested = setting(passwordKey(), word() + "\\ " + password);
        break;
      case 7:  // a braced value in a ';' list in a keyword list
        nested = setting(
            word(), "{" + word() + "=1;" + passwordKey() + "={" + doubledBraces(password) + "}}");
        break;
      default:  // at the top: a password pair
        return join(list(pick(3), ';'),
                    randomCase(passwordKey()) + "={" + doubledBraces(password) + "}") +
               ";" + list(pick(2), ';');
    }
    inner = join(inner, nested, pick(2) == 0 ? ' ' : ';');
    inner = join(inner, list(pick(2), ' '), ' ');
    // As a writer of connection texts gives a value: in braces where it needs them.
    const std::string value =
        pick(3) == 0 ? dacConnectionTextValue(inner) : dacBracedConnectionValue(inner);
    return join(list(pick(3), ';'), randomCase(key()) + "=" + value) + ";" + list(pick(2), ';');
  }

 private:
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

  std::string word() {
    std::string out;
    const size_t length = 1 + pick(6);
    for (size_t i = 0; i < length; ++i) out += static_cast<char>('a' + pick(26));
    return out;
  }
  const std::string& key() { return keys_[pick(keys_.size())]; }
  std::string passwordKey() {
    static const char* const kKeys[] = {"password", "PWD",       "sslpassword",
                                        "Password", "db_passwd", "pass%77ord"};
    return randomCase(kKeys[pick(std::size(kKeys))]);
  }
  std::string randomCase(std::string text) {
    for (char& c : text) {
      if (pick(2) == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
  }
  // The token with lower-case letters and the characters a password may hold around it.
  std::string passwordAround(const std::string& token) {
    static const char* const kAround[] = {"", "a", "b c", "x;y", "}", "@", "/", "'", " "};
    return std::string(kAround[pick(std::size(kAround))]) + token +
           kAround[pick(std::size(kAround))];
  }
  static std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '\'' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }
  static std::string doubledBraces(const std::string& text) {
    std::string out;
    for (char c : text) {
      out += c;
      if (c == '}') out += '}';
    }
    return out;
  }
  std::string setting(const std::string& key, const std::string& value) {
    return key + (pick(4) == 0 ? " = " : "=") + value;
  }
  std::string list(size_t count, char separator) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
      out = join(
          out,
          setting(randomCase(key()),
                  separator == ';' && pick(3) == 0 ? "{" + word() + " " + word() + "}" : word()),
          separator);
    }
    return out;
  }
  static std::string join(const std::string& a, const std::string& b, char separator = ';') {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return a + separator + b;
  }

  std::mt19937 random_;
  std::vector<std::string> keys_;
};

TEST(ConnectionSecrets, NoRunOfAGeneratedPasswordIsKeptOrShownAndKeepingIsIdempotent) {
  TextMaker maker(20261215);
  for (int i = 0; i < 2000; ++i) {
    const std::string token = maker.token();
    const std::string text = maker.text(token);
    SCOPED_TRACE(text);
    const SecretRuns runs({token});
    expectNoRunAnywhere(text, runs);
    if (HasFailure()) break;
  }
}

}  // namespace
