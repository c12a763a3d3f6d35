// The lineage value objects: a resource's initial state, the walk of resource and property lists,
// copying into the last entry and the lookup by identity.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/resource_list_impl.h"
#include "zorvanex/zr_release_ptr.h"

namespace {

// A resource with the given texts and flags, owning nothing outside itself.
ZrResourceImpl* resource(const std::string& identity, const std::string& name = "n",
                         const std::string& type = "File") {
  auto* made = new ZrResourceImpl();
  made->setIdentity(identity);
  made->setName(name);
  made->setType(type);
  return made;
}

// Adds a copy of source to list; source is released.
void add(ZrResourceList& list, ZrResource* source) {
  ASSERT_TRUE(list.addResource());
  list.setResource(0, source);
  source->release();
}

// The identities from the current position on, walking with next().
std::vector<std::string> walkOn(ZrResourceList& list) {
  std::vector<std::string> out;
  while (list.next()) out.push_back(list.getResource()->getIdentity().str());
  return out;
}

using Strings = std::vector<std::string>;

TEST(ZrResourceTest, AFreshResourceHasItsInitialState) {
  const ZrReleasePtr<ZrResourceImpl> fresh(new ZrResourceImpl());
  for (const ZrbString& text : {fresh->getId(), fresh->getName(), fresh->getType(),
                                fresh->getIdentity(), fresh->getLocation()}) {
    EXPECT_TRUE(text.isEmpty());
  }
  EXPECT_EQ(0.0, fresh->getAnalysisDate().asDouble());
  EXPECT_EQ(0, fresh->getIntValue());
  EXPECT_TRUE(fresh->isResolved());
  EXPECT_FALSE(fresh->hasMacro());
  ASSERT_NE(nullptr, fresh->getProperties());
  EXPECT_FALSE(fresh->getProperties()->next());
}

TEST(ZrResourceListTest, WalksEntriesInOrderAndStartsAgainAfterReset) {
  const ZrReleasePtr<ZrResourceListImpl> list(new ZrResourceListImpl());
  EXPECT_EQ(nullptr, list->getResource());
  EXPECT_FALSE(list->next());
  EXPECT_EQ(nullptr, list->getResource());

  const ZrReleasePtr<ZrResourceListImpl> three(new ZrResourceListImpl());
  for (const char* identity : {"a", "b", "c"}) add(*three, resource(identity));
  EXPECT_EQ(nullptr, three->getResource()) << "nothing is current before the first next()";
  EXPECT_EQ((Strings{"a", "b", "c"}), walkOn(*three));
  EXPECT_FALSE(three->next()) << "past the end it stays at the end";
  EXPECT_EQ(nullptr, three->getResource());
  // Appending leaves the position where it is: the walk is at its end, so it sees nothing.
  add(*three, resource("d"));
  EXPECT_TRUE(three->reset());
  EXPECT_EQ((Strings{"a", "b", "c", "d"}), walkOn(*three));
}

TEST(ZrResourceListTest, SetResourceCopiesIntoTheLastEntryOnly) {
  const ZrReleasePtr<ZrResourceListImpl> list(new ZrResourceListImpl());
  const ZrReleasePtr<ZrResourceImpl> source(resource("FILE|/x", "x", "File"));
  source->setId("17");
  source->setLocation("/mnt/x");
  source->setResolved(false);
  source->setMacro(true);
  source->setAnalysisDate(ZrbDate(45000.5));
  ASSERT_TRUE(source->getProperties()->addProperty());
  source->getProperties()->setProperty("owner", "ops");

  list->setResource(0, source.get());  // an empty list: nothing happens
  EXPECT_FALSE(list->next());

  add(*list, resource("first"));
  ASSERT_TRUE(list->addResource());
  list->setResource(7, source.get());  // the index is not looked at
  list->setResource(0, source.get());  // properties are appended, not replaced
  ASSERT_TRUE(list->reset());
  ASSERT_TRUE(list->next());
  EXPECT_EQ("first", list->getResource()->getIdentity().str());
  ASSERT_TRUE(list->next());
  ZrResource& copy = *list->getResource();
  EXPECT_EQ("17", copy.getId().str());
  EXPECT_EQ("x", copy.getName().str());
  EXPECT_EQ("File", copy.getType().str());
  EXPECT_EQ("FILE|/x", copy.getIdentity().str());
  EXPECT_EQ("/mnt/x", copy.getLocation().str());
  EXPECT_FALSE(copy.isResolved());
  EXPECT_TRUE(copy.hasMacro());
  EXPECT_EQ(45000.5, copy.getAnalysisDate().asDouble());
  Strings properties;
  ZrResourcePropertyList& list2 = *copy.getProperties();
  while (list2.next()) properties.push_back(list2.getName().str() + "=" + list2.getValue().str());
  EXPECT_EQ((Strings{"owner=ops", "owner=ops"}), properties);
  // The copy is the list's own: the source's property walk was not moved.
  EXPECT_TRUE(source->getProperties()->next());
}

TEST(ZrResourceListTest, ContainsComparesIdentitiesAloneAndMovesThePosition) {
  const ZrReleasePtr<ZrResourceListImpl> list(new ZrResourceListImpl());
  const ZrReleasePtr<ZrResourceImpl> probe(resource("b", "other name", "Table"));
  EXPECT_FALSE(list->contains(probe.get()));
  for (const char* identity : {"a", "b", "c"}) add(*list, resource(identity));

  const struct {
    const char* identity;
    bool found;
    const char* current;  // the entry current afterwards; "" for none (the end)
    Strings after;        // what next() walks from there
  } cases[] = {
      {"a", true, "b", {"c"}}, {"b", true, "c", {}},
      {"c", true, "", {}},     {"B", false, "", {}},  // compared byte for byte
      {"", false, "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identity);
    ASSERT_TRUE(list->reset());
    ASSERT_TRUE(list->next());  // started: contains keeps the started flag
    const ZrReleasePtr<ZrResourceImpl> wanted(resource(c.identity, "any", "Rule"));
    EXPECT_EQ(c.found, list->contains(wanted.get()));
    ZrResource* current = list->getResource();
    EXPECT_EQ(c.current, current == nullptr ? std::string() : current->getIdentity().str());
    EXPECT_EQ(c.after, walkOn(*list));
  }
  // On a list not started yet the position does not count: the first next() starts at the top.
  ASSERT_TRUE(list->reset());
  EXPECT_TRUE(list->contains(probe.get()));
  EXPECT_EQ((Strings{"a", "b", "c"}), walkOn(*list));
  EXPECT_FALSE(list->contains(nullptr));
}

TEST(ZrResourcePropertyListTest, GivesEmptyTextsWhenNoPropertyIsCurrent) {
  const ZrReleasePtr<ZrResourcePropertyListImpl> list(new ZrResourcePropertyListImpl());
  list->setProperty("ignored", "on an empty list");
  ASSERT_TRUE(list->addProperty());
  list->setProperty("k", "v");
  EXPECT_TRUE(list->getName().isEmpty()) << "not started yet";
  ASSERT_TRUE(list->next());
  EXPECT_EQ("k", list->getName().str());
  EXPECT_EQ("v", list->getValue().str());
  EXPECT_FALSE(list->next());
  EXPECT_FALSE(list->getName().isNull());
  EXPECT_TRUE(list->getName().isEmpty());
  EXPECT_TRUE(list->getValue().isEmpty());

  // A walk that reached the end stays there: what is appended later is not reached.
  const ZrReleasePtr<ZrResourcePropertyListImpl> walked(new ZrResourcePropertyListImpl());
  EXPECT_FALSE(walked->next());
  ASSERT_TRUE(walked->addProperty());
  EXPECT_FALSE(walked->next());
}

}  // namespace
