// The file reader reads only regular files, and holds a slice of a file whatever the file's size:
// what it reads is seen by the bytes the process read and by its peak resident size.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/xml/zr_xml_stream.h"
#include "tests/support/peak_memory.h"
#include "tests/support/temp_dir.h"

namespace {
namespace stream_file {

// Counts what a read meets and adds up the rows' numbers, keeping nothing else.
class Counter final : public ZrXmlStreamHandler {
 public:
  void startElement(const ZrXmlElement& element) override {
    ++calls;
    std::string_view id;
    if (element.isNamed("row") && element.attribute("id", id)) {
      ++rows;
      idSum += std::stoll(std::string(id));
    }
  }
  void endElement() override { ++calls; }
  void text(std::string_view piece) override {
    ++calls;
    textBytes += piece.size();
  }

  long calls = 0;
  long rows = 0;
  long long idSum = 0;
  size_t textBytes = 0;
};

// What a read of path costs: the bytes the process read and its peak resident size's growth.
struct Cost {
  bool read = false;
  std::string error;
  long long bytesRead = -1;
  long long peakKilobytes = -1;
};

Cost readCosting(const std::string& path, Counter& counter) {
  Cost cost;
  const bool peakKnown = restartPeakMemory();
  const long long startKilobytes = procField("status", "VmRSS");
  const long long startRead = procField("io", "rchar");
  ZrbString error;
  cost.read = zrReadXmlStreamFile(path, counter, error);
  const long long endRead = procField("io", "rchar");
  const long long peak = procField("status", "VmHWM");
  cost.error = error.str();
  if (startRead >= 0 && endRead >= 0) cost.bytesRead = endRead - startRead;
  if (peakKnown && startKilobytes > 0 && peak > 0) cost.peakKilobytes = peak - startKilobytes;
  return cost;
}

// A FIFO without a writer, a device that never ends and a folder are each refused by their kind,
// without a byte read from them (nothing waits on the FIFO); a missing file cannot be opened.
TEST(ZrXmlStreamFileTest, OnlyARegularFileIsRead) {
  const TempDir folder;
  const std::string fifo = folder.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* label;
    std::string path;
    const char* reason;
  } cases[] = {
      {"a FIFO with no writer", fifo, "it is a FIFO"},
      {"a device", "/dev/zero", "it is a character device"},
      {"a folder", folder.path().string(), "it is a folder"},
      {"a missing file", folder.file("missing.xml"), "cannot open the file: No such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Counter counter;
    const Cost cost = readCosting(c.path, counter);
    EXPECT_FALSE(cost.read);
    EXPECT_TRUE(cost.error.starts_with(c.path + ": ")) << cost.error;
    EXPECT_NE(cost.error.find(c.reason), std::string::npos) << cost.error;
    EXPECT_EQ(counter.calls, 0);
    // Reading /proc/self/io itself is all the process read.
    if (cost.bytesRead >= 0) {
      EXPECT_LT(cost.bytesRead, 4096) << "bytes read";
    }
  }
}

// A sparse file of zero bytes is no XML: the reader stops at its first slice, whatever the size.
TEST(ZrXmlStreamFileTest, ALargeFileOfZerosIsRefusedAtItsFirstSlice) {
  const TempDir folder;
  const std::string path = folder.file("zeros.xml");
  std::ofstream(path).close();
  constexpr off_t kSize = off_t{400} << 20;
  ASSERT_EQ(truncate(path.c_str(), kSize), 0);
  Counter counter;
  const Cost cost = readCosting(path, counter);
  EXPECT_FALSE(cost.read);
  EXPECT_TRUE(cost.error.starts_with(path + ", line 1: ")) << cost.error;
  EXPECT_EQ(counter.calls, 0);
  if (cost.bytesRead >= 0) {
    EXPECT_LT(cost.bytesRead, 1 << 20) << "bytes read";
  }
  if (cost.peakKilobytes < 0) GTEST_SKIP() << "the peak resident size cannot be restarted";
  EXPECT_LT(cost.peakKilobytes, 4 * 1024) << "kB grown while refusing the file";
}

// Writes a table file of rows rows, in UTF-16 (little-endian, with its mark) or UTF-8.
void writeRows(const std::string& path, long rows, bool utf16) {
  std::ofstream out(path, std::ios::binary);
  std::string ascii;
  std::string units;
  const auto flush = [&] {
    if (utf16) {
      units.assign(ascii.size() * 2, '\0');
      for (size_t i = 0; i < ascii.size(); ++i) units[2 * i] = ascii[i];
      out << units;
    } else {
      out << ascii;
    }
    ascii.clear();
  };
  ascii = utf16 ? "\xFF\xFE" : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out << ascii;
  ascii = "<table name=\"T\">\n";
  for (long i = 1; i <= rows; ++i) {
    char row[160];
    const int n = std::snprintf(row, sizeof row,
                                "<row id=\"%ld\" name=\"name of row %ld\" value=\"%ld.25\">a "
                                "text of the row</row>\n",
                                i, i, i * 7);
    ascii.append(row, static_cast<size_t>(n));
    if (ascii.size() > 65536) flush();
  }
  ascii += "</table>\n";
  flush();
}

// A table file of many rows, in UTF-8 and in UTF-16, reads whole in a few megabytes, however many
// tens of megabytes the file holds.
TEST(ZrXmlStreamFileTest, AFileOfManyRowsReadsInBoundedMemory) {
  const TempDir folder;
  const struct {
    const char* label;
    bool utf16;
    long rows;
  } cases[] = {{"UTF-8", false, 600000}, {"UTF-16", true, 300000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.file("rows.xml");
    writeRows(path, c.rows, c.utf16);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    ASSERT_GT(status.st_size, 48 << 20);
    Counter counter;
    const Cost cost = readCosting(path, counter);
    ASSERT_TRUE(cost.read) << cost.error;
    EXPECT_EQ(counter.rows, c.rows);
    EXPECT_EQ(counter.idSum, static_cast<long long>(c.rows) * (c.rows + 1) / 2);
    // Each row's text and the line end after it, and the line end after the table's start tag.
    EXPECT_EQ(counter.textBytes, static_cast<size_t>(c.rows) * (17 + 1) + 1);
    if (cost.peakKilobytes < 0) GTEST_SKIP() << "the peak resident size cannot be restarted";
    EXPECT_LT(cost.peakKilobytes, 8 * 1024) << "kB grown while reading the file";
  }
}

// A read for a further handler takes the file the first read opened, from its start, even when
// its path names another file by then; the reads end when no handler is given, and a failing
// read ends them with its reason.
TEST(ZrXmlStreamFileTest, AFurtherReadTakesTheSameOpenFile) {
  const TempDir folder;
  const std::string path = folder.file("table.xml");
  const std::string rows = "<t><row id=\"1\"/><row id=\"2\"/></t>";
  std::ofstream(path) << rows;
  const std::string other = folder.write("other.xml", "<t><row id=\"40\"/></t>");
  Counter first, second, third;
  int asked = 0;
  ZrbString error;
  ASSERT_TRUE(zrReadXmlStreamFile(path, first, error, [&]() -> ZrXmlStreamHandler* {
    ++asked;
    if (asked == 1) {
      // The path names another file before the second read.
      EXPECT_EQ(std::rename(other.c_str(), path.c_str()), 0);
      return &second;
    }
    return asked == 2 ? &third : nullptr;
  })) << error.str();
  EXPECT_EQ(asked, 3);
  for (const Counter* counter : {&first, &second, &third}) {
    EXPECT_EQ(counter->rows, 2);
    EXPECT_EQ(counter->idSum, 3);
  }

  const std::string broken = folder.write("broken.xml", "<t><row id=\"5\"/>");
  Counter never;
  asked = 0;
  EXPECT_FALSE(zrReadXmlStreamFile(broken, never, error, [&]() -> ZrXmlStreamHandler* {
    ++asked;
    return &never;
  }));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(error.str().starts_with(broken)) << error.str();
}

}  // namespace stream_file
}  // namespace
