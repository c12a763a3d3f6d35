// A password given in a PostgreSQL connection text, in any of its forms, shows in no error text
// and no log record of an open or create, not even in part: not in any quoting or escaping libpq
// reads in a CONNINFO, nor in one libpq cannot read, nor when the client library misreads a URI
// whose password holds an unencoded '/' or '@' and quotes pieces of it, nor when a server answers
// or opens the database.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/reposres/zr_connection_text.h"
#include "tests/support/log_capture.h"
#include "tests/support/scoped_config.h"
#include "tests/support/secret_leaks.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repository.h"
#include "zorvanex/zr_repository_admin.h"

namespace {

struct PasswordForm {
  const char* label;
  // {U} the user, {A} host:port, {D} the database.
  const char* text;
  std::vector<std::string> secrets;  // as written, and as the client library decodes it
};

const PasswordForm kForms[] = {
    {"raw '/' in a URI's password",
     "CONNINFO={postgresql://{U}:PgSecret-9931/x@{A}/{D}}",
     {"PgSecret-9931/x"}},
    {"raw '@' in a URI's password",
     "CONNINFO={postgresql://{U}:Pg@Secret-9931@{A}/{D}}",
     {"Pg@Secret-9931"}},
    {"percent-encoded URI password",
     "CONNINFO={postgresql://{U}:Pg%2FSecret%409931@{A}/{D}}",
     {"Pg%2FSecret%409931", "Pg/Secret@9931"}},
    {"?password=",
     "CONNINFO={postgresql://{A}/{D}?user={U}&password=PgSecret-9931}",
     {"PgSecret-9931"}},
    {"percent-encoded ?password= key",
     "CONNINFO={postgresql://{A}/{D}?user={U}&pass%77ord=PgSecret-9931}",
     {"PgSecret-9931"}},
    {"password setting of a keyword conninfo",
     "CONNINFO={host={H} port={P} dbname={D} user={U} password='Pg Secret-9931'}",
     {"Pg Secret-9931"}},
    {"PWD", "HOST={H};PORT={P};DATABASE={D};UID={U};PWD=PgSecret-9931", {"PgSecret-9931"}},
    {"odd-case key",
     "HOST={H};PORT={P};DATABASE={D};UID={U};pAsSwOrD=Qz9Xk7Wv3Jp8",
     {"Qz9Xk7Wv3Jp8"}},
    {"unclosed quote in a keyword conninfo",
     "CONNINFO={host={H} port={P} dbname={D} user={U} PassWord='Qz9Xk7 Wv3Jp8}",
     {"Qz9Xk7 Wv3Jp8"}},
    // The forms libpq reads a password in besides: each hides the password libpq reads, and the
    // text as written.
    {"backslash-escaped blank",
     "CONNINFO={host={H} port={P} dbname={D} user={U} password=ab\\ Qz9Xk7Wv3Jp8}",
     {"ab Qz9Xk7Wv3Jp8", "ab\\ Qz9Xk7Wv3Jp8"}},
    {"backslash-escaped quote and backslash",
     "CONNINFO={host={H} port={P} dbname={D} user={U} password=Qz9\\'Xk7\\\\Wv3Jp8}",
     {"Qz9'Xk7\\Wv3Jp8", "Qz9\\'Xk7\\\\Wv3Jp8"}},
    {"single quotes with escaped quotes",
     "CONNINFO={host={H} port={P} dbname={D} user={U} password='Qz9 \\'Xk7\\' Wv3Jp8'}",
     {"Qz9 'Xk7' Wv3Jp8", "Qz9 \\'Xk7\\' Wv3Jp8"}},
    {"blanks around '='",
     "CONNINFO={host={H} port={P} dbname={D} user={U} password \t=  Qz9Xk7Wv3Jp8 }",
     {"Qz9Xk7Wv3Jp8"}},
    {"every letter of a URI password percent-encoded",
     "CONNINFO={postgresql://{U}:%51%7A%39%58%6B%37%57%76%33@{A}/{D}}",
     {"Qz9Xk7Wv3", "%51%7A%39%58%6B%37%57%76%33"}},
    {"percent-encoded ?password= value",
     "CONNINFO={postgresql://{A}/{D}?user={U}&password=Qz9%20Xk7%2FWv3Jp8}",
     {"Qz9 Xk7/Wv3Jp8", "Qz9%20Xk7%2FWv3Jp8"}},
    {"passfile and sslpassword beside the password",
     "CONNINFO={host={H} port={P} dbname={D} user={U} passfile=/nonexistent/zr_pgpass "
     "sslpassword=Wv3Jp8Qz9Xk7 password=Qz9Xk7Wv3Jp8}",
     {"Qz9Xk7Wv3Jp8", "Wv3Jp8Qz9Xk7"}},
    {"passfile and sslpassword in a URI's query",
     "CONNINFO={postgresql://{U}@{A}/{D}?passfile=%2Fnonexistent%2Fzr_pgpass&"
     "sslpassword=Wv3Jp8Qz9Xk7&password=Qz9Xk7Wv3Jp8}",
     {"Qz9Xk7Wv3Jp8", "Wv3Jp8Qz9Xk7"}},
    // libpq cannot read these: it reads no password, and what its writer meant as one is hidden.
    {"unquoted blank in a password",
     "CONNINFO={host={H} port={P} dbname={D} user={U} password=ab Qz9Xk7Wv3Jp8}",
     {"ab Qz9Xk7Wv3Jp8"}},
    {"unquoted blank in a password, first",
     "CONNINFO={password=ab Qz9Xk7Wv3Jp8 host={H} port={P}}",
     {"ab Qz9Xk7Wv3Jp8"}},
    {"URI with a bad percent escape",
     "CONNINFO={postgresql://{U}:Qz9Xk7Wv3Jp8%zz@{A}/{D}}",
     {"Qz9Xk7Wv3Jp8%zz"}},
    {"URI with an unknown query parameter",
     "CONNINFO={postgresql://{U}:Qz9Xk7Wv3Jp8@{A}/{D}?zr_no_such_option=1}",
     {"Qz9Xk7Wv3Jp8"}},
    // Texts that do not parse.
    {"braced password, a key given twice",
     "HOST={H};PORT={P};PASSWORD={Qz9Xk7/Wv3@Jp8};UID=a;UID=b;PWD=x",
     {"Qz9Xk7/Wv3@Jp8"}},
    {"URI password holding pwd, then a stray word",
     "CONNINFO={postgresql://{U}:Qz9Xk7pwdWv3Jp8@{A}/{D}};junk",
     {"Qz9Xk7pwdWv3Jp8"}},
    {"URI password holding '@' and '/', unclosed brace",
     "CONNINFO={postgresql://{U}:Qz9@Xk7/Wv3Jp8@{A}/{D};UID={U}",
     {"Qz9@Xk7/Wv3Jp8"}},
    {"?password=, a key given twice",
     "CONNINFO={postgresql://{A}/{D}?user={U}&Password=Qz9Xk7Wv3Jp8};CONNINFO=x",
     {"Qz9Xk7Wv3Jp8"}},
    {"unclosed brace after the password key",
     "HOST={H};PORT={P};UID={U};Pwd={Qz9Xk7;Wv3Jp8",
     {"Qz9Xk7;Wv3Jp8"}},
    {"password holding ';' without braces",
     "HOST={H};PORT={P};UID={U};PwD=Qz9Xk7;Wv3Jp8",
     {"Qz9Xk7;Wv3Jp8"}},
};

struct Server {
  const char* label;
  std::string host;
  std::string port;
  std::string user;
  std::string database;
  bool exists = false;  // the database is there: a text libpq reads opens it
};

std::string fill(std::string text, const Server& server) {
  const std::pair<const char*, std::string> slots[] = {{"{A}", server.host + ":" + server.port},
                                                       {"{H}", server.host},
                                                       {"{P}", server.port},
                                                       {"{U}", server.user},
                                                       {"{D}", server.database}};
  for (const auto& [slot, value] : slots) {
    for (size_t at = text.find(slot); at != std::string::npos; at = text.find(slot, at))
      text.replace(at, std::string(slot).size(), value);
  }
  return "ZRXTYPE=PGSQL;" + text;
}

// A closed port, and the test server (which trusts its users: the password is not checked, so
// the server answers about a database that is not there, and opens the one that is).
std::vector<Server> servers() {
  std::vector<Server> all = {{"closed port", "127.0.0.1", "1", "zr_user", "zr_db"}};
  if (const char* pg = std::getenv("ZR_TEST_PG")) {
    const std::string host = zrConnectionValue(pg, "HOST").value_or("127.0.0.1");
    const std::string port = zrConnectionValue(pg, "PORT").value_or("5432");
    const std::string user = zrConnectionValue(pg, "UID").value_or("postgres");
    all.push_back({"test server", host, port, user, "zr_no_such_database"});
    all.push_back({"test server, its database", host, port, user,
                   zrConnectionValue(pg, "DATABASE").value_or("postgres"), true});
  }
  return all;
}

void expectNoPiece(std::string_view shown, const SecretRuns& secrets, const char* where) {
  EXPECT_EQ("", secrets.leakedIn(shown)) << where << ": " << shown.substr(0, 2000);
}

// Opens and creates a repository on text (which must fail) and checks the error texts and every
// log record (level 1: the data source's and the repository's records of the text) for a piece of
// the secrets. On a database that exists, the open alone is tried: whether it succeeds or not, no
// record shows a piece.
void expectNoPieceShows(const std::string& text, const std::vector<std::string>& passwords,
                        bool databaseExists = false) {
  const SecretRuns secrets(passwords);
  ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(1, nullptr));
  ASSERT_NE(nullptr, admin);
  LogCapture log;

  ZrReleasePtr<Repository> repository(admin->openRepository(text, "", false));
  const std::string openError = admin->getErrorMessage().str();
  expectNoPiece(openError, secrets, "open error");
  if (databaseExists) {
    if (repository != nullptr) expectNoPiece(repository->getErrorMessage().str(), secrets, "open");
    repository.reset();
    EXPECT_TRUE(log.contains("RDA_DAC::init_INT"));
    for (const LogRecord& record : log.records())
      expectNoPiece(record.text, secrets, record.logger.c_str());
    return;
  }
  EXPECT_EQ(nullptr, repository);
  EXPECT_FALSE(openError.empty());

  EXPECT_FALSE(admin->createRepository(text, ""));
  const std::string createError = admin->getErrorMessage().str();
  EXPECT_FALSE(createError.empty());
  expectNoPiece(createError, secrets, "create error");

  EXPECT_TRUE(log.contains("Connecting with [ZRXTYPE=PGSQL;"));
  EXPECT_TRUE(log.contains("RDA_DAC::init_INT"));
  for (const LogRecord& record : log.records())
    expectNoPiece(record.text, secrets, record.logger.c_str());
}

TEST(ConnectionPasswords, NoPieceShowsInErrorTextsOrTheLog) {
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  if (std::getenv("ZR_TEST_PG") == nullptr)
    std::cout << "ZR_TEST_PG is not set: only the closed port is tried\n";
  for (const Server& server : servers()) {
    for (const PasswordForm& form : kForms) {
      const std::string text = fill(form.text, server);
      SCOPED_TRACE(std::string(server.label) + ", " + form.label + ": " + text);
      expectNoPieceShows(text, form.secrets, server.exists);
    }
  }
}

// A password of a megabyte is masked in time linear in its length (it took cubic time), in a text
// that parses and in one that does not.
TEST(ConnectionPasswords, AMegabytePasswordIsMaskedWhole) {
  ScopedConfig config({{"LOG/LEVEL", "1"}});
  std::string password(size_t{1} << 20, 'a');
  for (size_t i = 0; i < password.size(); i += 5) password[i] = static_cast<char>('b' + i % 19);
  const Server server = servers().front();
  for (const std::string& text :
       {fill("CONNINFO={postgresql://{U}:" + password + "/x@{A}/{D}}", server),
        fill("CONNINFO={postgresql://{U}:" + password + "/x@{A}/{D}};junk", server)}) {
    SCOPED_TRACE(text.substr(0, 60));
    expectNoPieceShows(text, {password}, server.exists);
  }
}

}  // namespace
