#ifndef ZORVANEX_TESTS_SERVICES_IMPORT_EXPORT_FIXTURE_H_
#define ZORVANEX_TESTS_SERVICES_IMPORT_EXPORT_FIXTURE_H_

// The import/export manager of a created repository on each engine, with the events it causes
// recorded, documents built in code, and the catalogue snapshot "changes nothing" is told by.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/reposres/zr_metadata_document.h"
#include "services/import_export_manager_impl.h"
#include "tests/services/services_fixture.h"
#include "tests/support/catalogue_snapshot.h"
#include "tests/support/recording_event_manager.h"
#include "zorvanex/zr_explorer_store.h"
#include "zorvanex/zr_folder_manager.h"
#include "zorvanex/zr_import_export.h"
#include "zorvanex/zr_release_ptr.h"

// The number of lines of a sink's text that hold fragment.
inline int linesWith(const RepositoryActionEventStringImpl& sink, const std::string& fragment) {
  std::istringstream lines(sink.getText().str());
  int count = 0;
  for (std::string line; std::getline(lines, line);)
    count += line.find(fragment) != std::string::npos;
  return count;
}

// The text of a document with every UUID (the fresh names of its objects) masked and its object
// ids counted from the root's (a context numbers the objects of each operation on from the last).
inline std::string uuidsMasked(const std::string& document) {
  static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
  static const std::regex number("(id|ref|root)=\"([0-9]+)\"");
  const std::string masked = std::regex_replace(document, uuid, "UUID");
  std::smatch root;
  if (!std::regex_search(masked, root, std::regex("root=\"([0-9]+)\""))) return masked;
  const long base = std::stol(root[1].str()) - 1;
  std::string out;
  auto from = masked.cbegin();
  for (std::sregex_iterator at(masked.begin(), masked.end(), number), end; at != end; ++at) {
    out.append(from, (*at)[0].first);
    out += (*at)[1].str() + "=\"" + std::to_string(std::stol((*at)[2].str()) - base) + "\"";
    from = (*at)[0].second;
  }
  out.append(from, masked.cend());
  return out;
}

// A document made by code: build(context) gives its root.
inline std::string makeDocument(
    const std::function<RepositoryMetadataObject*(RepositoryMetadataSerializationContext&)>&
        build) {
  RepositoryMetadataSerializationContext* context = createRepositoryMetadataSerializationContext();
  ZrbString text;
  ZrbString error;
  RepositoryMetadataObject* root = build(*context);
  EXPECT_TRUE(context->serialize(root, text, error, true)) << error.str();
  context->release();
  return text.str();
}

// A document of one root object of that type and name with the given properties.
inline std::string rootDocument(const std::string& type, const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& props) {
  return makeDocument([&](RepositoryMetadataSerializationContext& context) {
    RepositoryMetadataObject* root = context.createObject(type, name);
    for (const auto& [property, value] : props) root->setProperty(property, value);
    return root;
  });
}

class ImportExportTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    manager_.reset(repository().getImportExportManager());
    ASSERT_NE(manager_, nullptr);
    folders_.reset(repository().getFolderManager());
    ASSERT_NE(folders_, nullptr);
  }

  RepositoryImportExportManagerImpl& managerImpl() {
    return static_cast<RepositoryImportExportManagerImpl&>(*manager_);
  }
  int folder(int parent, const std::string& name) {
    int id = -1;
    EXPECT_TRUE(folders_->createFolder(parent, name, id)) << name;
    return id;
  }
  // A project made by the explorer store; its id.
  int project(const std::string& name, const std::string& comment, int folderId) {
    ZrReleasePtr<ExplorerRepositoryDataAccess> store(repository().getExplorerDataAccess());
    int id = -1;
    EXPECT_TRUE(store->insertProject(name, comment, "tester", "", folderId, &id)) << name;
    return id;
  }
  CatalogueSnapshot snapshot() { return CatalogueSnapshot::take(*fresh_); }
  // With the table of that key (or only its column, when not empty) moved away by another
  // connection after warm, a first run of the same read that keeps its statement: call fails with
  // an error that starts with errorStart and names what was moved, and writes nothing.
  void expectFailedReadFails(const std::string& table, const std::string& column,
                             const std::function<void()>& warm,
                             const std::function<bool(ZrbString& error)>& call,
                             const std::string& errorStart) {
    std::string moved = !column.empty() ? column : dataAccess().getTableName(table, false).str();
    std::transform(moved.begin(), moved.end(), moved.begin(), ::tolower);
    warm();
    const CatalogueSnapshot before = snapshot();
    {
      MovedTable away(*this, table, true, column);
      ZrbString error;
      EXPECT_FALSE(call(error));
      EXPECT_TRUE(error.startsWith(errorStart)) << error.str();
      std::string reason = error.str();
      std::transform(reason.begin(), reason.end(), reason.begin(), ::tolower);
      EXPECT_NE(std::string::npos, reason.find(moved)) << reason;
    }
    const CatalogueSnapshot after = snapshot();
    EXPECT_EQ(before, after) << before.differences(after);
  }
  // Events as "kind:change:type:id:key" ("uri:change::-1:identity" for a deletion by URI).
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const RecordingEventManager::Event& event : recorder_.events()) {
      switch (event.kind) {
        case RecordingEventManager::Kind::kChange:
          out.push_back("change:" + std::to_string(event.changeType) + ":" + event.typeName + ":" +
                        std::to_string(event.objectId) + ":" + event.key);
          break;
        case RecordingEventManager::Kind::kRename:
          out.push_back("rename:" + event.typeName + ":" + std::to_string(event.objectId) + ":" +
                        event.oldName + ":" + event.newName);
          break;
        case RecordingEventManager::Kind::kChangeByUri:
          out.push_back("uri:" + std::to_string(event.changeType) + ":" + event.uri);
          break;
      }
    }
    return out;
  }

  RecordingEventManager recorder_;
  ZrReleasePtr<RepositoryImportExportManager> manager_;
  ZrReleasePtr<RepositoryFolderManager> folders_;
};

#endif  // ZORVANEX_TESTS_SERVICES_IMPORT_EXPORT_FIXTURE_H_
