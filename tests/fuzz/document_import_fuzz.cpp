// Documents imported into a repository as new objects (importObject) and written over an object
// of the document's type (updateObjectFromImport), as a host's import and update do. Each input
// works inside a host transaction that is rolled back, so every input meets the same repository.
// A document is taken whole or not at all: one the import takes reads as XML to its end.

#include "platform/reposres/zr_metadata_document.h"
#include "platform/xml/zr_dom.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/fuzz/fuzz_target.h"
#include "zorvanex/zr_import_export.h"
#include "zorvanex/zr_metadata_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"

namespace {

// Made after the repository, so ended before it.
struct ImportTools {
  ImportTools()
      : manager(fuzzRepository().getImportExportManager()),
        metadata(fuzzRepository().getMetadataDataAccess()),
        context(createRepositoryMetadataSerializationContext()) {
    fuzzCheck(manager != nullptr && metadata != nullptr && context != nullptr,
              "no import manager, metadata store or serialization context");
  }
  ~ImportTools() { context->release(); }

  ZrReleasePtr<RepositoryImportExportManager> manager;
  ZrReleasePtr<MetadataRepositoryDataAccess> metadata;
  RepositoryMetadataSerializationContext* context;
};

ImportTools& tools() {
  static ImportTools made;
  return made;
}

// The type of the document's root object; empty when the document does not read.
ZrbString rootType(const ZrbString& document) {
  RepositoryMetadataSerializationContext& context = *tools().context;
  context.reset();
  ZrbString error;
  RepositoryMetadataObject* root = context.deserialize(document, error);
  return root == nullptr ? ZrbString("") : root->getTypeName();
}

// Writes the document over the first stored object of its type, if there is one.
void updateFirstOfType(const ZrbString& document, const ZrbString& type) {
  ReposCursorPtr objects(tools().metadata->getObjectsOfType(-1, type));
  if (objects == nullptr || objects->next() != kReposCursorRow) return;
  const ZrbString uuid = objects->getString(1);
  const int id = objects->getInt(2);
  objects.reset();
  ZrbString error;
  if (!tools().manager->updateObjectFromImport(id, type, uuid, document, 0, error, nullptr))
    fuzzCheck(!error.isEmpty(), "a refused update without a reason");
}

}  // namespace

[[maybe_unused]] static const bool kDocumentImportUsesRepository = fuzzUsesRepository();

ZR_FUZZ_TARGET(document_import) {
  const ZrbString document{std::string(fuzzText(data, size))};
  const ZrbString type = rootType(document);
  withRolledBackRepository([&](Repository&) {
    ZrbString error;
    const bool imported = tools().manager->importObject(document, 0, error);
    fuzzCheck(imported || !error.isEmpty(), "a refused import without a reason");
    fuzzCheck(!imported || !document.isEmpty(), "an empty document was imported");
    fuzzCheck(!imported || ZrDom().loadXML(document.view()),
              "an import took a document the tree reader refuses");
    if (!type.isEmpty()) updateFirstOfType(document, type);
  });
  return 0;
}
