/*
 * Exercises the object graph held by a metadata serialization context and its XML form: objects
 * are created or looked up by key, linked in named lists, written by serialize and read back by
 * deserialize. Helpers build graphs and flatten lists, so tests can compare a written text or a
 * reread graph with what went in. A second writer built on the element tree supplies reference
 * text, hand-made documents drive the refusals, and a recording sink collects the action lines. A
 * context owns its objects and reset() empties it, so tests copy the names they need beforehand.
 */
#include "platform/reposres/zr_metadata_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/base/zrb_base64.h"
#include "platform/xml/zr_dom.h"

namespace {

struct ActionLine {
  int level;
  std::string source;
  std::string message;
};

// Keeps each action line it is given, so that tests can compare level, source and text. With
// throws set it fails before storing anything, so a failed call leaves no line.
class RecordingSink : public RepositoryActionEvent {
 public:
  bool logEvent(int level, const ZrbString& source, const ZrbString& message) override {
    if (throws) throw std::runtime_error("sink failed");
    lines.push_back({level, source.str(), message.str()});
    return true;
  }
  // Does nothing because the tests keep the sink as a local variable; deleting it here would
  // destroy it twice.
  void release() override {}

  std::vector<ActionLine> lines;
  bool throws = false;
};

// Lets unique_ptr end a context through its own release(), not through delete.
struct ContextRelease {
  void operator()(RepositoryMetadataSerializationContext* context) const { context->release(); }
};
using Context = std::unique_ptr<RepositoryMetadataSerializationContext, ContextRelease>;

// Uses EXPECT and not ASSERT because an ASSERT returns without a value, which a function with a
// result cannot do.
Context newContext() {
  Context context(createRepositoryMetadataSerializationContext());
  EXPECT_NE(context, nullptr);
  return context;
}

// The children of a list, in order.
std::vector<RepositoryMetadataObject*> children(RepositoryMetadataObject* object,
                                                const char* list) {
  // A list that does not exist and one without items both give an empty vector. The walk starts
  // before the first item, so next() has to come before current(), and the caller must release it.
  std::vector<RepositoryMetadataObject*> out;
  RepositoryMetadataObjectList* walk = object->getChildList(list);
  if (walk == nullptr) return out;
  while (walk->next()) out.push_back(walk->current());
  walk->release();
  return out;
}

// The marker tells a missing property from an empty one; it survives because getProperty leaves
// its output alone when it finds nothing.
std::string property(RepositoryMetadataObject* object, const char* name) {
  ZrbString value("<absent>");
  object->getProperty(name, value);
  return value.str();
}

std::string serialized(RepositoryMetadataSerializationContext& context,
                       RepositoryMetadataObject* root, bool indented = true) {
  // A refusal is reported with its message but does not stop the caller, which then goes on with
  // an empty text.
  ZrbString text;
  ZrbString error;
  EXPECT_TRUE(context.serialize(root, text, error, indented)) << error.str();
  return text.str();
}

// A rule whose fields are keyed by name, a profile job's field keyed by id (same type name), a
// custom metric written under its uuid, an object shared by two lists and a keyed object that no
// list holds.
RepositoryMetadataObject* buildGraph(RepositoryMetadataSerializationContext& context) {
  // The path and type given here are written into the head of the document, so two texts match
  // only if both contexts were given the same.
  context.setObjectInfo("Reports/Daily/rule 1", "Rule");
  RepositoryMetadataObject* root = context.createObject("Rule", "root-uuid");
  root->setProperty("RU_ID", "5");
  root->setProperty("RU_DESC", "rule 1");
  root->setProperty("RU_EXPR", "a > 1");
  // getObject also stores the key as a property of the new object, so FI_NAME needs no call of its
  // own. The next field has the same type but a different key property, and the two must remain
  // separate.
  RepositoryMetadataObject* byName = context.getObject("Field", "FI_NAME", "amount");
  byName->setProperty("FI_TYPE", "real");
  RepositoryMetadataObject* byId = context.getObject("Field", "FLD_ID", "7");
  byId->setProperty("FLD_NAME", "amount");
  RepositoryMetadataObject* metric = context.createObject("CustomMetric", "cm-uuid");
  metric->setProperty("CM_ID", "12");
  metric->setProperty("CM_UUID", "cm-uuid");
  // The field goes into the metric's list here and into the rule's below; after reading, both
  // lists must lead to one object and not to two copies.
  metric->addChild("Fields", byName);
  root->addChild("Fields", byName);
  root->addChild("Fields", byId);
  root->addChild("CustomMetrics", metric);
  // No list refers to this object, so it reaches the document only because the context writes the
  // objects it holds, not just those reachable from the root.
  RepositoryMetadataObject* unlisted = context.getObject("Threshold", "THR_ID", "3");
  unlisted->setProperty("THR_NAME", "high");
  return root;
}

TEST(MetadataDocumentTest, AGraphReadsBackToTheSameObjectsAndWritesTheSameText) {
  for (const bool indented : {true, false}) {
    SCOPED_TRACE(indented ? "indented" : "compact");
    Context writer = newContext();
    RepositoryMetadataObject* root = buildGraph(*writer);
    const std::string text = serialized(*writer, root, indented);
    EXPECT_EQ(text.find("\n  <object"), indented ? text.find("\n  <object") : std::string::npos);
    // Properties keep the order they were set in.
    EXPECT_LT(text.find("\"RU_ID\""), text.find("\"RU_DESC\""));
    EXPECT_LT(text.find("\"RU_DESC\""), text.find("\"RU_EXPR\""));

    // A fresh context, so nothing found below can be left over from writing.
    Context reader = newContext();
    ZrbString error;
    RepositoryMetadataObject* read = reader->deserialize(text, error);
    ASSERT_NE(read, nullptr) << error.str();
    EXPECT_EQ(read->getTypeName(), "Rule");
    EXPECT_EQ(read->getName(), "root-uuid");
    EXPECT_EQ(property(read, "RU_DESC"), "rule 1");
    const auto fields = children(read, "Fields");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(property(fields[0], "FI_NAME"), "amount");
    EXPECT_EQ(property(fields[1], "FLD_ID"), "7");
    const auto metrics = children(read, "CustomMetrics");
    ASSERT_EQ(metrics.size(), 1u);
    // The shared field is one object in both lists.
    EXPECT_EQ(children(metrics[0], "Fields"), std::vector{fields[0]});

    // Keyed objects are found by the key they were made under, and a custom metric written
    // under its uuid is found by its id; the two "Field" keys stay apart.
    EXPECT_EQ(reader->getObject("Field", "FI_NAME", "amount"), fields[0]);
    // getObject creates what it does not find, so the comparison with the pointers from the lists
    // is what proves that these objects were read.
    EXPECT_EQ(reader->getObject("Field", "FLD_ID", "7"), fields[1]);
    EXPECT_EQ(reader->getObject("CustomMetric", "CM_ID", "12"), metrics[0]);
    RepositoryMetadataObject* threshold = reader->getObject("Threshold", "THR_ID", "3");
    // A threshold newly made by the lookup would have its id but no name; "high" shows that it
    // came from the document.
    EXPECT_EQ(property(threshold, "THR_NAME"), "high");
    EXPECT_EQ(reader->getObject("Threshold", "THR_ID", "3"), threshold);

    // Written again from what was read, the document is the same text.
    reader->setObjectInfo("Reports/Daily/rule 1", "Rule");
    // The second text comes from objects that were read, so it also shows that reading keeps the
    // order of objects, properties and list items.
    EXPECT_EQ(serialized(*reader, read, indented), text);
  }
}

// The key is the type, the property name and the value together: changing any one of the three
// gives another object. An empty type or property name makes no object at all.
TEST(MetadataDocumentTest, GetObjectMakesOneObjectPerTypePropertyAndKey) {
  Context context = newContext();
  RepositoryMetadataObject* first = context->getObject("Rule", "RU_ID", "4");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(context->getObject("Rule", "RU_ID", "4"), first);
  EXPECT_NE(context->getObject("Rule", "RU_ID", "5"), first);
  EXPECT_NE(context->getObject("Rule", "RU_UUID", "4"), first);
  EXPECT_NE(context->getObject("Task", "RU_ID", "4"), first);
  EXPECT_EQ(property(first, "RU_ID"), "4");
  EXPECT_EQ(first->getName().length(), 36u);  // a fresh UUID
  EXPECT_EQ(context->getObject("", "RU_ID", "4"), nullptr);
  EXPECT_EQ(context->getObject("Rule", "", "4"), nullptr);
  EXPECT_EQ(context->createObject("", "name"), nullptr);
}

TEST(MetadataDocumentTest, KeyLookupsOfALoadedDocumentFollowItsChangedProperties) {
  Context writer = newContext();
  RepositoryMetadataObject* root = writer->createObject("Rule", "r");
  // These fields come from createObject and have no key of their own, so the reader must find them
  // through the properties they carry.
  for (const char* id : {"1", "2", "3"}) {
    RepositoryMetadataObject* field = writer->createObject("Field", std::string("f") + id);
    field->setProperty("FLD_ID", id);
    field->setProperty("FLD_NAME", std::string("name ") + id);
    root->addChild("Fields", field);
  }
  Context reader = newContext();
  ZrbString error;
  RepositoryMetadataObject* read = reader->deserialize(serialized(*writer, root), error);
  ASSERT_NE(read, nullptr) << error.str();
  const std::vector<RepositoryMetadataObject*> fields = children(read, "Fields");
  ASSERT_EQ(fields.size(), 3u);
  // Both lookups are built before anything changes.
  EXPECT_EQ(reader->getObject("Field", "FLD_ID", "1"), fields[0]);
  EXPECT_EQ(reader->getObject("Field", "FLD_NAME", "name 2"), fields[1]);

  // A changed key is found under its new text and no longer under its old one; a change of
  // another property or of another type's leaves the first lookup right.
  fields[2]->setProperty("FLD_ID", "30");
  fields[1]->setProperty("FLD_NAME", "renamed");
  // The root is a "Rule", so giving it FLD_ID "2" must not make it the answer for a "Field" with
  // that id.
  read->setProperty("FLD_ID", "2");
  EXPECT_EQ(reader->getObject("Field", "FLD_ID", "30"), fields[2]);
  EXPECT_EQ(reader->getObject("Field", "FLD_ID", "2"), fields[1]);
  EXPECT_EQ(reader->getObject("Field", "FLD_NAME", "renamed"), fields[1]);
  // Field 3 was renumbered to "30", which leaves "3" free: the lookup must make a new object and
  // not return the old one.
  RepositoryMetadataObject* made = reader->getObject("Field", "FLD_ID", "3");
  EXPECT_NE(made, fields[2]);
  EXPECT_EQ(property(made, "FLD_ID"), "3");
}

TEST(MetadataDocumentTest, ListsHoldEachChildOnceAndIgnoreNullAndForeignChildren) {
  Context context = newContext();
  Context other = newContext();
  RepositoryMetadataObject* parent = context->createObject("Task", "t");
  RepositoryMetadataObject* child = context->createObject("Rule", "r");
  // A list comes into being with its first accepted child, so a refused null leaves getChildList
  // returning null.
  EXPECT_EQ(parent->getChildList("Rules"), nullptr);
  parent->addChild("Rules", nullptr);
  EXPECT_EQ(parent->getChildList("Rules"), nullptr);
  parent->addChild("Rules", child);
  parent->addChild("Rules", child);
  // A child from another context is ignored: its lifetime ends with that context, whatever this
  // one still refers to.
  parent->addChild("Rules", other->createObject("Rule", "foreign"));
  EXPECT_EQ(children(parent, "Rules"), std::vector{child});

  // A long list answers "already there?" from a set: still once each.
  std::vector<RepositoryMetadataObject*> many;
  for (int i = 0; i < 40; ++i) many.push_back(context->createObject("Field", std::to_string(i)));
  // The second round offers the same 40 children again; the result must equal the first round's,
  // in the same order.
  for (int round = 0; round < 2; ++round) {
    for (RepositoryMetadataObject* item : many) parent->addChild("Fields", item);
  }
  EXPECT_EQ(children(parent, "Fields"), many);

  RepositoryMetadataObjectList* walk = parent->getChildList("Rules");
  ASSERT_NE(walk, nullptr);
  // There is no current item before the first next() or after the last one, and calling next()
  // again at the end stays false.
  EXPECT_EQ(walk->current(), nullptr);
  EXPECT_TRUE(walk->next());
  EXPECT_EQ(walk->current(), child);
  EXPECT_FALSE(walk->next());
  EXPECT_EQ(walk->current(), nullptr);
  EXPECT_FALSE(walk->next());
  walk->release();
}

// One text to carry through a document; base64 says whether it must be written encoded because XML
// cannot hold it as it is.
struct ValueCase {
  const char* label;
  std::string value;
  bool base64;
};

TEST(MetadataDocumentTest, AnyTextReadsBackAsWrittenAsValueAndAsName) {
  // Markup, tabs and line ends can be escaped and remain readable text. Control characters such as
  // 0x01, a zero byte and bytes that are not UTF-8 have no form in XML 1.0, so those two cases
  // need base64.
  const ValueCase cases[] = {
      {"empty", "", false},
      {"blanks", "   ", false},
      {"tab", "\t", false},
      {"CR LF", "line 1\r\nline 2\r", false},
      {"markup", "<>&\"'", false},
      {"CDATA end", "]]>", false},
      {"XML text", "<?xml version=\"1.0\"?><zorvanexdocument root=\"1\"/>", false},
      {"non-ASCII", "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", false},
      {"control characters", std::string("a\x01\x02\x1F\x7F", 5) + std::string(1, '\0') + "z",
       true},
      {"not UTF-8", "\xFF\xFE\xC3", true},
      {"100 KB", std::string(100 * 1024, 'x') + "\n<&>", false},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const bool indented : {true, false}) {
      Context writer = newContext();
      // The same text is used as document path, object name, property value, property name, type
      // and list name, so that each place proves its own escaping.
      writer->setObjectInfo(c.value, "Rule");
      RepositoryMetadataObject* root = writer->createObject("Rule", c.value);
      root->setProperty("value", c.value);
      root->setProperty(c.value, "as name");
      // An object cannot be created with an empty type, so the empty case uses "T" for the child.
      RepositoryMetadataObject* child = writer->createObject(c.value.empty() ? "T" : c.value, "c");
      root->addChild(c.value, child);
      const std::string text = serialized(*writer, root, indented);
      // Covers the whole document: one needless encoding anywhere would fail the readable cases.
      EXPECT_EQ(text.find("encoding=\"base64\"") != std::string::npos, c.base64);

      Context reader = newContext();
      ZrbString error;
      RepositoryMetadataObject* read = reader->deserialize(text, error);
      ASSERT_NE(read, nullptr) << error.str();
      EXPECT_EQ(read->getName().str(), c.value);
      EXPECT_EQ(property(read, "value"), c.value);
      ZrbString asName;
      EXPECT_TRUE(read->getProperty(c.value, asName));
      EXPECT_EQ(asName, "as name");
      const auto listed = children(read, c.value.c_str());
      // children() asks by C string, which ends at the first zero byte, so the list of that one
      // case cannot be asked for by name.
      if (c.value.find('\0') == std::string::npos) {
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->getTypeName().str(), c.value.empty() ? "T" : c.value);
      }
    }
  }
}

// One object of a document as the test describes it; list items are indexes into the objects.
struct ObjectSpec {
  std::string type;
  std::string name;
  std::vector<std::pair<std::string, std::string>> properties;
  std::vector<std::pair<std::string, std::vector<size_t>>> lists;
};

// The document as the element tree writer of the document layer wrote it before it streamed:
// the reference the streamed text must equal byte for byte. Object i has id i + 1; the first
// is the root.
std::string domDocument(const std::vector<ObjectSpec>& objects, const std::string& objectType,
                        const std::string& objectPath, bool indented) {
  // Sets the attributes of one element, all base64 when one of its texts is not XML text.
  const auto texts = [](ZrDomNode node, std::vector<std::pair<std::string, std::string>> named,
                        const std::string* value) {
    // The choice is made per element: if the value or a single attribute text is not XML text, all
    // of them are encoded, as the one encoding attribute speaks for the whole element.
    bool base64 = value != nullptr && !zrIsXmlText(*value);
    for (const auto& [attribute, text] : named) base64 = base64 || !zrIsXmlText(text);
    const auto written = [base64](const std::string& text) {
      std::string out;
      if (!base64) return text;
      zrbBase64Encode(text, out);
      return out;
    };
    // The attributes are set in the order given, with encoding after them; the comparison is byte
    // for byte, so the order matters.
    for (const auto& [attribute, text] : named) {
      EXPECT_TRUE(node.setAttribute(attribute, written(text)));
    }
    if (base64) {
      EXPECT_TRUE(node.setAttribute("encoding", "base64"));
    }
    // An empty value adds no text, so the element is written without content.
    if (value != nullptr && !value->empty()) {
      EXPECT_TRUE(node.setValue(written(*value)));
    }
  };
  ZrDom dom;
  EXPECT_TRUE(dom.createDocument("zorvanexdocument"));
  ZrDomNode document = dom.getRoot();
  // These attributes are plain and fixed and come ahead of the type and path, which may need
  // base64 and therefore go through texts().
  document.setAttribute("class", "RepositoryMetadataDocument");
  document.setAttribute("version", "1");
  document.setAttribute("root", "1");
  texts(document, {{"objecttype", objectType}, {"objectpath", objectPath}}, nullptr);
  for (size_t i = 0; i < objects.size(); ++i) {
    const ObjectSpec& spec = objects[i];
    ZrDomNode object = document.addChild("object");
    object.setAttribute("id", std::to_string(i + 1));
    texts(object, {{"type", spec.type}, {"name", spec.name}}, nullptr);
    // All properties come before the lists, whatever order the context was filled in.
    for (const auto& [name, value] : spec.properties) {
      texts(object.addChild("property"), {{"name", name}}, &value);
    }
    for (const auto& [name, items] : spec.lists) {
      ZrDomNode list = object.addChild("list");
      texts(list, {{"name", name}}, nullptr);
      for (const size_t item : items) {
        // Index 0 is written as ref "1", matching the id i + 1 given to the objects above.
        list.addChild("item").setAttribute("ref", std::to_string(item + 1));
      }
    }
  }
  ZrbString text;
  EXPECT_TRUE(dom.saveXML(text, indented)) << dom.getErrorMessage().str();
  return text.str();
}

TEST(MetadataDocumentTest, TheWrittenTextIsTheElementTreeWritersTextAndReadsBack) {
  // Includes texts that look escaped already, such as "&amp;" and a CDATA section, which must come
  // back literally. The explicit length 4 keeps the zero byte after "nul".
  const std::vector<std::string> awkward = {
      "",
      "plain",
      "say \"hi\" & 'bye'",
      "<&>",
      "a\nb\r\nc\rd",
      "\ttab\t",
      "  ",
      "]]>",
      "<![CDATA[x]]>",
      "&amp; &#10; &lt;",
      "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
      std::string("nul\0", 4),
      "\x01 control",
      "\xFF not UTF-8",
  };
  // Every awkward text as object type, name, property name and value, list name and document
  // information; an object without properties or lists and a long list.
  std::vector<ObjectSpec> objects;
  // The root starts with an empty value and an empty list "All", which the loop below fills with
  // the index of each object it adds.
  objects.push_back({"Rule", "root", {{"RU_ID", "1"}, {"RU_DESC", ""}}, {{"All", {}}}});
  for (const std::string& text : awkward) {
    // The size is read before the object is added, so it is the index that object is about to get:
    // 1 for the first text, 2 for the next.
    objects[0].lists[0].second.push_back(objects.size());
    // Each of these objects also lists object 0, so the graph has cycles: the root lists them and
    // they list the root.
    objects.push_back({text.empty() ? "T" : text,
                       text,
                       {{"value", text}, {text, "as name"}, {"again", text + text}},
                       {{text, {0}}}});
  }
  objects[0].lists[0].second.push_back(objects.size());
  objects.push_back({"Lonely", "no parts", {}, {}});
  // The root is reached by index each time and not through a reference, because adding an object
  // may move the whole vector.
  objects[0].lists.push_back({"Many", {}});
  for (size_t i = 0; i < 300; ++i) {
    objects[0].lists[1].second.push_back(objects.size());
    objects.push_back({"Item", "item " + std::to_string(i), {{"n", std::to_string(i)}}, {}});
  }

  for (const bool indented : {true, false}) {
    // The first path can be written escaped, the second contains a control character and turns the
    // head of the document to base64.
    for (const std::string& info :
         {std::string("Reports/a \"b\"\n<c>&\td\r"), std::string("\x02 base64 path")}) {
      SCOPED_TRACE(std::string(indented ? "indented, " : "compact, ") + info);
      Context writer = newContext();
      writer->setObjectInfo(info, "Rule");
      // Objects are all made before any list is filled, since a list may name an object that comes
      // later in the description.
      std::vector<RepositoryMetadataObject*> made;
      for (const ObjectSpec& spec : objects) {
        made.push_back(writer->createObject(spec.type, spec.name));
        for (const auto& [name, value] : spec.properties) made.back()->setProperty(name, value);
      }
      for (size_t i = 0; i < objects.size(); ++i) {
        for (const auto& [name, items] : objects[i].lists) {
          for (const size_t item : items) made[i]->addChild(name, made[item]);
        }
      }
      const std::string text = serialized(*writer, made[0], indented);
      // Unlike the round trip below, this would also catch a writer and a reader that agree with
      // each other on a wrong form.
      EXPECT_EQ(text, domDocument(objects, "Rule", info, indented));

      Context reader = newContext();
      ZrbString error;
      RepositoryMetadataObject* read = reader->deserialize(text, error);
      ASSERT_NE(read, nullptr) << error.str();
      // Restores the order of the description: the root goes to index 0, "All" gives 1 to 15 and
      // "Many" 16 to 315, so that back[i] can be compared with objects[i].
      std::vector<RepositoryMetadataObject*> back = children(read, "All");
      back.insert(back.begin(), read);
      for (RepositoryMetadataObject* item : children(read, "Many")) back.push_back(item);
      ASSERT_EQ(back.size(), objects.size());
      for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back[i]->getTypeName().str(), objects[i].type);
        EXPECT_EQ(back[i]->getName().str(), objects[i].name);
        for (const auto& [name, value] : objects[i].properties) {
          ZrbString got;
          EXPECT_TRUE(back[i]->getProperty(name, got));
          EXPECT_EQ(got.str(), value);
        }
        for (const auto& [name, items] : objects[i].lists) {
          if (name.find('\0') != std::string::npos) continue;  // not nameable through a char*
          std::vector<RepositoryMetadataObject*> want;
          // The expected children are taken from the reread objects by index, so the comparison is
          // one of identity and not just of equal content.
          for (const size_t item : items) want.push_back(back[item]);
          EXPECT_EQ(children(back[i], name.c_str()), want) << name;
        }
      }
    }
  }
  // A list read empty is written empty, as the element tree writer wrote it.
  for (const bool indented : {true, false}) {
    // addChild makes no list without a child, so an empty one is obtained by reading a document
    // that has it. Type and path are left empty because this reader was given none.
    const std::vector<ObjectSpec> emptyList = {{"Rule", "r", {{"p", "v"}}, {{"E", {}}}}};
    Context reader = newContext();
    ZrbString error;
    RepositoryMetadataObject* read =
        reader->deserialize(domDocument(emptyList, "", "", indented), error);
    ASSERT_NE(read, nullptr) << error.str();
    EXPECT_EQ(serialized(*reader, read, indented), domDocument(emptyList, "", "", indented));
  }
}

TEST(MetadataDocumentTest, AValueTooLongToReadBackIsRefusedNamingItsProperty) {
  RecordingSink sink;
  Context context = newContext();
  context->setActionEvent(&sink);
  RepositoryMetadataObject* root = context->createObject("Rule", "r");
  // Exactly at the limit the value must still be written and read back; one byte more is refused
  // further down.
  root->setProperty("RU_EXPR", std::string(kMetadataDocumentMaxTextBytes, 'e'));
  const std::string atLimit = serialized(*context, root, false);
  ZrbString error;
  Context reader = newContext();
  RepositoryMetadataObject* read = reader->deserialize(atLimit, error);
  ASSERT_NE(read, nullptr) << error.str();
  EXPECT_EQ(property(read, "RU_EXPR").size(), kMetadataDocumentMaxTextBytes);

  root->setProperty("RU_EXPR", std::string(kMetadataDocumentMaxTextBytes + 1, 'e'));
  // Preset so that a refused serialize can be seen to leave its target alone.
  ZrbString target("untouched");
  EXPECT_FALSE(context->serialize(root, target, error, true));
  EXPECT_EQ(target, "untouched");
  EXPECT_TRUE(error.startsWith("RL1730:")) << error.str();
  EXPECT_NE(error.find("RU_EXPR"), std::string::npos);
  // The successful write at the limit reported nothing, so the refusal is the single line, with
  // the same text as the error given back to the caller.
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].level, 0);
  EXPECT_EQ(sink.lines[0].message, error.str());

  // A value that needs base64 is measured as written.
  root->setProperty("RU_EXPR", std::string(kMetadataDocumentMaxTextBytes / 4 * 3 + 1, '\x01'));
  // Base64 turns 3 bytes into 4 characters, so a quarter of the limit times 3, plus one byte,
  // passes the limit once encoded although the raw value is well below it.
  EXPECT_FALSE(context->serialize(root, target, error, true));
  EXPECT_TRUE(error.startsWith("RL1730:")) << error.str();

  // A root that belongs to another context is refused with the same message as a null one.
  Context other = newContext();
  EXPECT_FALSE(context->serialize(other->createObject("Rule", "x"), target, error, true));
  EXPECT_TRUE(error.startsWith("RL1731:")) << error.str();
  EXPECT_FALSE(context->serialize(nullptr, target, error, true));
  EXPECT_TRUE(error.startsWith("RL1731:")) << error.str();
}

// Wraps objects in a document whose default head names object 1 as root, so a case needs an object
// with id 1 unless a missing root is its subject. The cases about the head pass their own.
std::string document(const std::string& objects, const std::string& head = {}) {
  return "<?xml version=\"1.0\"?>\n" +
         (head.empty() ? "<zorvanexdocument class=\"RepositoryMetadataDocument\" version=\"1\" "
                         "root=\"1\">"
                       : head) +
         objects + "</zorvanexdocument>";
}

// The smallest valid content: one object with the id the default head refers to.
const std::string kRule = "<object id=\"1\" type=\"Rule\" name=\"r\"/>";

// A broken document and the start of the message that must refuse it.
struct HostileCase {
  const char* label;
  std::string text;
  const char* messageId;
};

TEST(MetadataDocumentTest, HostileDocumentsAreRefusedWithTheirMessageAndAddNothing) {
  std::string nested;
  // The 300 elements are opened and closed correctly, so the text is well formed and depth is what
  // sets it apart.
  for (int i = 0; i < 300; ++i) nested += "<d>";
  for (int i = 0; i < 300; ++i) nested += "</d>";
  // Well formed, but with a property outside any object. It is used whole, where the misplaced
  // element is reported, and cut short, where the broken XML must be reported in its place.
  const std::string misplaced = document(kRule + "<property name=\"p\">v</property>");
  // The message numbers separate the stages: RL1720 for text the parser refuses, RL1722 to RL1724
  // for the head, and the others for objects, references and encodings. In the last two cases a
  // fault in the content comes first and a syntax error later; the syntax error must win.
  const HostileCase cases[] = {
      {"not XML", "this is not a document", "RL1720:"},
      {"cut short", document(kRule).substr(0, 80), "RL1720:"},
      {"document type",
       "<?xml version=\"1.0\"?><!DOCTYPE zorvanexdocument [<!ENTITY e \"x\">]>" + document(kRule),
       "RL1720:"},
      {"entity", document("<object id=\"1\" type=\"Rule\" name=\"&e;\"/>"), "RL1720:"},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE z SYSTEM \"file:///etc/passwd\">" + document(kRule),
       "RL1720:"},
      {"nesting depth", document(kRule + nested), "RL1720:"},
      {"name above the parser's limit",
       document("<object id=\"1\" type=\"Rule\" name=\"" +
                std::string(kMetadataDocumentMaxTextBytes + 1, 'n') + "\"/>"),
       "RL1720:"},
      {"value above the text limit",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><property name=\"p\">" +
                std::string(kMetadataDocumentMaxTextBytes + 1, 'v') + "</property></object>"),
       "RL1720:"},
      {"other root element",
       "<?xml version=\"1.0\"?><document class=\"RepositoryMetadataDocument\""
       " version=\"1\" root=\"1\"/>",
       "RL1722:"},
      {"other class",
       document(kRule, "<zorvanexdocument class=\"Other\" version=\"1\" root=\"1\">"), "RL1722:"},
      {"version 2",
       document(kRule,
                "<zorvanexdocument class=\"RepositoryMetadataDocument\" version=\"2\" root=\"1\">"),
       "RL1723:"},
      {"no version",
       document(kRule, "<zorvanexdocument class=\"RepositoryMetadataDocument\" root=\"1\">"),
       "RL1723:"},
      {"no root attribute",
       document(kRule, "<zorvanexdocument class=\"RepositoryMetadataDocument\" version=\"1\">"),
       "RL1724:"},
      {"root names no object",
       document(kRule,
                "<zorvanexdocument class=\"RepositoryMetadataDocument\" version=\"1\" root=\"9\">"),
       "RL1724:"},
      {"duplicate ids", document(kRule + kRule), "RL1725:"},
      {"empty type", document("<object id=\"1\" type=\"\" name=\"r\"/>"), "RL1726:"},
      {"no type", document("<object id=\"1\" name=\"r\"/>"), "RL1686:"},
      {"no id", document("<object type=\"Rule\" name=\"r\"/>"), "RL1686:"},
      {"dangling reference",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><list name=\"Fields\">"
                "<item ref=\"1\"/><item ref=\"2\"/></list></object>"),
       "RL1727:"},
      {"item without ref",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><list name=\"L\"><item/></list>"
                "</object>"),
       "RL1686:"},
      {"bad base64",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><property name=\"cA==\" "
                "encoding=\"base64\">not base64!</property></object>"),
       "RL1728:"},
      {"unknown encoding",
       document("<object id=\"1\" type=\"Rule\" name=\"r\" encoding=\"rot13\"/>"), "RL1728:"},
      {"element out of place", document(kRule + "<property name=\"p\">v</property>"), "RL1729:"},
      {"element inside a property",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><property name=\"p\"><object/>"
                "</property></object>"),
       "RL1729:"},
      {"element inside a property of unknown encoding",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><property encoding=\"rot13\">"
                "<object/></property></object>"),
       "RL1729:"},
      {"element out of place, then text cut short", misplaced.substr(0, misplaced.size() - 4),
       "RL1720:"},
      {"dangling reference, then a second document element",
       document("<object id=\"1\" type=\"Rule\" name=\"r\"><list name=\"L\">"
                "<item ref=\"9\"/></list></object>") +
           "<zorvanexdocument/>",
       "RL1720:"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.label);
    RecordingSink sink;
    Context context = newContext();
    context->setActionEvent(&sink);
    // With an empty path the action line falls back to the type as its source, which is why "Rule"
    // is expected below.
    context->setObjectInfo("", "Rule");
    RepositoryMetadataObject* before = context->createObject("Rule", "kept");
    // The text of what the context already held is kept, to be compared after the refusal: an
    // object left over from the refused document would be written as well.
    const std::string was = serialized(*context, before);
    ZrbString error;
    EXPECT_EQ(context->deserialize(c.text, error), nullptr);
    EXPECT_TRUE(error.startsWith(c.messageId)) << error.str();
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].level, 0);
    EXPECT_EQ(sink.lines[0].source, "Rule");
    EXPECT_EQ(sink.lines[0].message, error.str());
    EXPECT_EQ(serialized(*context, before), was);
    // Nothing of the refused document is found by key afterwards.
    EXPECT_EQ(property(context->getObject("Rule", "RU_ID", "1"), "RU_ID"), "1");
  }
}

std::string base64(std::string_view text) {
  std::string out;
  zrbBase64Encode(text, out);
  return out;
}

TEST(MetadataDocumentTest, PropertiesReadKeepTheirFirstPlaceAndTheirLastValue) {
  // A small object after a large one and a large one after a small one, a property set twice
  // (plainly and base64), and a value left empty.
  std::string many;
  // A hundred properties make an object large, so that large and small ones can follow each other
  // below; what was kept for one must not leak into the next.
  for (int i = 0; i < 100; ++i) {
    many += "<property name=\"M" + std::to_string(i) + "\">" + std::to_string(i) + "</property>";
  }
  // Object 2 sets A to 1 and then to 3, object 3 does the same with X in base64, and object 4
  // gives all hundred properties twice. The later value must win in the place of the earlier one.
  const std::string text = document(
      "<object id=\"1\" type=\"Rule\" name=\"r\">" + many +
      "<list name=\"L\"><item ref=\"2\"/><item ref=\"3\"/><item ref=\"4\"/></list></object>"
      "<object id=\"2\" type=\"Field\" name=\"small\"><property name=\"A\">1</property>"
      "<property name=\"B\">2</property><property name=\"A\">3</property>"
      "<property name=\"C\"></property></object>"
      "<object id=\"3\" type=\"Field\" name=\"coded\">"
      "<property name=\"" +
      base64("X") + "\" encoding=\"base64\">" + base64("first\x01") +
      "</property><property name=\"Y\">plain</property><property name=\"" + base64("X") +
      "\" encoding=\"base64\">" + base64("second\x01") +
      "</property></object>"
      "<object id=\"4\" type=\"Field\" name=\"large\">" +
      many + many + "</object>");
  Context context = newContext();
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(text, error);
  ASSERT_NE(root, nullptr) << error.str();
  const std::vector<RepositoryMetadataObject*> listed = children(root, "L");
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(property(root, "M0"), "0");
  EXPECT_EQ(property(root, "M99"), "99");
  EXPECT_EQ(property(listed[0], "A"), "3");
  EXPECT_EQ(property(listed[0], "B"), "2");
  EXPECT_EQ(property(listed[0], "C"), "");
  // M0 belongs to the large object read just before; finding it here would mean that the two had
  // been mixed.
  EXPECT_EQ(property(listed[0], "M0"), "<absent>");
  EXPECT_EQ(property(listed[1], "X"), "second\x01");
  EXPECT_EQ(property(listed[1], "Y"), "plain");
  EXPECT_EQ(property(listed[2], "M50"), "50");
  // Written out, each object lists its properties once, in the order they first came.
  const std::string written = serialized(*context, root, false);
  // Starts at the object under test, so that the positions below cannot come from the root ahead
  // of it.
  const std::string small = written.substr(written.find("name=\"small\""));
  const size_t a = small.find("name=\"A\">3<");
  const size_t b = small.find("name=\"B\">2<");
  const size_t c = small.find("name=\"C\"/>");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // Searching from one past the first hit finds a second A if the overwritten value was written as
  // well.
  EXPECT_EQ(small.find("name=\"A\"", a + 1), std::string::npos);
  // And what is written reads back to the same text.
  Context again = newContext();
  RepositoryMetadataObject* reread = again->deserialize(written, error);
  ASSERT_NE(reread, nullptr) << error.str();
  EXPECT_EQ(serialized(*again, reread, false), written);
}

TEST(MetadataDocumentTest, ADocumentAboveTheSizeLimitIsRefusedBeforeItIsRead) {
  Context writer = newContext();
  const std::string text = serialized(*writer, writer->createObject("Rule", "r"));
  // One byte below the document's own size is the smallest step that must refuse it. The call
  // returns the limit it replaces, which is kept to be put back.
  const size_t previous = setMetadataDocumentMaxBytes(text.size() - 1);
  Context reader = newContext();
  ZrbString error;
  EXPECT_EQ(reader->deserialize(text, error), nullptr);
  EXPECT_TRUE(error.startsWith("RL1721:")) << error.str();
  setMetadataDocumentMaxBytes(text.size());
  EXPECT_NE(reader->deserialize(text, error), nullptr) << error.str();
  // The limit is shared by all contexts, so leaving the small one in place would make later tests
  // refuse their documents.
  setMetadataDocumentMaxBytes(previous);
  // Also shows that the default was in force when the test began, so nothing before it had left a
  // changed limit.
  EXPECT_EQ(previous, kMetadataDocumentMaxBytes);
}

// What the writer writes, the reader reads: a document longer than deserialize reads is refused
// by serialize too, with the same message, and the target keeps its text; at the limit it is
// written and read back. Many objects and one large one alike.
TEST(MetadataDocumentTest, TheWriterRefusesADocumentTheReaderWouldRefuse) {
  for (const bool manyObjects : {true, false}) {
    SCOPED_TRACE(manyObjects ? "many objects" : "one large object");
    Context writer = newContext();
    RepositoryMetadataObject* root = writer->createObject("Job", "root");
    // The same 200 properties go either to one object each or all to the root, so the limit is met
    // both between objects and inside one.
    for (int i = 0; i < 200; ++i) {
      RepositoryMetadataObject* holder = root;
      if (manyObjects) {
        holder = writer->createObject("Field", ZrbString("field " + std::to_string(i)));
        root->addChild("fields", holder);
      }
      holder->setProperty(ZrbString("P" + std::to_string(i)), ZrbString(std::string(100, 'x')));
    }
    const std::string text = serialized(*writer, root);
    // Set after the first serialize, which needs the normal limit to find out how long the text
    // is.
    const size_t previous = setMetadataDocumentMaxBytes(text.size() - 1);
    ZrbString target("kept"), error;
    EXPECT_FALSE(writer->serialize(root, target, error, true));
    EXPECT_TRUE(error.startsWith("RL1721:")) << error.str();
    EXPECT_EQ(target.str(), "kept");
    setMetadataDocumentMaxBytes(text.size());
    // At exactly the document's length the write must succeed, and the reader, under the same
    // limit, must accept the result.
    ASSERT_TRUE(writer->serialize(root, target, error, true)) << error.str();
    Context reader = newContext();
    EXPECT_NE(reader->deserialize(target, error), nullptr) << error.str();
    setMetadataDocumentMaxBytes(previous);
  }
}

// Expected result of the three typed getters for one text; a value counts only where its flag is
// true.
struct TypedCase {
  const char* text;
  bool intOk;
  int intValue;
  bool doubleOk;
  double doubleValue;
  bool boolOk;
  bool boolValue;
};

TEST(MetadataDocumentTest, TypedGettersReadWholeValuesAndLeaveTheOutputOtherwise) {
  // The whole text must be a value, with blanks around it allowed: "12abc" and "1,5" fail.
  // 2147483648 is one above the largest int and reads only as a double. Booleans are 1, 0, true
  // and false, with capitals accepted; "yes" is not one.
  const TypedCase cases[] = {
      {"42", true, 42, true, 42.0, false, false},
      {" -7 ", true, -7, true, -7.0, false, false},
      {"1", true, 1, true, 1.0, true, true},
      {"0", true, 0, true, 0.0, true, false},
      {"TRUE", false, 0, false, 0, true, true},
      {"false", false, 0, false, 0, true, false},
      {"2147483647", true, 2147483647, true, 2147483647.0, false, false},
      {"2147483648", false, 0, true, 2147483648.0, false, false},
      {"-2147483649", false, 0, true, -2147483649.0, false, false},
      {"0.5", false, 0, true, 0.5, false, false},
      {"1e-3", false, 0, true, 0.001, false, false},
      {"1,5", false, 0, false, 0, false, false},
      {"12abc", false, 0, false, 0, false, false},
      {"", false, 0, false, 0, false, false},
      {"yes", false, 0, false, 0, false, false},
  };
  Context context = newContext();
  RepositoryMetadataObject* object = context->createObject("Rule", "r");
  for (const TypedCase& c : cases) {
    SCOPED_TRACE(c.text);
    object->setProperty("p", c.text);
    // None of the cases contains these start values, so an output that was written in spite of a
    // failure would show.
    int i = -99;
    double d = -99.5;
    bool b = true;
    EXPECT_EQ(object->getIntProperty("p", i), c.intOk);
    EXPECT_EQ(i, c.intOk ? c.intValue : -99);
    EXPECT_EQ(object->getDoubleProperty("p", d), c.doubleOk);
    EXPECT_DOUBLE_EQ(d, c.doubleOk ? c.doubleValue : -99.5);
    // Set to the opposite of the expected value, so a getter that reports success without writing
    // is caught.
    b = !c.boolValue;
    EXPECT_EQ(object->getBoolProperty("p", b), c.boolOk);
    if (c.boolOk) {
      EXPECT_EQ(b, c.boolValue);
    }
  }
  int i = 3;
  ZrbString text("kept");
  EXPECT_FALSE(object->getIntProperty("absent", i));
  EXPECT_FALSE(object->getProperty("absent", text));
  EXPECT_EQ(i, 3);
  EXPECT_EQ(text, "kept");
}

// A typed read of a present text that does not read is noted once, the first one, until reset;
// absent and empty properties are not.
TEST(MetadataDocumentTest, TheFirstUnreadableTypedReadIsNotedUntilReset) {
  Context context = newContext();
  RepositoryMetadataObject* object = context->createObject("Rule", "r-1");
  object->setProperty("EMPTY", "");
  object->setProperty("RU_ID", "abc");
  object->setProperty("WGHT", "x");
  object->setProperty("OK", "5");
  ZrbString type, name, property, value;
  int i = 0;
  double d = 0;
  // These three leave no note: an absent property, an empty one and one that reads well are all
  // ordinary.
  EXPECT_FALSE(object->getIntProperty("absent", i));
  EXPECT_FALSE(object->getIntProperty("EMPTY", i));
  EXPECT_TRUE(object->getIntProperty("OK", i));
  EXPECT_FALSE(context->getUnreadableProperty(type, name, property, value));
  // Two reads fail, RU_ID and then WGHT; the note must still name RU_ID with its object and text.
  EXPECT_FALSE(object->getIntProperty("RU_ID", i));
  EXPECT_FALSE(object->getDoubleProperty("WGHT", d));
  ASSERT_TRUE(context->getUnreadableProperty(type, name, property, value));
  EXPECT_EQ("Rule|r-1|RU_ID|abc",
            type.str() + "|" + name.str() + "|" + property.str() + "|" + value.str());
  // Reset forgets the note and the objects, so the boolean case below starts with a new object and
  // can become the first again.
  context->reset();
  EXPECT_FALSE(context->getUnreadableProperty(type, name, property, value));
  RepositoryMetadataObject* flag = context->createObject("Task", "t");
  flag->setProperty("ON", "maybe");
  bool b = false;
  EXPECT_FALSE(flag->getBoolProperty("ON", b));
  ASSERT_TRUE(context->getUnreadableProperty(type, name, property, value));
  EXPECT_EQ("ON", property.str());
}

// A document of count fields listed by one job: field i carries FLD_NAME "field i" and, when
// long is set, a value longer than a block of the context's own memory.
std::string fieldsDocument(int count, const std::string& job, size_t longBytes = 0) {
  // The context is local and goes with this call; the caller gets text alone, so nothing later can
  // depend on the objects it was written from.
  Context context = newContext();
  RepositoryMetadataObject* root = context->createObject("ProfileJob", job);
  root->setProperty("PJ_NAME", job);
  if (longBytes > 0) root->setProperty("PJ_NOTES", std::string(longBytes, 'n'));
  for (int i = 0; i < count; ++i) {
    RepositoryMetadataObject* field = context->createObject("Field", "f" + std::to_string(i));
    field->setProperty("FLD_NAME", "field " + std::to_string(i) + " of " + job);
    root->addChild("Fields", field);
  }
  return serialized(*context, root, false);
}

// The objects of a document are the context's, whatever becomes of the text they were read
// from: reading more documents into the context (refused ones too, whose memory is taken back),
// changing and recording on what was read and reading again after reset() leave every object
// the context still holds whole.
TEST(MetadataDocumentTest, ObjectsReadLiveWithTheirContextNotWithTheirText) {
  Context context = newContext();
  ZrbString error;
  RepositoryMetadataObject* first = nullptr;
  {
    // The text has a block of its own, so it is gone before anything read from it is looked at.
    // One value of 1 MiB is included to cover texts too large for an ordinary block.
    const ZrbString text(fieldsDocument(2000, "first", size_t{1} << 20));
    first = context->deserialize(text, error);
    // The text is overwritten and goes: nothing read may point into it.
    std::fill_n(const_cast<char*>(text.c_str()), text.length(), 'x');
  }
  ASSERT_NE(first, nullptr) << error.str();
  std::vector<RepositoryMetadataObject*> fields = children(first, "Fields");
  ASSERT_EQ(fields.size(), 2000u);
  // Fields 7 and 9 are altered here, one by a target record and one by a longer value, to see that
  // later reads leave such changes alone too.
  EXPECT_TRUE(context->setTargetId(fields[7], "TARGETID", 7));
  fields[9]->setProperty("FLD_NAME", std::string(5000, 'g'));

  // A refused document takes back what it read; the next one reads into that memory.
  EXPECT_EQ(context->deserialize(fieldsDocument(500, "refused").substr(0, 20000), error), nullptr);
  // Cut at 20000 characters, the document breaks off after many of its fields have been read, so
  // there is something to take back.
  EXPECT_TRUE(error.startsWith("RL1720:")) << error.str();
  RepositoryMetadataObject* second = context->deserialize(fieldsDocument(300, "second"), error);
  ASSERT_NE(second, nullptr) << error.str();
  // An object made by hand goes into a list that was read, so both kinds must live side by side in
  // the context.
  RepositoryMetadataObject* made = context->createObject("Field", "made");
  made->setProperty("FLD_NAME", "made by hand");
  second->addChild("Fields", made);

  EXPECT_EQ(property(first, "PJ_NOTES").size(), size_t{1} << 20);
  // The first, one from the middle and the last field must still have the values they were read
  // with, although two more documents went through the context.
  for (const int i : {0, 8, 1999}) {
    EXPECT_EQ(property(fields[i], "FLD_NAME"), "field " + std::to_string(i) + " of first");
  }
  EXPECT_EQ(property(fields[9], "FLD_NAME"), std::string(5000, 'g'));
  int id = -1;
  EXPECT_TRUE(context->getTargetId(fields[7], "TARGETID", id));
  EXPECT_EQ(id, 7);
  const auto secondFields = children(second, "Fields");
  // 300 fields from the document and the one added by hand, which must be last.
  ASSERT_EQ(secondFields.size(), 301u);
  EXPECT_EQ(property(secondFields[299], "FLD_NAME"), "field 299 of second");
  EXPECT_EQ(secondFields[300], made);
  EXPECT_EQ(context->getObject("Field", "FLD_NAME", "field 5 of second"), secondFields[5]);

  // After reset() the context reads into the memory it kept; the new objects are whole.
  context->reset();
  // Two rounds, because the second reads into memory that has already been used again once.
  for (const int round : {1, 2}) {
    SCOPED_TRACE(round);
    const std::string job = "again " + std::to_string(round);
    RepositoryMetadataObject* again = context->deserialize(fieldsDocument(3000, job), error);
    ASSERT_NE(again, nullptr) << error.str();
    const auto againFields = children(again, "Fields");
    ASSERT_EQ(againFields.size(), 3000u);
    EXPECT_EQ(property(againFields[2999], "FLD_NAME"), "field 2999 of " + job);
    // Field 7 of the first document had a target id; finding one here would mean that a record
    // outlived its object.
    EXPECT_FALSE(context->getTargetId(againFields[7], "TARGETID", id));
    context->reset();
  }
}

TEST(MetadataDocumentTest, TargetRecordsStayWithTheirObjectAndAreNeverWritten) {
  Context context = newContext();
  Context other = newContext();
  RepositoryMetadataObject* object = context->createObject("Rule", "r");
  int id = -1;
  ZrbString uuid("none");
  // Nothing is recorded yet, so the call fails and leaves the -1 in place.
  EXPECT_FALSE(context->getTargetId(object, "TARGETID", id));
  EXPECT_EQ(id, -1);
  EXPECT_TRUE(context->setTargetId(object, "TARGETID", 31));
  EXPECT_TRUE(context->setTargetString(object, "TARGETUUID", "u-31"));
  EXPECT_TRUE(context->getTargetId(object, "TARGETID", id));
  EXPECT_TRUE(context->getTargetString(object, "TARGETUUID", uuid));
  EXPECT_EQ(id, 31);
  EXPECT_EQ(uuid, "u-31");
  // A record belongs to the context that holds the object: another context can neither read nor
  // set it, and a null object is refused.
  EXPECT_FALSE(other->getTargetId(object, "TARGETID", id));
  EXPECT_FALSE(other->setTargetId(object, "TARGETID", 2));
  EXPECT_FALSE(context->setTargetId(nullptr, "TARGETID", 2));
  // Target records are working notes and not properties, so neither their names nor their values
  // may appear in the document.
  const std::string text = serialized(*context, object);
  EXPECT_EQ(text.find("TARGET"), std::string::npos);
  EXPECT_EQ(text.find("u-31"), std::string::npos);
}

TEST(MetadataDocumentTest, ActionLinesNameThePathOrTheTypeAndResetForgetsTheSink) {
  RecordingSink sink;
  Context context = newContext();
  // Without a sink the message is dropped, so it must not turn up once a sink is set.
  context->addMessage(2, "no sink yet");
  context->setActionEvent(&sink);
  // Without a path the type names the source; once a path is given, the path does.
  context->setObjectInfo("", "Task");
  context->addMessage(2, "typed");
  context->setObjectInfo("A/task 1", "Task");
  context->addMessage(3, "pathed");
  // An exception from the sink must not reach the caller of addMessage; the sink throws before it
  // stores, so two lines remain.
  sink.throws = true;
  context->addMessage(0, "lost, not fatal");
  sink.throws = false;
  ASSERT_EQ(sink.lines.size(), 2u);
  EXPECT_EQ(sink.lines[0].source, "Task");
  EXPECT_EQ(sink.lines[0].level, 2);
  EXPECT_EQ(sink.lines[1].source, "A/task 1");
  EXPECT_EQ(sink.lines[1].message, "pathed");

  RepositoryMetadataObject* keyed = context->getObject("Rule", "RU_ID", "1");
  // The name is copied because reset() ends the object. Keyed objects get a fresh UUID as name, so
  // a different name proves a new object where a pointer might by chance be the same.
  const ZrbString keyedName = keyed->getName();
  context->reset();
  context->addMessage(2, "after reset");
  EXPECT_EQ(sink.lines.size(), 2u);
  // The registry went too: the same key makes a new object.
  EXPECT_NE(context->getObject("Rule", "RU_ID", "1")->getName(), keyedName);
}

}  // namespace

namespace {

// A job-like tree in which children are finished before their parents, as an export walks it: a
// parent with two lists of leaves, a leaf whose texts need base64, a child shared by two lists
// and an object finished twice. finish: whether each object is finished once its lists are full.
RepositoryMetadataObject* buildWalkedTree(RepositoryMetadataSerializationContext& context,
                                          bool finish) {
  // Lets one function build the tree with or without finishing, so that both variants have the
  // same objects in the same order.
  const auto done = [&](RepositoryMetadataObject* object) {
    if (finish) context.finishObject(object);
  };
  context.setObjectInfo("Jobs/job 1", "ProfileJob");
  RepositoryMetadataObject* root = context.createObject("ProfileJob", "job-uuid");
  root->setProperty("SU_NAME", "job <1> & \"more\"");
  // Keyed objects are named by fresh UUIDs: named here so that two trees read alike.
  RepositoryMetadataObject* shared = context.getObject("Rule", "RU_DESC", "Check");
  shared->setName("rule-uuid");
  shared->setProperty("RU_ID", "31");
  // Three tables with 20 fields each; every field is finished before its table, as it is in a walk
  // that goes down first.
  for (int table = 1; table <= 3; ++table) {
    RepositoryMetadataObject* parent = context.getObject("Table", "TBL_ID", std::to_string(table));
    parent->setName("t-" + std::to_string(table));
    parent->setProperty("TBL_NAME", "T" + std::to_string(table));
    root->addChild("Tables", parent);
    for (int field = 1; field <= 20; ++field) {
      RepositoryMetadataObject* leaf =
          context.createObject("Field", "f-" + std::to_string(table) + "-" + std::to_string(field));
      // Field 7 gets a control character, so one leaf in each table has to be written in base64.
      leaf->setProperty("FLD_NAME",
                        field == 7 ? std::string("bell\x07") : "F" + std::to_string(field));
      leaf->setProperty("MET_VAL", std::string(field * 10, 'v'));
      parent->addChild("Fields", leaf);
      // Finished after it has been added to its parent; the parent's list must go on referring to
      // it although its content is already written.
      done(leaf);
    }
    RepositoryMetadataObject* rule =
        context.createObject("TableRule", "tr-" + std::to_string(table));
    // The same rule is held by the table rules of all three tables, so it cannot be finished
    // inside the loop.
    rule->addChild("Rules", shared);
    parent->addChild("TableRules", rule);
    done(rule);
    // Finished twice on purpose: the second call must neither write the table again nor count as a
    // change.
    done(parent);
    done(parent);
  }
  done(shared);
  // The root is returned unfinished, so its content is written by serialize itself.
  return root;
}

// Objects finished as an export walks them are written then, and the document is the text of the
// same tree written whole, in either layout; what a finished object held is freed.
TEST(MetadataDocumentTest, ObjectsWrittenAsTheyAreFinishedGiveTheTextOfTheWholeTree) {
  for (const bool indented : {true, false}) {
    SCOPED_TRACE(indented ? "indented" : "compact");
    // The reference is the same tree written in one go, without writing ahead.
    Context whole = newContext();
    const std::string expected = serialized(*whole, buildWalkedTree(*whole, false), indented);

    Context ahead = newContext();
    // Has to come before the tree is built, since finishing an object only writes and frees it in
    // this mode.
    ahead->writeAhead(indented);
    RepositoryMetadataObject* root = buildWalkedTree(*ahead, true);
    const auto tables = children(root, "Tables");
    ASSERT_EQ(tables.size(), 3u);
    // The tables' properties and lists are gone once written, while the objects remain and still
    // know their type.
    EXPECT_EQ(property(tables[0], "TBL_NAME"), "<absent>");
    EXPECT_EQ(children(tables[0], "Fields").size(), 0u);
    EXPECT_EQ(tables[0]->getTypeName(), "Table");
    // serialize's layout is the one the finished objects were written in; the text is the
    // same again from a second serialize.
    EXPECT_EQ(serialized(*ahead, root, !indented), expected);
    EXPECT_EQ(serialized(*ahead, root, indented), expected);

    // Reset ends writing ahead: a finished object then keeps what it holds.
    ahead->reset();
    // The mode has ended, so finishing this object must leave its property readable.
    RepositoryMetadataObject* kept = ahead->createObject("Field", "f");
    kept->setProperty("FLD_NAME", "F1");
    ahead->finishObject(kept);
    EXPECT_EQ(property(kept, "FLD_NAME"), "F1");
  }
}

// The last serialize of a context gives the text serialize gives, also when what was written
// ahead fills several stretches of text that it lets go of on the way (the leaves in the order
// they were made, the walked tree's objects out of it), and leaves the context reset whatever the
// result.
TEST(MetadataDocumentTest, TheLastSerializeGivesTheSameTextAndResetsTheContext) {
  const auto build = [](RepositoryMetadataSerializationContext& context, bool finish) {
    RepositoryMetadataObject* root = buildWalkedTree(context, finish);
    // 4000 leaves with 300 bytes each add about 1.2 MB to the walked tree.
    for (int event = 0; event < 4000; ++event) {
      RepositoryMetadataObject* leaf = context.createObject("Event", "e-" + std::to_string(event));
      leaf->setProperty("EV_DATA", std::string(300, static_cast<char>('a' + event % 26)));
      root->addChild("Events", leaf);
      if (finish) context.finishObject(leaf);
    }
    return root;
  };
  for (const bool indented : {true, false}) {
    SCOPED_TRACE(indented ? "indented" : "compact");
    Context whole = newContext();
    const std::string expected = serialized(*whole, build(*whole, false), indented);
    // Guards the test itself: a shorter text might fit into a single stretch and leave the letting
    // go untested.
    ASSERT_GT(expected.size(), size_t{1} << 20);

    Context ahead = newContext();
    ahead->writeAhead(indented);
    RepositoryMetadataObject* root = build(*ahead, true);
    // Taken beforehand because serializeLast resets the context and with it everything the root
    // leads to.
    const ZrbString sharedName = ahead->getObject("Rule", "RU_DESC", "Check")->getName();
    ZrbString text;
    ZrbString error;
    ASSERT_TRUE(ahead->serializeLast(root, text, error, indented)) << error.str();
    EXPECT_EQ(text.str(), expected);
    // Reset: the registry went, so the same key makes a new object.
    EXPECT_NE(ahead->getObject("Rule", "RU_DESC", "Check")->getName(), sharedName);

    // A refused last serialize resets the context too, its target untouched.
    ahead->writeAhead(indented);
    // Writing ahead was switched on again for this part, as the reset inside serializeLast had
    // ended it.
    RepositoryMetadataObject* keyed = ahead->getObject("Rule", "RU_ID", "1");
    const ZrbString keyedName = keyed->getName();
    ahead->finishObject(keyed);
    Context other = newContext();
    text = ZrbString("untouched");
    // The root belongs to another context, which is enough to refuse it. The context must be reset
    // all the same, which the new name behind the same key shows.
    EXPECT_FALSE(ahead->serializeLast(other->createObject("Task", "t"), text, error, indented));
    EXPECT_TRUE(error.startsWith("RL1731:")) << error.str();
    EXPECT_EQ(text.str(), "untouched");
    EXPECT_NE(ahead->getObject("Rule", "RU_ID", "1")->getName(), keyedName);
  }
}

// A finished object changed afterwards fails the next serialize, whatever the change; a text too
// long to read back stays with its object for serialize to refuse, as without writing ahead.
TEST(MetadataDocumentTest, AChangeToAWrittenObjectAndATooLongTextFailTheSerialize) {
  // Each entry changes a finished object in another way. The lambdas capture nothing, so they
  // convert to plain function pointers.
  const struct {
    const char* label;
    void (*change)(RepositoryMetadataSerializationContext& context,
                   RepositoryMetadataObject* written);
  } changes[] = {
      {"a property set",
       [](RepositoryMetadataSerializationContext&, RepositoryMetadataObject* written) {
         written->setProperty("FLD_NAME", "again");
       }},
      {"a new name", [](RepositoryMetadataSerializationContext&,
                        RepositoryMetadataObject* written) { written->setName("n"); }},
      {"a child added",
       [](RepositoryMetadataSerializationContext& context, RepositoryMetadataObject* written) {
         written->addChild("Fields", context.createObject("Field", "late"));
       }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.label);
    RecordingSink sink;
    Context context = newContext();
    context->setActionEvent(&sink);
    context->writeAhead(true);
    RepositoryMetadataObject* root = context->createObject("ProfileJob", "job");
    RepositoryMetadataObject* field = context->createObject("Field", "f");
    field->setProperty("FLD_NAME", "F1");
    root->addChild("Fields", field);
    // The field's text is already written here, so any later change to it could no longer reach
    // the document.
    context->finishObject(field);
    change.change(*context, field);
    ZrbString target("untouched");
    ZrbString error;
    // The change itself returns no error; it is remembered and makes the next serialize fail, so a
    // document with outdated content is not handed out.
    EXPECT_FALSE(context->serialize(root, target, error, true));
    EXPECT_EQ(target, "untouched");
    EXPECT_TRUE(error.startsWith("RL1733:")) << error.str();
    // One line in all: the refusal is reported by serialize and not a second time at the moment of
    // the change.
    ASSERT_EQ(sink.lines.size(), 1u);
    EXPECT_EQ(sink.lines[0].message, error.str());
  }

  Context context = newContext();
  context->writeAhead(false);
  RepositoryMetadataObject* root = context->createObject("Rule", "r");
  RepositoryMetadataObject* before = context->createObject("Field", "before");
  before->setProperty("FI_NAME", "a");
  RepositoryMetadataObject* tooLong = context->createObject("Field", "long");
  // One byte above the limit, and placed between two ordinary fields, so that writing ahead has to
  // pass over it and go on.
  tooLong->setProperty("FI_EXPR", std::string(kMetadataDocumentMaxTextBytes + 1, 'e'));
  RepositoryMetadataObject* after = context->createObject("Field", "after");
  after->setProperty("FI_NAME", "b");
  for (RepositoryMetadataObject* object : {before, tooLong, after}) {
    root->addChild("Fields", object);
    context->finishObject(object);
  }
  // The value can still be read, so the object was neither written nor freed when it was finished;
  // the refusal is left to serialize.
  EXPECT_EQ(property(tooLong, "FI_EXPR").size(), kMetadataDocumentMaxTextBytes + 1);
  ZrbString target("untouched");
  ZrbString error;
  EXPECT_FALSE(context->serialize(root, target, error, false));
  EXPECT_EQ(target, "untouched");
  EXPECT_TRUE(error.startsWith("RL1730:")) << error.str();
  EXPECT_NE(error.find("FI_EXPR"), std::string::npos);
  // Cut back to what a document carries, the object is written in its place.
  tooLong->setProperty("FI_EXPR", "short");
  // The comparison tree is written whole. It holds the three fields in the order in which they
  // were made, with the short value in the middle.
  Context whole = newContext();
  RepositoryMetadataObject* wholeRoot = whole->createObject("Rule", "r");
  for (const auto& [name, property, value] : {std::tuple{"before", "FI_NAME", "a"},
                                              {"long", "FI_EXPR", "short"},
                                              {"after", "FI_NAME", "b"}}) {
    RepositoryMetadataObject* object = whole->createObject("Field", name);
    object->setProperty(property, value);
    wholeRoot->addChild("Fields", object);
  }
  // Equal texts show that the field written late stands between its neighbours that were written
  // ahead, and that a refused serialize leaves the context usable.
  EXPECT_EQ(serialized(*context, root, false), serialized(*whole, wholeRoot, false));
}

}  // namespace
