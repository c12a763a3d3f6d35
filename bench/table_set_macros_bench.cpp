// Macro expansion while a table-set folder is read: one set whose macro M is 1 MB of 200,000
// references to a five-byte macro R, used as the value of 6 and of 60 rows (ZR_BENCH_SCALE scales
// the rows). The library reads the folder (ReposTableSetReader open and load: the file parsed,
// every row value expanded); raw: libxml2 parses the same file and each row value is built by
// appending R's value 200,000 times, the expanded text without a lookup (a floor, printed beside
// without a target). The target: the library at 60 rows within kGrowthBeyondLinear of linear
// growth (10x) beside 6. Needs no database.

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "admin/repos_table_set_reader.h"
#include "bench/support/bench_support.h"

namespace {

const int64_t kSmall = zrbench::scaled(6);
const int64_t kLarge = zrbench::scaled(60);
constexpr int kReferences = 200000;
constexpr const char* kShortValue = "value";  // R's value

std::unique_ptr<zrbench::TempFolder> folder;

// The folder holding the set used by rows rows.
std::string setFolder(int64_t rows) { return folder->file("rows" + std::to_string(rows)); }

bool writeSet(int64_t rows) {
  std::filesystem::create_directories(setFolder(rows));
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<zorvanexdocument class=\"ReposTableCreateSpec\" version=\"1.0\">\n"
      "<tableset name=\"BENCH\" version=\"1\">\n<macros><macro key=\"R\" value=\"";
  text += kShortValue;
  text += "\"/><macro key=\"M\" value=\"";
  for (int i = 0; i < kReferences; ++i) text += "%%R%%";
  text += "\"/></macros>\n<tabledef name=\"T\"><column name=\"V\" type=\"string\"/><tablerows>\n";
  for (int64_t i = 0; i < rows; ++i) text += "<row><value column=\"V\">%%M%%</value></row>\n";
  text += "</tablerows></tabledef></tableset></zorvanexdocument>\n";
  std::ofstream out(setFolder(rows) + "/set.xml", std::ios::binary);
  out << text;
  return out.good();
}

// Reads the folder as the library does: false with the reason when the set does not load. With
// bytes, also the bytes of the expanded row values, from a copy of the set (not timed).
bool libraryRead(int64_t rows, std::string* error, int64_t* bytes = nullptr) {
  ReposTableSetReader reader;
  int count = 0;
  if (!reader.open(ZrbString(setFolder(rows))) || !reader.load(&count) || count != 1) {
    *error = reader.getErrorMessage().str();
    if (error->empty()) *error = "the set did not load";
    return false;
  }
  if (bytes == nullptr) return true;
  ReposTableSet set;
  if (!reader.getTableSet(0, &set) || set.tables.size() != 1) {
    *error = "the set holds no table";
    return false;
  }
  *bytes = 0;
  for (const auto& [number, row] : set.tables[0].rows)
    *bytes += static_cast<int64_t>(row.values.at("V").value.asString().length());
  return true;
}

// libxml2 parses the file; each row value is the macro's expansion, appended piece by piece.
int64_t rawRead(int64_t rows) {
  xmlDocPtr doc = xmlReadFile((setFolder(rows) + "/set.xml").c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_HUGE);
  if (doc == nullptr) return -1;
  int64_t bytes = 0;
  for (xmlNodePtr set = xmlDocGetRootElement(doc)->children; set != nullptr; set = set->next) {
    for (xmlNodePtr def = set->children; def != nullptr; def = def->next) {
      if (def->type != XML_ELEMENT_NODE || xmlStrcmp(def->name, BAD_CAST "tabledef") != 0) continue;
      for (xmlNodePtr part = def->children; part != nullptr; part = part->next) {
        if (part->type != XML_ELEMENT_NODE || xmlStrcmp(part->name, BAD_CAST "tablerows") != 0)
          continue;
        for (xmlNodePtr row = part->children; row != nullptr; row = row->next) {
          if (row->type != XML_ELEMENT_NODE) continue;
          std::string value;
          for (int i = 0; i < kReferences; ++i) value += kShortValue;
          benchmark::DoNotOptimize(value.data());
          bytes += static_cast<int64_t>(value.size());
        }
      }
    }
  }
  xmlFreeDoc(doc);
  return bytes;
}

void BM_LibraryTableSetExpansion(benchmark::State& state) {
  for (auto _ : state) {
    std::string error;
    if (!libraryRead(state.range(0), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
}

void BM_RawTableSetExpansion(benchmark::State& state) {
  for (auto _ : state) {
    if (rawRead(state.range(0)) < 0) {
      state.SkipWithError("libxml2 cannot read the set");
      break;
    }
  }
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("rows")->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
  benchmark->UseRealTime();
}

BENCHMARK(BM_RawTableSetExpansion)->Apply(sizes);
BENCHMARK(BM_LibraryTableSetExpansion)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
  return zrbench::runBenchmarks(
      argc, argv,
      [](std::string* error) {
        folder = std::make_unique<zrbench::TempFolder>();
        if (!folder->ok()) {
          *error = "no temporary folder";
          return false;
        }
        for (const int64_t rows : {kSmall, kLarge}) {
          if (!writeSet(rows)) {
            *error = "the set file cannot be written";
            return false;
          }
          // Both sides make the same number of bytes.
          int64_t library = 0;
          if (!libraryRead(rows, error, &library)) return false;
          if (library != rawRead(rows) ||
              library !=
                  rows * kReferences * static_cast<int64_t>(std::string(kShortValue).size())) {
            *error = "the two sides expand to different sizes";
            return false;
          }
        }
        for (const int64_t rows : {kSmall, kLarge}) {
          const std::string args = "/rows:" + std::to_string(rows);
          // The raw side looks nothing up: a floor, without a target.
          zrbench::compare({std::to_string(rows) + " rows of a 1 MB macro",
                            "BM_LibraryTableSetExpansion" + args, "BM_RawTableSetExpansion" + args,
                            0, "MB", static_cast<double>(rows)});
        }
        const double linear = static_cast<double>(kLarge) / static_cast<double>(kSmall);
        const std::string small = "/rows:" + std::to_string(kSmall);
        const std::string large = "/rows:" + std::to_string(kLarge);
        zrbench::compare({"expansion, large beside small (linear: x" +
                              std::to_string(static_cast<int>(linear)) + ")",
                          "BM_LibraryTableSetExpansion" + large,
                          "BM_LibraryTableSetExpansion" + small,
                          linear * zrbench::kGrowthBeyondLinear});
        zrbench::compare({"expansion, large beside small, raw", "BM_RawTableSetExpansion" + large,
                          "BM_RawTableSetExpansion" + small});
        return true;
      },
      [] { folder.reset(); });
}
