/*
 * Checks the message catalogues from both sides: each message in the hand-kept list must exist
 * with the arguments its callers pass, and each message in messages.def must render with the
 * arguments its own text asks for. signatureOf reduces a text to its placeholder kinds, and both
 * checks build on it. The other tests cover argument order, null and missing arguments, undefined
 * numbers, which render anyway and warn once, and the C API's buffer rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages/zrb_messages.h"
#include "tests/support/log_capture.h"
#include "zorvanex/zr_messages.h"

namespace {

// The placeholders of a message text in order: 's' for text, 'd' for integers.
std::string signatureOf(std::string_view text) {
  std::string signature;
  // The bound leaves a character after each '%' that is looked at, so a lone '%' at the end of a
  // text is ignored.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    // A literal "%%" takes no argument; both characters are skipped, or the second would be read
    // as the start of a placeholder.
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    // Skips flags, width, precision and length to reach the conversion letter: "%-20ld" counts as
    // 'd'.
    size_t j = i + 1;
    while (j < text.size() &&
           std::string_view("-+ #0123456789.*lh").find(text[j]) != std::string_view::npos)
      ++j;
    // "%S" counts as text too. Any other letter is kept as it is, so that an unexpected conversion
    // shows up in the comparison.
    if (j < text.size()) signature += (text[j] == 'S' ? 's' : text[j]);
    i = j;
  }
  return signature;
}

// One expected message: "RL", 1056, "ds" means that RL1056 takes an integer and then a text.
struct Cited {
  const char* catalogue;
  int number;
  const char* arguments;  // s text, d integer, in order
};

// Every message the system cites, with its arguments.
const Cited kCited[] = {
    {"RL", 3, ""},      {"RL", 57, "s"},    {"RL", 233, ""},    {"RL", 244, "s"},
    {"RL", 288, ""},    {"RL", 290, ""},    {"RL", 292, ""},    {"RL", 482, "ds"},
    {"RL", 485, ""},    {"RL", 530, ""},    {"RL", 678, ""},    {"RL", 687, "ds"},
    {"RL", 696, ""},    {"RL", 740, ""},    {"RL", 763, ""},    {"RL", 1044, ""},
    {"RL", 1049, ""},   {"RL", 1050, ""},   {"RL", 1052, ""},   {"RL", 1053, ""},
    {"RL", 1054, "s"},  {"RL", 1055, "s"},  {"RL", 1056, "ds"}, {"RL", 1062, ""},
    {"RL", 1063, "ss"}, {"RL", 1065, ""},   {"RL", 1066, "ss"}, {"RL", 1067, "s"},
    {"RL", 1068, "s"},  {"RL", 1157, ""},   {"RL", 1161, ""},   {"RL", 1167, ""},
    {"RL", 1211, ""},   {"RL", 1257, ""},   {"RL", 1284, "ss"}, {"RL", 1285, "ss"},
    {"RL", 1286, ""},   {"RL", 1287, ""},   {"RL", 1288, ""},   {"RL", 1289, ""},
    {"RL", 1290, "s"},  {"RL", 1291, "s"},  {"RL", 1292, "s"},  {"RL", 1293, "s"},
    {"RL", 1294, "s"},  {"RL", 1295, ""},   {"RL", 1296, "sd"}, {"RL", 1297, "sd"},
    {"RL", 1298, ""},   {"RL", 1299, ""},   {"RL", 1300, "sd"}, {"RL", 1301, "s"},
    {"RL", 1302, "s"},  {"RL", 1303, ""},   {"RL", 1304, ""},   {"RL", 1305, ""},
    {"RL", 1306, "s"},  {"RL", 1307, ""},   {"RL", 1308, ""},   {"RL", 1309, ""},
    {"RL", 1310, ""},   {"RL", 1311, "s"},  {"RL", 1312, "s"},  {"RL", 1313, ""},
    {"RL", 1314, ""},   {"RL", 1315, "ss"}, {"RL", 1316, ""},   {"RL", 1395, "s"},
    {"RL", 1396, "s"},  {"RL", 1415, "s"},  {"RL", 1433, "s"},  {"RL", 1509, ""},
    {"RL", 1532, ""},   {"RL", 1533, ""},   {"RL", 1541, ""},   {"RL", 1584, ""},
    {"RL", 1591, "sd"}, {"RL", 1684, ""},   {"RL", 1685, ""},   {"RL", 1686, "ss"},
    {"RL", 1690, "sd"}, {"MR", 1085, ""},   {"MR", 1088, ""},   {"MR", 1211, ""},
    {"MR", 1663, "s"},  {"MA", 924, ""},    {"MA", 1356, ""},   {"MA", 1385, ""},
    {"PE", 29, ""},
};

// Any prefix not listed falls through to the profile engine, so a further catalogue needs its own
// line here or its messages are looked up in the wrong one.
const char* catalogueName(std::string_view prefix) {
  if (prefix == "RL") return kCatalogRepositoryLibrary;
  if (prefix == "MR") return kCatalogMonitorRepository;
  if (prefix == "MA") return kCatalogMonitorAdmin;
  return kCatalogProfileEngine;
}

TEST(MessageCatalogue, EveryCitedMessageIsDefinedWithItsArguments) {
  for (const Cited& c : kCited) {
    const char* name = catalogueName(c.catalogue);
    const std::string id = std::string(c.catalogue) + std::to_string(c.number);
    EXPECT_TRUE(zrbMessageDefined(name, c.number)) << id;
    char text[512];
    const int length = zrGetMessageText(name, c.number, text, sizeof text);
    ASSERT_GT(length, 0) << id;
    const std::string_view full(text, static_cast<size_t>(length));
    ASSERT_TRUE(full.starts_with(id + ": ")) << full;
    // The id and the ": " after it are cut off before the placeholders are read: for "RL1296: "
    // that is 6 + 2 characters.
    EXPECT_EQ(signatureOf(full.substr(id.size() + 2)), c.arguments) << full;
  }
}

TEST(MessageCatalogue, EveryDefinedMessageRendersWithTheArgumentsItTakes) {
  struct Defined {
    const char* catalogue;
    int number;
    const char* text;
  };
  // messages.def is expanded here into one row per ZR_MESSAGE entry, with #cat turning the
  // catalogue token into its prefix string. A message added there is tested without a change to
  // this file.
  const Defined all[] = {
#define ZR_MESSAGE(cat, number, name, text) {#cat, number, text},
#include "platform/messages/messages.def"
#undef ZR_MESSAGE
  };
  for (const Defined& d : all) {
    std::vector<ZrbFormatArg> args;
    // Builds one argument of the right kind per placeholder. Conversions other than text and
    // integer stop the test, because no argument could be chosen for them.
    for (char kind : signatureOf(d.text)) {
      ASSERT_TRUE(kind == 's' || kind == 'd') << "placeholder %" << kind << " in " << d.text;
      args.push_back(kind == 's' ? ZrbFormatArg("A") : ZrbFormatArg(1));
    }
    const ZrbString rendered =
        zrb_get_messageV(__FILE__, __LINE__, catalogueName(d.catalogue), d.number, args);
    const std::string id = std::string(d.catalogue) + std::to_string(d.number) + ": ";
    EXPECT_TRUE(rendered.startsWith(id)) << rendered.c_str();
    // "<?>" marks a placeholder that found no argument, so its presence means that signatureOf and
    // the renderer disagree.
    EXPECT_EQ(rendered.find("<?>"), ZrbString::npos) << rendered.c_str();
    // Only a literal "%%" may leave a percent sign behind.
    const auto percents = [](std::string_view t, std::string_view what) {
      size_t n = 0;
      for (size_t p = t.find(what); p != std::string_view::npos; p = t.find(what, p + what.size()))
        ++n;
      return n;
    };
    // The arguments "A" and 1 contain no percent sign, so each one in the result must come from a
    // "%%" in the text.
    EXPECT_EQ(percents(rendered.view(), "%"), percents(d.text, "%%")) << rendered.c_str();
  }
}

TEST(MessageCatalogue, RendersArgumentsInOrder) {
  const ZrbString m =
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1296, "/etc/repos.lst", 4711);
  EXPECT_TRUE(m.startsWith("RL1296: ")) << m.c_str();
  const size_t path = m.find("/etc/repos.lst");
  const size_t line = m.find("4711");
  ASSERT_NE(path, ZrbString::npos) << m.c_str();
  ASSERT_NE(line, ZrbString::npos) << m.c_str();
  EXPECT_LT(path, line);

  // A null string is still an argument and renders as "(null)", unlike an argument left out, which
  // leaves "<?>".
  const ZrbString null =
      zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1306, ZrbString());
  EXPECT_NE(null.find("(null)"), ZrbString::npos) << null.c_str();
  const ZrbString missing = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 1296);
  EXPECT_TRUE(missing.startsWith("RL1296: ")) << missing.c_str();
  EXPECT_NE(missing.find("<?>"), ZrbString::npos) << missing.c_str();
  EXPECT_EQ(ZRMSG_RL_LIST_LINE_TOO_MANY, 1296);
  EXPECT_EQ(ZRMSG_PE_CUT_BUFFER_FAILED, 29);
}

TEST(MessageCatalogue, UndefinedNumberRendersItsIdAndArgumentsAndWarnsOnce) {
  struct Case {
    ZrbString rendered;
    const char* want;
  };
  LogCapture capture;
  // Building the table does the rendering and so raises the warnings, which is why the capture is
  // created first.
  const Case cases[] = {
      {zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 99901), "RL99901:"},
      {zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 99902, "a", 5, 2.5),
       "RL99902: a 5 2.5"},
      {zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 99902, "b"), "RL99902: b"},
      {zrb_get_message(__FILE__, __LINE__, kCatalogMonitorAdmin, 1, ZrbString()), "MA1: (null)"},
      {zrb_get_message(__FILE__, __LINE__, "No Such Catalogue", 7, "x"), "No Such Catalogue7: x"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.rendered, c.want);
  EXPECT_EQ(capture.containing("RL99901", 4).size(), 1u);
  EXPECT_EQ(capture.containing("RL99902", 4).size(), 1u);  // asked twice, warned once
  // The space after the number keeps the search from also matching longer ones, such as MA1356.
  EXPECT_EQ(capture.containing("MA1 ", 4).size(), 1u);
  const auto warnings = capture.containing("RL99901", 4);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].file, "messages_test.cpp");  // the caller's source file
  EXPECT_FALSE(zrbMessageDefined(kCatalogRepositoryLibrary, 99901));
}

TEST(MessageCatalogue, PrefixesAndTheCApi) {
  EXPECT_STREQ(zrbCatalogPrefix("Repository Library"), "RL");
  EXPECT_STREQ(zrbCatalogPrefix("Monitor Repository"), "MR");
  EXPECT_STREQ(zrbCatalogPrefix("Monitor Admin"), "MA");
  EXPECT_STREQ(zrbCatalogPrefix("Profile Engine"), "PE");
  // Catalogue names are matched with case: the small "l" makes this an unknown one.
  EXPECT_EQ(zrbCatalogPrefix("Repository library"), nullptr);

  // Eight bytes hold "RL1296:" and its terminating zero, so the text is cut there while the call
  // still returns the full length.
  char buffer[8];
  // A null buffer of size 0 asks for the length alone; a null buffer with any other size is
  // refused below.
  const int length = zrGetMessageText("Repository Library", 1296, nullptr, 0);
  ASSERT_GT(length, 8);
  EXPECT_EQ(zrGetMessageText("Repository Library", 1296, buffer, sizeof buffer), length);
  EXPECT_STREQ(buffer, "RL1296:");
  EXPECT_EQ(zrGetMessageText("Repository Library", 99901, buffer, sizeof buffer), -1);
  EXPECT_EQ(zrGetMessageText(nullptr, 1296, buffer, sizeof buffer), -1);
  EXPECT_EQ(zrGetMessageText("Repository Library", 1296, nullptr, 8), -1);
}

}  // namespace
