#ifndef ZORVANEX_BENCH_SUPPORT_BENCH_DOCUMENT_H_
#define ZORVANEX_BENCH_SUPPORT_BENCH_DOCUMENT_H_

// The raw side of the document benchmarks: an export document made with libxml2's own tree calls,
// as the library writes it, for a program that links libxml2.

#include <libxml/tree.h>

#include <string>

namespace zrbench {

// A text as libxml2's calls take it (short, for the many calls that build a tree).
inline const xmlChar* x(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
inline const xmlChar* x(const std::string& text) { return x(text.c_str()); }

// A new export document (*doc, which the caller frees through dumpDocument or xmlFreeDoc) whose
// root element carries the document's class, version, root, object type and object path as the
// library writes them. The root element, to which the objects are added.
inline xmlNodePtr newExportDocument(xmlDocPtr* doc, const char* objectType,
                                    const std::string& objectPath) {
  *doc = xmlNewDoc(x("1.0"));
  xmlNodePtr top = xmlNewDocNode(*doc, nullptr, x("zorvanexdocument"), nullptr);
  xmlDocSetRootElement(*doc, top);
  xmlNewProp(top, x("class"), x("RepositoryMetadataDocument"));
  xmlNewProp(top, x("version"), x("1"));
  xmlNewProp(top, x("root"), x("1"));
  xmlNewProp(top, x("objecttype"), x(objectType));
  xmlNewProp(top, x("objectpath"), x(objectPath));
  return top;
}

// The document written as indented UTF-8 text, as the library writes it; the document is freed.
inline std::string dumpDocument(xmlDocPtr doc) {
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(doc, &text, &size, "UTF-8", 1);
  std::string out(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
  xmlFree(text);
  xmlFreeDoc(doc);
  return out;
}

}  // namespace zrbench

#endif  // ZORVANEX_BENCH_SUPPORT_BENCH_DOCUMENT_H_
