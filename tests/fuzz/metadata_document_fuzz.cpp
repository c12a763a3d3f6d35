// Metadata documents read by a serialization context (the import side of every object type). A
// document that reads is written again, and what is written must read back and write out the
// same text: a document that changes on its way through would change what an import makes.

#include "platform/reposres/zr_metadata_document.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// The context's text of the document it read last; false when it cannot be written.
bool writeBack(RepositoryMetadataSerializationContext& context, RepositoryMetadataObject* root,
               ZrbString& text) {
  ZrbString error;
  const bool written = context.serialize(root, text, error, false);
  fuzzCheck(written || !error.isEmpty(), "a refused write without a reason");
  return written;
}

}  // namespace

ZR_FUZZ_TARGET(metadata_document) {
  const ZrbString document{std::string(fuzzText(data, size))};
  RepositoryMetadataSerializationContext* first = createRepositoryMetadataSerializationContext();
  RepositoryMetadataSerializationContext* second = createRepositoryMetadataSerializationContext();
  fuzzCheck(first != nullptr && second != nullptr, "no serialization context");

  ZrbString error;
  RepositoryMetadataObject* root = first->deserialize(document, error);
  ZrbString once;
  if (root == nullptr) {
    fuzzCheck(!error.isEmpty(), "a refused document without a reason");
  } else if (writeBack(*first, root, once)) {
    root->getTypeName();
    root->getName();
    RepositoryMetadataObject* again = second->deserialize(once, error);
    fuzzCheck(again != nullptr, "a written document does not read back");
    ZrbString twice;
    fuzzCheck(writeBack(*second, again, twice), "a document read back cannot be written");
    fuzzCheck(once == twice, "a document changes on its way through");
  }
  first->release();
  second->release();
  return 0;
}
