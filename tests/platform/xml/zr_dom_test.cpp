/*
 * Drives ZrDom and its ZrDomNode handles through building, saving, loading and walking XML
 * documents, both as files and as text. Many tests make a round trip: a tree or literal is written
 * with createFile or saveXML, loaded into a second ZrDom and compared node by node. The others
 * feed input that must be refused, then check three things: the call returns false or a null node,
 * getErrorMessage tells why, and the document is left in the expected state. A refused edit keeps
 * the old content, while a failed load drops the previous document. Files live in a TempDir made
 * by each test.
 */
#include "platform/xml/zr_dom.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Collects element names in document order by following siblings until the null node, which also
// makes a parent without children give an empty vector.
std::vector<std::string> childNames(const ZrDomNode& parent) {
  std::vector<std::string> names;
  for (ZrDomNode n = parent.getFirstChild(); !n.null(); n = n.getNextSibling()) {
    names.push_back(n.getName().str());
  }
  return names;
}

// Texts that must survive a write and a read unchanged, in element text and attribute values.
const char* const kAwkwardTexts[] = {
    "plain",
    "",
    "markup < > & \" ' and &amp; as written",
    "line one\nline two\r\nwith\ttab",
    "  leading and trailing blanks  ",
    "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",  // e acute, euro sign, an emoji
    "]]> closes nothing",
};

TEST(ZrDomTest, WrittenDocumentReadsBackTheSame) {
  TempDir dir;
  ZrDom out;
  ASSERT_TRUE(out.createDocument("zrTable"));
  ZrDomNode root = out.getRoot();
  ASSERT_FALSE(root.null());
  ZrDomNode data = root.addChild("data");
  for (const char* text : kAwkwardTexts) {
    ZrDomNode value = data.addChild("value");
    ASSERT_FALSE(value.null());
    // Each text goes in twice because XML treats the two places differently: a parser turns a raw
    // CR LF into LF everywhere, and raw tabs and breaks in an attribute into blanks. The writer
    // has to escape them for the text to come back unchanged.
    ASSERT_TRUE(value.setValue(text)) << text;
    ASSERT_TRUE(value.setAttribute("text", text)) << text;
  }
  ZrDomNode field = root.addChild("field");
  ASSERT_TRUE(field.setAttribute("empty", ""));
  const std::string path = dir.file("table.xml");
  ASSERT_TRUE(out.createFile(path)) << out.getErrorMessage().str();
  EXPECT_EQ(out.getErrorMessage().str(), "");

  ZrbString asText;
  ASSERT_TRUE(out.saveXML(asText));
  EXPECT_TRUE(asText.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

  // Both the file and the text must read back to the same tree.
  for (int fromFile = 0; fromFile < 2; ++fromFile) {
    SCOPED_TRACE(fromFile ? "file" : "text");
    ZrDom in;
    // The first pass reads the saved text, the second the file, so both output routes are checked
    // against both input routes.
    ASSERT_TRUE(fromFile ? in.loadFile(path) : in.loadXML(asText.view()))
        << in.getErrorMessage().str();
    ZrDomNode back = in.getRoot();
    EXPECT_EQ(back.getName().str(), "zrTable");
    EXPECT_EQ(childNames(back), (std::vector<std::string>{"data", "field"}));
    // The first child of the root is "data", and its first child is the first "value"; from there
    // the siblings follow the order of kAwkwardTexts.
    ZrDomNode value = back.getFirstChild().getFirstChild();
    for (const char* text : kAwkwardTexts) {
      ASSERT_FALSE(value.null());
      EXPECT_EQ(value.getValue().str(), text);
      EXPECT_EQ(value.getAttribute("text").str(), text);
      value = value.getNextSibling();
    }
    // The walk must end exactly with the array, so an extra element would be noticed too.
    EXPECT_TRUE(value.null());

    ZrDomNode backField = back.getFirstChild().getNextSibling();
    ZrbString empty;
    EXPECT_TRUE(backField.getAttribute("empty", empty));
    EXPECT_FALSE(empty.isNull());
    EXPECT_EQ(empty.str(), "");
    // Present but empty and absent are different answers: the two-argument form returns false and
    // leaves the caller's string alone, the one-argument form returns a null string.
    ZrbString missing("untouched");
    EXPECT_FALSE(backField.getAttribute("missing", missing));
    EXPECT_EQ(missing.str(), "untouched");
    EXPECT_TRUE(backField.getAttribute("missing").isNull());
  }
}

TEST(ZrDomTest, WalkingSeesElementsOnlyAndValueIsTheOwnText) {
  ZrDom dom;
  ASSERT_TRUE(
      dom.loadXML("<?xml version=\"1.0\"?>\n"
                  "<!-- leading comment -->\n"
                  "<root>\n"
                  "  <!-- a comment -->\n"
                  "  <?pi data?>\n"
                  "  <first>before<inner>inside</inner>after<![CDATA[ <raw> ]]></first>\n"
                  "  text between\n"
                  "  <second/>\n"
                  "</root>"))
      << dom.getErrorMessage().str();
  ZrDomNode root = dom.getRoot();
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"first", "second"}));
  ZrDomNode first = root.getFirstChild();
  // Own text is joined across child elements and CDATA: "before" + "after" + " <raw> ", without
  // "inside", which belongs to the inner element.
  EXPECT_EQ(first.getValue().str(), "beforeafter <raw> ");
  EXPECT_EQ(first.getFirstChild().getValue().str(), "inside");
  EXPECT_EQ(first.getNextSibling().getValue().str(), "");
  EXPECT_TRUE(first.getNextSibling().getFirstChild().null());
  EXPECT_TRUE(first.getNextSibling().getNextSibling().null());
  EXPECT_TRUE(first.isNamed("first"));
  // A mere prefix of the name must not match, which a comparison limited to the shorter length
  // would let through.
  EXPECT_FALSE(first.isNamed("firs"));
  EXPECT_FALSE(first.isNamed("second"));

  // The null node answers every question with null and refuses every change.
  ZrDomNode none;
  EXPECT_TRUE(none.null());
  EXPECT_TRUE(none.getName().isNull());
  EXPECT_TRUE(none.getValue().isNull());
  EXPECT_TRUE(none.getAttribute("a").isNull());
  EXPECT_TRUE(none.getFirstChild().null());
  EXPECT_TRUE(none.getNextSibling().null());
  EXPECT_TRUE(none.addChild("x").null());
  EXPECT_FALSE(none.setValue("x"));
  EXPECT_FALSE(none.setAttribute("a", "x"));
  // Even the empty name does not match, so a null node can't be mistaken for an element with no
  // name.
  EXPECT_FALSE(none.isNamed(""));
}

TEST(ZrDomTest, CompactOutputHasNoBreaksBetweenElementsAndReadsTheSame) {
  ZrDom dom;
  ASSERT_TRUE(
      dom.loadXML("<?xml version=\"1.0\"?><p:root xmlns:p=\"urn:x\"><a k=\"v\">t</a>"
                  "<b><c/></b></p:root>"));
  EXPECT_FALSE(dom.getRoot().isNamed("root")) << "a prefixed name is not the bare name";
  ZrbString indented;
  ZrbString compact;
  ASSERT_TRUE(dom.saveXML(indented));
  // False turns the indentation off; the default call above puts each nested element on its own
  // line, two blanks deeper per level.
  ASSERT_TRUE(dom.saveXML(compact, false));
  EXPECT_NE(indented.find("\n  <a"), std::string::npos);
  EXPECT_NE(compact.find("<a k=\"v\">t</a><b><c/></b></p:root>"), std::string::npos)
      << compact.str();
  ZrDom again;
  ASSERT_TRUE(again.loadXML(compact.view()));
  EXPECT_EQ(again.getRoot().getFirstChild().getValue(), "t");
}

TEST(ZrDomTest, SetValueReplacesOwnTextAndKeepsChildren) {
  ZrDom dom;
  ASSERT_TRUE(dom.loadXML("<a>old<b>kept</b>older</a>"));
  ZrDomNode a = dom.getRoot();
  // The own text sits in two pieces, "old" and "older", around the child. Both have to go:
  // replacing only the first would read back as "newolder".
  ASSERT_TRUE(a.setValue("new"));
  EXPECT_EQ(a.getValue().str(), "new");
  EXPECT_EQ(a.getFirstChild().getValue().str(), "kept");
  ASSERT_TRUE(a.setValue(""));
  EXPECT_EQ(a.getValue().str(), "");
  EXPECT_EQ(childNames(a), std::vector<std::string>{"b"});
  ASSERT_TRUE(a.setAttribute("x", "1"));
  // Setting an existing attribute overwrites it; a second "x" on the same element would make the
  // document ill-formed.
  ASSERT_TRUE(a.setAttribute("x", "2"));
  EXPECT_EQ(a.getAttribute("x").str(), "2");
}

// The text is a std::string rather than a C string because one case carries a NUL in the middle.
struct RefusedText {
  const char* label;
  std::string text;
};
// GoogleTest finds this by argument-dependent lookup and shows the label instead of dumping the
// object's bytes.
void PrintTo(const RefusedText& c, std::ostream* out) { *out << c.label; }

class ZrDomRefusedTextTest : public testing::TestWithParam<RefusedText> {};

// A file holding any of these could not be read back, so writing them must fail up front.
TEST_P(ZrDomRefusedTextTest, ValueAndAttributeRefuseTextXmlCannotCarry) {
  ZrDom dom;
  ASSERT_TRUE(dom.createDocument("root"));
  ZrDomNode root = dom.getRoot();
  ASSERT_TRUE(root.setValue("before"));
  ASSERT_TRUE(root.setAttribute("a", "before"));

  // The refusal has to come before the old content is touched, as the checks for "before" below
  // show.
  EXPECT_FALSE(root.setValue(GetParam().text));
  EXPECT_NE(dom.getErrorMessage().str(), "");
  EXPECT_FALSE(root.setAttribute("a", GetParam().text));
  EXPECT_EQ(root.getValue().str(), "before");
  EXPECT_EQ(root.getAttribute("a").str(), "before");

  ZrbString text;
  // After the refused changes the document must still save to something a parser accepts.
  ASSERT_TRUE(dom.saveXML(text));
  ZrDom again;
  EXPECT_TRUE(again.loadXML(text.view())) << again.getErrorMessage().str();
}

// XML 1.0 allows no control character below 0x20 except tab, LF and CR, and excludes surrogates
// and U+FFFE. The remaining cases are not well-formed UTF-8.
INSTANTIATE_TEST_SUITE_P(Texts, ZrDomRefusedTextTest,
                         testing::Values(RefusedText{"control_char", "a\x01z"},
                                         RefusedText{"nul", std::string("a\0z", 3)},
                                         RefusedText{"escape", "a\x1B[0m"},
                                         RefusedText{"invalid_utf8", "a\xFFz"},
                                         RefusedText{"lone_continuation", "a\x80z"},
                                         RefusedText{"surrogate", "a\xED\xA0\x80z"},
                                         RefusedText{"noncharacter_fffe", "a\xEF\xBF\xBEz"},
                                         RefusedText{"truncated_sequence", "a\xC3"}),
                         [](const testing::TestParamInfo<RefusedText>& info) {
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and wants them unique, so the labels must keep to that.
                           return info.param.label;
                         });

TEST(ZrDomTest, NamesMustBeXmlNames) {
  ZrDom dom;
  for (const char* bad : {"", "1abc", "a b", "a<b", "-x"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(dom.createDocument(bad));
    EXPECT_NE(dom.getErrorMessage().str(), "");
  }
  EXPECT_TRUE(dom.getRoot().null());
  ASSERT_TRUE(dom.createDocument("root"));
  ZrDomNode root = dom.getRoot();
  EXPECT_TRUE(root.addChild("two words").null());
  EXPECT_FALSE(root.setAttribute("bad name", "v"));
  // Cut at the NUL this would be the valid name "a", so the check has to cover the full length.
  EXPECT_FALSE(root.setAttribute(std::string("a\0b", 3), "v"));
  // The refused child must not stay behind in the tree.
  EXPECT_TRUE(root.getFirstChild().null());
  EXPECT_FALSE(root.addChild("caf\xC3\xA9").null());
}

struct BrokenDocument {
  const char* label;
  const char* text;
  const char* line;  // the line the error text must name
};
void PrintTo(const BrokenDocument& c, std::ostream* out) { *out << c.label; }

class ZrDomBrokenTest : public testing::TestWithParam<BrokenDocument> {};

TEST_P(ZrDomBrokenTest, ErrorNamesFileAndLineAndNothingIsPrinted) {
  TempDir dir;
  const std::string path = dir.write("broken.xml", GetParam().text);
  ZrDom dom;
  // Gives the failing load a document to discard, so that the last check means something.
  ASSERT_TRUE(dom.createDocument("previous"));

  // Both standard streams are captured around the two loads, since parser diagnostics must reach
  // the caller through getErrorMessage alone.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const bool loaded = dom.loadFile(path);
  const bool loadedText = ZrDom().loadXML(GetParam().text);
  const std::string printed = testing::internal::GetCapturedStderr();
  const std::string printedOut = testing::internal::GetCapturedStdout();

  EXPECT_FALSE(loaded);
  EXPECT_FALSE(loadedText);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(printedOut, "");
  const std::string error = dom.getErrorMessage().str();
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_NE(error.find(std::string("line ") + GetParam().line), std::string::npos) << error;
  EXPECT_TRUE(dom.getRoot().null()) << "a failed load must not keep the previous document";
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ZrDomBrokenTest,
    testing::Values(
        BrokenDocument{"mismatched_tag", "<?xml version=\"1.0\"?>\n<a>\n  <b>\n</a>\n", "4"},
        // The attribute value runs on until the '<' of the next line.
        BrokenDocument{"unclosed_attribute", "<a>\n\n<b x=\"1>\n</a>\n", "4"},
        BrokenDocument{"undeclared_entity", "<a>\n&nothing;\n</a>", "2"},
        BrokenDocument{"two_roots", "<a/>\n<b/>\n", "2"}, BrokenDocument{"empty", "", "1"},
        BrokenDocument{"bad_utf8", "<a>\n\xFF\xFE</a>", "2"},
        BrokenDocument{"internal_subset",
                       "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY x \"y\">\n]>\n<a>&x;</a>",
                       "2"}),
    [](const testing::TestParamInfo<BrokenDocument>& info) { return info.param.label; });

TEST(ZrDomTest, ExternalEntitiesAndSubsetsAreNeverRead) {
  TempDir dir;
  const std::string secret = dir.write("secret.txt", "TOP-SECRET-CONTENT");
  const std::string subset = dir.write("subset.dtd", "<!ENTITY leak SYSTEM \"" + secret + "\">");
  // The documents cover an external entity, an external subset, a parameter entity, a network
  // address and nested entities, where &c; grows to 10 x 10 = 100 characters. The fourth uses no
  // entity at all, so the DOCTYPE alone must be enough for refusal.
  const std::string documents[] = {
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY leak SYSTEM \"file://" + secret +
          "\">\n]>\n<a>&leak;</a>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"" + subset + "\">\n<a>&leak;</a>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY % p SYSTEM \"" + subset +
          "\">\n%p;\n]>\n<a>&leak;</a>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/x.dtd\">\n<a/>",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE a [\n<!ENTITY b \"bbbbbbbbbb\">\n"
      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n<a x=\"&c;\">&c;</a>",
  };
  for (const std::string& text : documents) {
    SCOPED_TRACE(text);
    for (int fromFile = 0; fromFile < 2; ++fromFile) {
      ZrDom dom;
      testing::internal::CaptureStderr();
      const bool loaded = fromFile ? dom.loadFile(dir.write("doc.xml", text)) : dom.loadXML(text);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_FALSE(loaded);
      EXPECT_NE(dom.getErrorMessage().str().find("line 2"), std::string::npos)
          << dom.getErrorMessage().str();
      EXPECT_EQ(dom.getErrorMessage().str().find("TOP-SECRET"), std::string::npos);
    }
  }
}

TEST(ZrDomTest, DeclaredEncodingIsReadAsUtf8) {
  TempDir dir;
  // "café" and "naïve" in ISO-8859-1 bytes.
  const std::string path = dir.write(
      "latin1.xml",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r name=\"na\xEFve\">caf\xE9</r>\n");
  ZrDom dom;
  ASSERT_TRUE(dom.loadFile(path)) << dom.getErrorMessage().str();
  EXPECT_EQ(dom.getRoot().getValue().str(), "caf\xC3\xA9");
  EXPECT_EQ(dom.getRoot().getAttribute("name").str(), "na\xC3\xAFve");

  // Written back, it is UTF-8 and still reads the same.
  ZrbString text;
  ASSERT_TRUE(dom.saveXML(text));
  EXPECT_NE(text.find("caf\xC3\xA9"), ZrbString::npos);
  ZrDom again;
  // This also checks the saved declaration: UTF-8 bytes still labelled ISO-8859-1 would come back
  // with two characters in place of the e acute.
  ASSERT_TRUE(again.loadXML(text.view()));
  EXPECT_EQ(again.getRoot().getValue().str(), "caf\xC3\xA9");
}

// A file above the bound given to loadFile is refused; a pipe is read no further than the bound,
// however much its writer has to give.
TEST(ZrDomTest, AFileAboveItsBoundIsRefusedAndReadNoFurther) {
  constexpr size_t kBound = size_t{1} << 20;
  TempDir dir;
  // The tags take 3 + 4 = 7 bytes, so the document is exactly size bytes long; size must be at
  // least 7, or the subtraction wraps.
  const auto document = [](size_t size) { return "<r>" + std::string(size - 7, 'x') + "</r>"; };
  ZrDom dom;
  // The bound is inclusive: 1048576 bytes load, one more is refused below.
  ASSERT_TRUE(dom.loadFile(dir.write("at.xml", document(kBound)), kBound))
      << dom.getErrorMessage().str();
  EXPECT_FALSE(dom.fileTooLarge());
  EXPECT_EQ(dom.getRoot().getValue().length(), kBound - 7);

  const std::string above = dir.write("above.xml", document(kBound + 1));
  EXPECT_FALSE(dom.loadFile(above, kBound));
  EXPECT_TRUE(dom.fileTooLarge());
  EXPECT_TRUE(dom.getRoot().null());
  EXPECT_NE(dom.getErrorMessage().str().find(above), std::string::npos);
  // The same file loads without the explicit bound, which also shows that a new load resets
  // fileTooLarge.
  EXPECT_TRUE(dom.loadFile(above));
  EXPECT_FALSE(dom.fileTooLarge());

  const std::string pipe = dir.file("pipe.xml");
  ASSERT_EQ(0, mkfifo(pipe.c_str(), 0600));
  constexpr size_t kOffered = size_t{64} << 20;
  size_t written = 0;
  // Opening a pipe for writing blocks until a reader opens it, so the writer needs its own thread
  // while loadFile reads on this one.
  std::thread writer([&] {
    // The reader closing its end makes a write fail (EPIPE) instead of ending the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const int fd = open(pipe.c_str(), O_WRONLY);
    if (fd < 0) return;
    const std::string chunk = "<r>" + std::string(65536 - 3, 'x');
    while (written < kOffered) {
      const ssize_t n = write(fd, chunk.data(), chunk.size());
      // Ends the loop once the reader has closed its end; otherwise the writer would go on to the
      // full 64 MiB.
      if (n <= 0) break;
      written += static_cast<size_t>(n);
    }
    close(fd);
  });
  EXPECT_FALSE(dom.loadFile(pipe, kBound));
  // The join must come before written is read, because the counter is a plain variable shared with
  // the thread.
  writer.join();
  EXPECT_TRUE(dom.fileTooLarge());
  // Bytes still waiting in the pipe count as written though nobody read them, hence the 2 MiB of
  // slack: under 3 MiB in all, against 64 MiB offered.
  EXPECT_LT(written, kBound + (size_t{2} << 20));
}

TEST(ZrDomTest, FileFailuresNameThePath) {
  TempDir dir;
  ZrDom dom;
  const std::string missing = dir.file("nowhere.xml");
  EXPECT_FALSE(dom.loadFile(missing));
  EXPECT_NE(dom.getErrorMessage().str().find(missing), std::string::npos);

  ZrbString text;
  // After the failed load there is no document, so neither way of saving has anything to write.
  EXPECT_FALSE(dom.saveXML(text));
  EXPECT_FALSE(dom.createFile(dir.file("out.xml")));

  ASSERT_TRUE(dom.createDocument("r"));
  const std::string noFolder = dir.file("no/such/folder/out.xml");
  EXPECT_FALSE(dom.createFile(noFolder));
  EXPECT_NE(dom.getErrorMessage().str().find(noFolder), std::string::npos);
}

TEST(ZrDomTest, CreateFileReplacesTheWholeFileAndLeavesNoTemporary) {
  TempDir dir;
  // The old file is much longer than the new document; if it were overwritten in place without
  // truncation, the leftover x's would make the load below fail.
  const std::string path = dir.write("out.xml", std::string(10000, 'x'));
  ZrDom dom;
  ASSERT_TRUE(dom.createDocument("r"));
  ASSERT_TRUE(dom.getRoot().setValue("v"));
  ASSERT_TRUE(dom.createFile(path)) << dom.getErrorMessage().str();
  ZrDom in;
  ASSERT_TRUE(in.loadFile(path)) << in.getErrorMessage().str();
  EXPECT_EQ(in.getRoot().getValue().str(), "v");
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  // Only out.xml may remain in the folder.
  EXPECT_EQ(entries, 1);

  // A target that cannot be replaced (a folder) fails and stays as it was.
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_FALSE(dom.createFile(dir.file("folder")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
  entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    ++entries;
  }
  // These are out.xml and the folder itself, so the failed attempt left no temporary file either.
  EXPECT_EQ(entries, 2);
}

}  // namespace
