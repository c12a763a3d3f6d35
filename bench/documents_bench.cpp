// Export and import documents beside libxml2 used directly on the same tree, in the same run:
//  - serialize: a document of 1,000 and of 100,000 objects (a root whose list holds every other
//    object, each with four properties) written to text; raw: the same elements, attributes and
//    texts made with libxml2's tree calls and dumped with the same formatting;
//  - deserialize and visit: that text read back and every object's name, type, properties and
//    list walked; raw: libxml2 parses the text and the walk reads every attribute and text.
// Also each path at 100,000 objects beside 1,000 (100x is linear), and the peak memory of the
// import of the large document beside the document's own size (a ratio line of its own, target
// 3x). ZR_BENCH_SCALE scales the object counts. Also the refusal, by both XML readers (the tree
// reader of table files and table sets, the stream reader of documents), of a text of 100,000,
// 200,000 and 400,000 attributes in elements at the bound, then one element beyond it, written in
// six forms (UTF-8 bare and with its mark, windows-1252, UTF-16 with its mark, UCS-4 without one,
// IBM037 after a padded declaration): the time per attribute stays flat in each (one element of
// that many took the parser quadratic time). Needs no database.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_document.h"
#include "bench/support/bench_support.h"
#include "platform/reposres/zr_metadata_document.h"
#include "platform/xml/zr_dom.h"
#include "platform/xml/zr_xml_stream.h"
#include "tests/support/xml_bytes.h"

namespace {

const int64_t kSmall = zrbench::scaled(1000);
const int64_t kLarge = zrbench::scaled(100000);
constexpr const char* kProperties[] = {"FLD_ID", "FLD_NAME", "FLD_TYPE", "FLD_LEN"};
// Targets: each path within this much of libxml2's own; the large document within
// kGrowthBeyondLinear of linear growth beside the small one (it no longer fits the caches).
constexpr double kBesideRaw = 1.5;

// One object's data as both sides write it.
struct Item {
  std::string name;
  std::string values[4];
};

std::vector<Item> items(int64_t count) {
  std::vector<Item> out;
  out.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) {
    out.push_back(Item{"field-uuid-" + std::to_string(i),
                       {std::to_string(zrbench::sampleInt(i)), zrbench::sampleText(i), "real",
                        std::to_string(i % 255)}});
  }
  return out;
}

struct ContextRelease {
  void operator()(RepositoryMetadataSerializationContext* context) const { context->release(); }
};
using ContextPtr = std::unique_ptr<RepositoryMetadataSerializationContext, ContextRelease>;

// The document of count objects in a context: the root first, then its list's members.
RepositoryMetadataObject* buildDocument(RepositoryMetadataSerializationContext& context,
                                        const std::vector<Item>& data) {
  context.setObjectInfo("Reports/rule", "Rule");
  RepositoryMetadataObject* root = context.createObject("Rule", "root-uuid");
  root->setProperty("RU_ID", "1");
  for (size_t i = 1; i < data.size(); ++i) {
    RepositoryMetadataObject* child = context.createObject("Field", data[i].name);
    for (int p = 0; p < 4; ++p) child->setProperty(kProperties[p], data[i].values[p]);
    root->addChild("Fields", child);
  }
  return root;
}

using zrbench::x;

// The same document made with libxml2's tree calls and dumped.
std::string rawSerialize(const std::vector<Item>& data) {
  xmlDocPtr doc = nullptr;
  xmlNodePtr top = zrbench::newExportDocument(&doc, "Rule", "Reports/rule");
  xmlNodePtr root = xmlNewChild(top, nullptr, x("object"), nullptr);
  xmlNewProp(root, x("id"), x("1"));
  xmlNewProp(root, x("type"), x("Rule"));
  xmlNewProp(root, x("name"), x("root-uuid"));
  xmlNewProp(xmlNewTextChild(root, nullptr, x("property"), x("1")), x("name"), x("RU_ID"));
  xmlNodePtr list = xmlNewChild(root, nullptr, x("list"), nullptr);
  xmlNewProp(list, x("name"), x("Fields"));
  for (size_t i = 1; i < data.size(); ++i) {
    xmlNewProp(xmlNewChild(list, nullptr, x("item"), nullptr), x("ref"), x(std::to_string(i + 1)));
  }
  for (size_t i = 1; i < data.size(); ++i) {
    xmlNodePtr object = xmlNewChild(top, nullptr, x("object"), nullptr);
    xmlNewProp(object, x("id"), x(std::to_string(i + 1)));
    xmlNewProp(object, x("type"), x("Field"));
    xmlNewProp(object, x("name"), x(data[i].name));
    for (int p = 0; p < 4; ++p) {
      xmlNewProp(xmlNewTextChild(object, nullptr, x("property"), x(data[i].values[p])), x("name"),
                 x(kProperties[p]));
    }
  }
  return zrbench::dumpDocument(doc);
}

// Parses text and reads every attribute and text of its elements; the number of objects.
int64_t rawVisit(const std::string& text) {
  xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "XML text", nullptr,
                                XML_PARSE_NONET);
  if (doc == nullptr) return -1;
  int64_t objects = 0;
  size_t bytes = 0;
  const auto attribute = [&](xmlNodePtr node, const char* name) {
    xmlChar* value = xmlGetProp(node, x(name));
    if (value != nullptr) bytes += xmlStrlen(value);
    xmlFree(value);
  };
  for (xmlNodePtr object = xmlDocGetRootElement(doc)->children; object != nullptr;
       object = object->next) {
    if (object->type != XML_ELEMENT_NODE) continue;
    ++objects;
    for (const char* name : {"id", "type", "name"}) attribute(object, name);
    for (xmlNodePtr part = object->children; part != nullptr; part = part->next) {
      if (part->type != XML_ELEMENT_NODE) continue;
      attribute(part, "name");
      if (xmlStrEqual(part->name, x("property"))) {
        xmlChar* value = xmlNodeGetContent(part);
        bytes += xmlStrlen(value);
        xmlFree(value);
      } else {
        for (xmlNodePtr item = part->children; item != nullptr; item = item->next) {
          if (item->type == XML_ELEMENT_NODE) attribute(item, "ref");
        }
      }
    }
  }
  xmlFreeDoc(doc);
  benchmark::DoNotOptimize(bytes);
  return objects;
}

// Reads text through a context and walks every object; the number of objects.
int64_t libraryVisit(const std::string& text) {
  ContextPtr context(createRepositoryMetadataSerializationContext());
  ZrbString error;
  RepositoryMetadataObject* root = context->deserialize(ZrbString(text), error);
  if (root == nullptr) return -1;
  size_t bytes = root->getName().length() + root->getTypeName().length();
  int64_t objects = 1;
  RepositoryMetadataObjectList* list = root->getChildList("Fields");
  ZrbString value;
  while (list != nullptr && list->next()) {
    RepositoryMetadataObject* child = list->current();
    ++objects;
    bytes += child->getName().length() + child->getTypeName().length();
    for (const char* name : kProperties) {
      if (child->getProperty(name, value)) bytes += value.length();
    }
  }
  if (list != nullptr) list->release();
  benchmark::DoNotOptimize(bytes);
  return objects;
}

void BM_LibrarySerialize(benchmark::State& state) {
  const std::vector<Item> data = items(state.range(0));
  ContextPtr context(createRepositoryMetadataSerializationContext());
  RepositoryMetadataObject* root = buildDocument(*context, data);
  ZrbString error;
  std::string failure;
  zrbench::timeEach(state, failure, "objects", static_cast<double>(state.range(0)), [&] {
    // A text of its own each time, freed at once, as the raw side's.
    ZrbString text;
    const bool ok = context->serialize(root, text, error, true);
    if (!ok) failure = error.str();
    benchmark::DoNotOptimize(text);
    return ok;
  });
}

void BM_RawSerialize(benchmark::State& state) {
  const std::vector<Item> data = items(state.range(0));
  zrbench::timeEach(state, "", "objects", static_cast<double>(state.range(0)), [&] {
    benchmark::DoNotOptimize(rawSerialize(data));
    return true;
  });
}

void BM_LibraryDeserializeVisit(benchmark::State& state) {
  const std::string text = rawSerialize(items(state.range(0)));
  zrbench::timeEach(state, "objects missing", "objects", static_cast<double>(state.range(0)),
                    [&] { return libraryVisit(text) == state.range(0); });
}

void BM_RawDeserializeVisit(benchmark::State& state) {
  const std::string text = rawSerialize(items(state.range(0)));
  zrbench::timeEach(state, "objects missing", "objects", static_cast<double>(state.range(0)),
                    [&] { return rawVisit(text) == state.range(0); });
}

// The import's peak memory beside the document's size, measured by BM_LibraryImportMemory.
struct ImportMemory {
  double documentMb = -1;
  double peakMb = -1;
  double rawPeakMb = -1;  // libxml2's own tree of the same text, for scale
};
ImportMemory importMemory;
constexpr double kImportMemoryTarget = 3.0;

// Reads the large document into a context and keeps it until the peak is taken: all that an
// import holds while it writes the objects to a repository.
void BM_LibraryImportMemory(benchmark::State& state) {
  const ZrbString text(rawSerialize(items(state.range(0))));
  std::string failure;
  zrbench::timeSteps(state, failure, nullptr, [&] {
    zrbench::PeakMemory peak;
    ContextPtr context(createRepositoryMetadataSerializationContext());
    ZrbString error;
    const bool ok = context->deserialize(text, error) != nullptr;
    if (!ok) failure = error.str();
    importMemory.peakMb = peak.megabytes();
    zrbench::setPeakMemory(state, peak);
    return ok;
  });
  importMemory.documentMb = static_cast<double>(text.length()) / (1024.0 * 1024.0);
  state.counters["document_MB"] = benchmark::Counter(importMemory.documentMb);
}

void BM_RawImportMemory(benchmark::State& state) {
  const std::string text = rawSerialize(items(state.range(0)));
  zrbench::timeSteps(state, "libxml2 did not read the document", nullptr, [&] {
    zrbench::PeakMemory peak;
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "XML text", nullptr,
                                  XML_PARSE_NONET);
    importMemory.rawPeakMb = peak.megabytes();
    zrbench::setPeakMemory(state, peak);
    xmlFreeDoc(doc);
    return doc != nullptr;
  });
}

// The memory line, printed after the run and added to ZR_BENCH_RATIOS as scripts/bench.sh reads
// it (program, label, ratio, target).
void reportImportMemory(const std::string& program) {
  if (importMemory.documentMb <= 0 || importMemory.peakMb < 0) return;
  const std::string label =
      "import peak memory beside the document, " + std::to_string(kLarge) + " objects";
  const double ratio = importMemory.peakMb / importMemory.documentMb;
  std::printf("%-58s %11.0f MB %11.0f MB %7.2fx %6.2fx %s\n", label.c_str(), importMemory.peakMb,
              importMemory.documentMb, ratio, kImportMemoryTarget,
              ratio <= kImportMemoryTarget ? "met" : "MISSED");
  if (importMemory.rawPeakMb >= 0) {
    std::printf("%-58s %11.0f MB\n", "  libxml2's own tree of the document",
                importMemory.rawPeakMb);
  }
  zrbench::recordRatio(program, label, ratio, kImportMemoryTarget);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("objects")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
  benchmark->UseRealTime();
}

// The forms the refusal is measured in: how the text's ASCII is written and declared.
struct EncodedForm {
  const char* declaration;  // "" for none
  const char* mark;         // written before the text
  size_t width;             // 1: converted by glibc to encoding; 2, 4: UTF-16 / UCS-4 units
  bool big;
  const char* encoding;  // for width 1: null for ASCII as it is
};
const EncodedForm kEncodedForms[] = {
    {"", "", 1, false, nullptr},
    {"<?xml version='1.0' encoding='UTF-8'?>", "\xEF\xBB\xBF", 1, false, nullptr},
    {"<?xml version='1.0' encoding='windows-1252'?>", "", 1, false, nullptr},
    {"<?xml version='1.0' encoding='UTF-16'?>", "\xFF\xFE", 2, false, nullptr},
    {"", "", 4, true, nullptr},
    {"<?xml version='1.0'                                                  encoding='IBM037'?>", "",
     1, false, "IBM037"},
};

// A document of state.range(0) attributes in elements of kXmlMaxAttributesPerElement each, then
// one element of one more, refused by the tree reader (range(1) == 0) or the stream reader before
// the parser sees any of it: the whole text is decoded (range(2): the form, kEncodedForms) and
// looked through.
void BM_RefuseManyAttributes(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  const EncodedForm& form = kEncodedForms[state.range(2)];
  std::string full = "<e";
  for (size_t i = 0; i < kXmlMaxAttributesPerElement; ++i)
    full += " a" + std::to_string(i) + "=\"\"";
  std::string ascii = std::string(form.declaration) + "<r>";
  for (size_t done = 0; done < count; done += kXmlMaxAttributesPerElement) ascii += full + "/>";
  ascii += full + " over=\"\"/></r>";
  const std::string text =
      form.mark + (form.width > 1             ? xmlUnits(ascii, form.width, form.big)
                   : form.encoding != nullptr ? xmlBytesIn(ascii, form.encoding)
                                              : ascii);
  class Ignore final : public ZrXmlStreamHandler {
   public:
    void startElement(const ZrXmlElement&) override {}
    void endElement() override {}
    void text(std::string_view) override {}
  } ignore;
  for (auto _ : state) {
    bool read = false;
    ZrbString error;
    if (state.range(1) == 0) {
      ZrDom dom;
      read = dom.loadXML(text);
      error = dom.getErrorMessage();
    } else {
      read = zrReadXmlStream(text, ignore, error);
    }
    if (read || error.find("more than") == std::string::npos) {
      state.SkipWithError("a text beyond the attribute bound was not refused by the bound");
      return;
    }
  }
  state.counters["ns/attribute"] = benchmark::Counter(
      static_cast<double>(count) * 1e-9,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_RefuseManyAttributes)
    ->ArgNames({"attributes", "stream", "form"})
    ->ArgsProduct({{100000, 200000, 400000}, {0, 1}, {0, 1, 2, 3, 4, 5}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSerialize)->Apply(sizes);
BENCHMARK(BM_LibrarySerialize)->Apply(sizes);
BENCHMARK(BM_RawDeserializeVisit)->Apply(sizes);
BENCHMARK(BM_LibraryDeserializeVisit)->Apply(sizes);
BENCHMARK(BM_LibraryImportMemory)
    ->ArgName("objects")
    ->Arg(kLarge)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawImportMemory)
    ->ArgName("objects")
    ->Arg(kLarge)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 0 ? std::string(argv[0]) : std::string();
  return zrbench::runBenchmarks(
      argc, argv,
      [](std::string*) {
        // The text the library writes is the text the raw side writes, so both read one input.
        ContextPtr context(createRepositoryMetadataSerializationContext());
        const std::vector<Item> data = items(kSmall);
        RepositoryMetadataObject* root = buildDocument(*context, data);
        ZrbString text;
        ZrbString error;
        if (!context->serialize(root, text, error, true) || text.str() != rawSerialize(data)) {
          std::fprintf(stderr, "the two sides write different documents\n");
          return false;
        }
        for (const int64_t count : {kSmall, kLarge}) {
          const std::string args = "/objects:" + std::to_string(count);
          const std::string label = std::to_string(count) + " objects";
          const double objects = static_cast<double>(count);
          zrbench::compare({"serialize, " + label, "BM_LibrarySerialize" + args,
                            "BM_RawSerialize" + args, kBesideRaw, "objects", objects});
          zrbench::compare({"deserialize and visit, " + label, "BM_LibraryDeserializeVisit" + args,
                            "BM_RawDeserializeVisit" + args, kBesideRaw, "objects", objects});
        }
        const std::string small = "/objects:" + std::to_string(kSmall);
        const std::string large = "/objects:" + std::to_string(kLarge);
        const double linear = static_cast<double>(kLarge) / static_cast<double>(kSmall);
        zrbench::compare({"serialize, large beside small (linear: x" +
                              std::to_string(static_cast<int>(linear)) + ")",
                          "BM_LibrarySerialize" + large, "BM_LibrarySerialize" + small,
                          linear * zrbench::kGrowthBeyondLinear});
        zrbench::compare(
            {"deserialize and visit, large beside small", "BM_LibraryDeserializeVisit" + large,
             "BM_LibraryDeserializeVisit" + small, linear * zrbench::kGrowthBeyondLinear});
        // libxml2's own growth, beside.
        zrbench::compare({"serialize, large beside small, raw", "BM_RawSerialize" + large,
                          "BM_RawSerialize" + small});
        zrbench::compare({"deserialize and visit, large beside small, raw",
                          "BM_RawDeserializeVisit" + large, "BM_RawDeserializeVisit" + small});
        return true;
      },
      [&program] { reportImportMemory(program.substr(program.find_last_of('/') + 1)); });
}
