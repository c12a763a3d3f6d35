// Change events of the stores: changes, renames and deletions by URI, with and without a host
// event manager.

#include "stores/kit/store_events.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/reposres/zr_repos_uri.h"
#include "platform/reposres/zr_resource_manager.h"
#include "stores/kit/object_types.h"
#include "tests/support/log_capture.h"
#include "tests/support/recording_event_manager.h"
#include "tests/support/store_fixture.h"
#include "tests/support/store_probe.h"

namespace {

using Event = RecordingEventManager::Event;
using Kind = RecordingEventManager::Kind;

// Gives the URI text the tests expect for an object, or "" when no URI can be made of the parts.
// The text is copied into a std::string before release(), since the URI belongs to this function
// and is gone afterwards.
std::string uriOf(const char* path, const char* type) {
  ZrReposURI* uri = getReposURIFromComponents("", path, type);
  if (uri == nullptr) return "";
  std::string text = uri->toString().str();
  uri->release();
  return text;
}

// Builds the expected identity from the type, the numeric id written as text and the UUID.
// makeObjectIdentity answers through its last argument, a string of this function's own, so the
// manager can be released before the text is returned.
std::string identityOf(const char* type, int id, const char* uuid) {
  ZrResourceManager* resources = createZrResourceManager();
  ZrbString identity;
  resources->makeObjectIdentity("", type, ZrbString(std::to_string(id)), uuid, identity);
  resources->release();
  return identity.str();
}

// Fixture with a small folder tree and rules filed in it. A rule goes in through seedRule and out
// through deleteRule, while events reach whichever RecordingEventManager the test has alive at
// that moment.
class StoreEventsTest : public ForwardedStoreTest<ProbeStore> {
 protected:
  StoreTables tables() const override { return {"INFO", "FOLDER", "RULE"}; }
  void SetUp() override {
    ForwardedStoreTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so it is asked
    // for here before anything is written to tables that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    insertRepositoryInfo();
    // Pairs of folder id and parent id, with 0 as the top. Folder 2 leads to 1 and then to 0,
    // which gives "top/sub"; folders 3 and 4 name each other as parent, so a walk up from either
    // never reaches 0.
    const int folders[][2] = {{1, 0}, {2, 1}, {3, 4}, {4, 3}};
    const char* names[] = {"top", "sub", "loop1", "loop2"};
    for (size_t i = 0; i < std::size(folders); ++i) {
      const ZrbDatavar id(folders[i][0]), parent(folders[i][1]), name(names[i]);
      run("INSERT INTO " + table("FOLDER") + " (FLDR_ID, FLDR_PAR, FLDR_NAM) VALUES (?,?,?)",
          {id, parent, name});
    }
  }

  // The UUID is derived from the id, so rule 11 gets "RU-11". Tests rebuild the same text to work
  // out the identity they expect, so the two must change together.
  void seedRule(int id, const char* name, int folder) {
    const ZrbDatavar ruleId(id), ruleName(name), uuid(ZrbString("RU-" + std::to_string(id))),
        folderId(folder);
    run("INSERT INTO " + table("RULE") + " (RU_ID, RU_DESC, RU_UUID, FLDR_ID) VALUES (?,?,?,?)",
        {ruleId, ruleName, uuid, folderId});
  }
  // Deletes a rule the way every store deletes a folder-filed object; known as a caller that
  // found the rule by its path hands it.
  bool deleteRule(int id, const KnownObjectPath* known = nullptr) {
    const ZrbDatavar ruleId(id);
    // The DELETE is handed over as a callback whose result decides whether the deletion counts as
    // done. The rule's folder and UUID can be read only while its row is still there, so without
    // known they have to be fetched before the callback runs.
    return store_->deleteObject(
        kObjectTypeRule, id, "rule",
        [&] { return store_->exec("DELETE FROM %s WHERE RU_ID=?", TableKey{"RULE"}, {ruleId}); },
        known);
  }
  // The reads of table run since the forwarding data access was last cleared.
  int readsOf(const char* name) {
    const std::string named = table(name);
    int reads = 0;
    for (const ForwardingDataAccess::Call& call : forwarding_->statements()) {
      // Matches the table's full name anywhere in a SELECT, so a join would count for every table
      // it names. The DELETE also names the table but is left out by its first word.
      if (call.sql.starts_with("SELECT") && call.sql.find(named) != std::string::npos) ++reads;
    }
    return reads;
  }
  // Counts the whole table, not one id, so a test that expects 0 relies on earlier rounds having
  // removed their rules.
  int rules() { return static_cast<int>(query("SELECT RU_ID FROM " + table("RULE")).size()); }
};

TEST_P(StoreEventsTest, ChangesCarryTheRepositoryUuid) {
  // Being alive is what makes the recorder receive events; nothing passes it to the call under
  // test. It therefore has to be declared before that call.
  RecordingEventManager events;
  // No task 7 is stored. Type, id and key come from the arguments, and the repository supplies
  // nothing but its UUID.
  postObjectChange(forwarding_.get(), kChangeLocked, kObjectTypeTask, 7, "CODE7");
  ASSERT_EQ(events.events().size(), 1u);
  const Event event = events.events()[0];
  EXPECT_EQ(event.kind, Kind::kChange);
  EXPECT_EQ(event.repositoryUuid, "REPO-1");
  EXPECT_EQ(event.changeType, kChangeLocked);
  EXPECT_EQ(event.typeName, "Task");
  EXPECT_EQ(event.objectId, 7);
  EXPECT_EQ(event.key, "CODE7");
}

// renamed selects the expected event: a rename carrying both names and the object's UUID, or a
// plain modification carrying the UUID as its key.
struct RenameCase {
  const char* name;
  std::optional<const char*> oldName;  // nullopt: the old name is null
  const char* newName;
  bool renamed;
};

TEST_P(StoreEventsTest, AnUpdatePostsARenameOnlyWhenTheNameChanged) {
  // Names are compared by exact letters, so "Orders" to "ORDERS" is a rename. A null old name
  // means the caller doesn't know it, and the update is then posted as a modification.
  const RenameCase cases[] = {
      {"the same name", "Orders", "Orders", false},
      {"a change of letter case", "Orders", "ORDERS", true},
      {"a new name", "Orders", "Invoices", true},
      {"no old name", std::nullopt, "Orders", false},
  };
  for (const RenameCase& c : cases) {
    // A new recorder in each round keeps the count of one event about this case alone.
    RecordingEventManager events;
    const ZrbString oldName = c.oldName ? ZrbString(*c.oldName) : ZrbString();
    postObjectUpdate(forwarding_.get(), kObjectTypeDataExploration, 3, "PRJ-3", oldName, c.newName);
    ASSERT_EQ(events.events().size(), 1u) << c.name;
    const Event event = events.events()[0];
    if (c.renamed) {
      EXPECT_EQ(event.kind, Kind::kRename) << c.name;
      // Dereferencing oldName relies on the table: a case with renamed set must have an old name,
      // or this reads an empty optional.
      EXPECT_EQ(event.oldName, *c.oldName) << c.name;
      EXPECT_EQ(event.newName, c.newName) << c.name;
      EXPECT_EQ(event.objectUuid, "PRJ-3") << c.name;
    } else {
      EXPECT_EQ(event.kind, Kind::kChange) << c.name;
      EXPECT_EQ(event.changeType, kChangeModified) << c.name;
      EXPECT_EQ(event.key, "PRJ-3") << c.name;
    }
  }
}

struct DeletionCase {
  const char* name;
  int folder;
  const char* path;  // "" when no event is posted
};

TEST_P(StoreEventsTest, ADeletionIsPostedByUriAfterTheCommit) {
  const DeletionCase cases[] = {
      {"in the top folder", 0, "orders"},
      {"nested", 2, "top/sub/orders"},
      {"in a broken chain of folders", 3, ""},
  };
  // Raised before use, so the three cases get ids 11, 12 and 13.
  int id = 10;
  for (const DeletionCase& c : cases) {
    seedRule(++id, "orders", c.folder);
    RecordingEventManager events;
    LogCapture log;
    ASSERT_TRUE(deleteRule(id)) << c.name;
    EXPECT_EQ(rules(), 0) << c.name << ": the rule is deleted whatever its path";
    // With no path there is no URI to announce. The deletion still succeeds, and an error line
    // naming the rule takes the place of the event.
    if (*c.path == '\0') {
      EXPECT_TRUE(events.events().empty()) << c.name;
      const std::vector<LogRecord> logged =
          log.containing("Error building path for rule=" + std::to_string(id), 5);
      ASSERT_EQ(logged.size(), 1u) << c.name;
      EXPECT_EQ(logged[0].file, "store_events_test.cpp") << "logged where the delete stands";
      continue;
    }
    ASSERT_EQ(events.events().size(), 1u) << c.name;
    const Event event = events.events()[0];
    EXPECT_EQ(event.kind, Kind::kChangeByUri);
    EXPECT_EQ(event.changeType, kChangeDeleted);
    EXPECT_EQ(event.repositoryUuid, "REPO-1");
    EXPECT_EQ(event.uri, uriOf(c.path, "Rule")) << c.name;
    EXPECT_EQ(event.identity, identityOf("Rule", id, ("RU-" + std::to_string(id)).c_str()));
  }
}

// A delete handed the path and UUID its caller found the object by announces with them and reads
// neither the object's row nor its folders for them; a delete by id alone reads both. Either way
// the same deletion is announced.
TEST_P(StoreEventsTest, ADeleteHandedItsPathReadsItNoMore) {
  const struct {
    const char* name;
    bool handed;
  } cases[] = {{"by id alone", false}, {"handed its path", true}};
  int id = 20;
  for (const auto& c : cases) {
    seedRule(++id, "orders", 2);
    const std::string uuid = "RU-" + std::to_string(id);
    // The path is the one folder 2 really gives, so both cases can expect the same URI and
    // identity.
    const KnownObjectPath known{ZrbString("top/sub/orders"), ZrbString(uuid)};
    RecordingEventManager events;
    // Cleared after seeding, so that the reads counted below belong to the delete.
    forwarding_->clear();
    ASSERT_TRUE(deleteRule(id, c.handed ? &known : nullptr)) << c.name;
    EXPECT_EQ(rules(), 0) << c.name;
    if (c.handed) {
      EXPECT_EQ(readsOf("RULE"), 0) << c.name;
      EXPECT_EQ(readsOf("FOLDER"), 0) << c.name;
    } else {
      EXPECT_EQ(readsOf("RULE"), 1) << c.name;
      // Folder 2 is read, then its parent 1, whose own parent 0 ends the walk: two reads.
      EXPECT_EQ(readsOf("FOLDER"), 2) << c.name << ": one read a folder up the chain";
    }
    ASSERT_EQ(events.events().size(), 1u) << c.name;
    const Event event = events.events()[0];
    EXPECT_EQ(event.kind, Kind::kChangeByUri) << c.name;
    EXPECT_EQ(event.changeType, kChangeDeleted) << c.name;
    EXPECT_EQ(event.uri, uriOf("top/sub/orders", "Rule")) << c.name;
    EXPECT_EQ(event.identity, identityOf("Rule", id, uuid.c_str())) << c.name;
  }
}

TEST_P(StoreEventsTest, AFailedDeletionPostsNothing) {
  seedRule(5, "orders", 1);
  RecordingEventManager events;
  // Here the DELETE runs and the commit is refused, so the rollback brings rule 5 back for the
  // second attempt. failCall spends itself on one call; the second attempt then fails at the
  // statement.
  forwarding_->failCall("endTransaction(commit)");
  EXPECT_FALSE(deleteRule(5));
  forwarding_->failCall("paramExec");
  EXPECT_FALSE(deleteRule(5));
  EXPECT_EQ(rules(), 1);
  EXPECT_TRUE(events.events().empty());
}

// No recorder is declared here, which is the whole setup: the posts must be silent, the delete
// must still work, and the repository must not be asked for a UUID no event would carry.
TEST_P(StoreEventsTest, WithoutAManagerNothingIsPostedAndTheUuidIsNotRead) {
  seedRule(5, "orders", 1);
  postObjectChange(forwarding_.get(), kChangeCreated, kObjectTypeRule, 5, "RU-5");
  postObjectUpdate(forwarding_.get(), kObjectTypeRule, 5, "RU-5", "a", "b");
  EXPECT_TRUE(deleteRule(5));
  EXPECT_EQ(rules(), 0);
  EXPECT_EQ(forwarding_->calls("getRepositoryUUID"), 0);
}

ZR_STORE_TEST_ENGINES(StoreEventsTest);

}  // namespace
