#include "admin/ddl_callback.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_config.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(DDLLineBreaks, CaretPBecomesALineFeed) {
  struct Case {
    const char* text;
    const char* expanded;
  };
  const Case cases[] = {
      {"", ""},         {"GO", "GO"}, {"^p", "\n"},   {";^p", ";\n"}, {"a^pb^p", "a\nb\n"},
      {"^P", "^P"},     {"x^", "x^"}, {"^^p", "^\n"}, {"^pp", "\np"}, {"^q^", "^q^"},
      {"^p^p", "\n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expanded, expandDDLLineBreaks(c.text).str());
  }
}

TEST(DDLCallback, WritesEachStatementBetweenPrefixAndSuffix) {
  struct Case {
    const char* label;
    const char* prefix;  // null: unset
    const char* suffix;
    const char* script;
  };
  const Case cases[] = {
      {"neither", nullptr, nullptr, "CREATE TABLE A (X INTEGER)\nDROP TABLE B\n"},
      {"suffix with a line break", nullptr, ";^p",
       "CREATE TABLE A (X INTEGER);\n\nDROP TABLE B;\n\n"},
      {"both", "-- ^p", "^pGO", "-- \nCREATE TABLE A (X INTEGER)\nGO\n-- \nDROP TABLE B\nGO\n"},
      {"other carets kept", "^P", "^", "^PCREATE TABLE A (X INTEGER)^\n^PDROP TABLE B^\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedConfig config;
    if (c.prefix)
      config.set("BASE/REPOS_DDL_LINE_PREFIX", c.prefix);
    else
      config.mask("BASE/REPOS_DDL_LINE_PREFIX");
    if (c.suffix)
      config.set("BASE/REPOS_DDL_LINE_SUFFIX", c.suffix);
    else
      config.mask("BASE/REPOS_DDL_LINE_SUFFIX");
    TempDir dir;
    const std::string path = dir.file("create.sql");
    DDLCB script;
    ZrbString error;
    ASSERT_TRUE(script.open(path, error)) << error.str();
    ReposDDLCallback& callback = script;
    callback.writeDDL("CREATE TABLE A (X INTEGER)");
    callback.writeDDL("DROP TABLE B");
    ASSERT_TRUE(script.close(error)) << error.str();
    EXPECT_EQ(c.script, TempDir::read(path));
  }
}

TEST(DDLCallback, WithoutConfigurationOptionsStatementsAreBare) {
  ScopedConfig config;
  config.set("BASE/REPOS_DDL_LINE_SUFFIX", ";").unavailable();
  TempDir dir;
  const std::string path = dir.file("create.sql");
  {
    DDLCB script;
    ZrbString error;
    ASSERT_TRUE(script.open(path, error)) << error.str();
    script.writeDDL("DROP TABLE B");
  }  // the destructor closes the script
  EXPECT_EQ("DROP TABLE B\n", TempDir::read(path));
}

TEST(DDLCallback, FileFailuresAreReported) {
  TempDir dir;
  {
    SCOPED_TRACE("folder missing");
    ScopedConfig config;
    config.set("BASE/REPOS_DDL_LINE_PREFIX", "P");
    DDLCB script;
    ZrbString error;
    EXPECT_FALSE(script.open(dir.file("missing/create.sql"), error));
    EXPECT_EQ("no such file or folder", error.str());
    EXPECT_TRUE(script.prefix().isEmpty());
  }
  {
    SCOPED_TRACE("device full");
    DDLCB script;
    ZrbString error;
    ASSERT_TRUE(script.open("/dev/full", error)) << error.str();
    script.writeDDL(std::string(100000, 'x'));
    EXPECT_FALSE(script.close(error));
    EXPECT_EQ("no space left on the device", error.str());
  }
}

}  // namespace
