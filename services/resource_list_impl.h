#ifndef ZORVANEX_SERVICES_RESOURCE_LIST_IMPL_H_
#define ZORVANEX_SERVICES_RESOURCE_LIST_IMPL_H_

// The lineage value objects: resources, resource lists and property lists. They hold no
// connection and run no SQL; the impact analysis fills them from rows and reads them back.

#include <cstddef>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zorvanex/zr_impact_analysis.h"

// The walk both lists share: entries in insertion order, a position (an entry or the end) and a
// started flag. A new walk is empty and not started.
template <typename Entry>
class EntryWalk {
 public:
  // First entry when not started, else the following one; stays at the end.
  bool next() {
    if (!started_) {
      started_ = true;
      position_ = 0;
    } else if (position_ != kEnd) {
      ++position_;
    }
    if (position_ >= entries_.size()) position_ = kEnd;
    return current() != nullptr;
  }
  Entry* current() const {
    return started_ && position_ < entries_.size() ? entries_[position_].get() : nullptr;
  }
  void reset() {
    started_ = false;
    position_ = 0;
  }
  // Appends a new entry in its initial state; false, nothing appended, when memory runs out. The
  // position stays where it is: a walk at the end stays at the end.
  bool append() {
    // Room is made first (growing geometrically), so the push below cannot throw.
    if (entries_.size() == entries_.capacity()) {
      try {
        entries_.reserve(entries_.empty() ? 8 : 2 * entries_.size());
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    std::unique_ptr<Entry> entry(new (std::nothrow) Entry());
    if (entry == nullptr) return false;
    entries_.push_back(std::move(entry));
    return true;
  }
  Entry* last() const { return entries_.empty() ? nullptr : entries_.back().get(); }
  // Moves the position from the first entry to the first one that matches, leaving it on the
  // entry after it (or at the end when none does); the started flag is unchanged.
  template <typename Match>
  bool seek(Match&& match) {
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (match(*entries_[i])) {
        position_ = i + 1 < entries_.size() ? i + 1 : kEnd;
        return true;
      }
    }
    position_ = kEnd;
    return false;
  }
  const std::vector<std::unique_ptr<Entry>>& entries() const { return entries_; }
  // Puts the position at the end; the started flag is unchanged.
  void toEnd() { position_ = kEnd; }

 private:
  static constexpr size_t kEnd = static_cast<size_t>(-1);
  std::vector<std::unique_ptr<Entry>> entries_;
  size_t position_ = 0;  // an entry's index, or kEnd
  bool started_ = false;
};

// One property: a name and a value.
struct ZrResourceProperty {
  ZrbString name = "";
  ZrbString value = "";
};

class ZrResourcePropertyListImpl final : public ZrResourcePropertyList {
 public:
  ZrResourcePropertyListImpl() = default;
  ~ZrResourcePropertyListImpl() override = default;
  ZrResourcePropertyListImpl(const ZrResourcePropertyListImpl&) = delete;
  ZrResourcePropertyListImpl& operator=(const ZrResourcePropertyListImpl&) = delete;

  bool next() override { return walk_.next(); }
  ZrbString getName() override;
  ZrbString getValue() override;
  void release() override { delete this; }
  bool addProperty() override { return walk_.append(); }
  void setProperty(const ZrbString& name, const ZrbString& value) override;

  const std::vector<std::unique_ptr<ZrResourceProperty>>& properties() const {
    return walk_.entries();
  }

 private:
  EntryWalk<ZrResourceProperty> walk_;
};

class ZrResourceImpl final : public ZrResource {
 public:
  ZrResourceImpl() = default;
  ~ZrResourceImpl() override = default;
  ZrResourceImpl(const ZrResourceImpl&) = delete;
  ZrResourceImpl& operator=(const ZrResourceImpl&) = delete;

  void release() override { delete this; }
  ZrbString getId() override { return id_; }
  ZrbString getName() override { return name_; }
  ZrbString getType() override { return type_; }
  ZrbString getIdentity() override { return identity_; }
  int32_t getIntValue() override { return intValue_; }
  ZrResourcePropertyList* getProperties() override { return &properties_; }
  ZrbDate getAnalysisDate() override { return analysisDate_; }
  ZrbString getLocation() override { return location_; }
  bool isResolved() override { return resolved_; }
  bool hasMacro() override { return macro_; }

  void setId(const ZrbString& id) { id_ = id; }
  void setId(ZrbString&& id) { id_ = std::move(id); }
  void setName(const ZrbString& name) { name_ = name; }
  void setName(ZrbString&& name) { name_ = std::move(name); }
  void setIdentity(const ZrbString& identity) { identity_ = identity; }
  void setIdentity(ZrbString&& identity) { identity_ = std::move(identity); }
  void setType(const ZrbString& type) { type_ = type; }
  void setType(ZrbString&& type) { type_ = std::move(type); }
  void setAnalysisDate(const ZrbDate& date) { analysisDate_ = date; }
  void setLocation(const ZrbString& location) { location_ = location; }
  void setResolved(bool resolved) { resolved_ = resolved; }
  void setMacro(bool macro) { macro_ = macro; }
  // The texts as they are held, without a copy.
  const ZrbString& identity() const { return identity_; }

  // Copies source into this resource (see ZrResourceList::setResource); false when a property
  // could not be appended (those before it stay).
  bool copyFrom(ZrResource& source);

 private:
  ZrbString type_ = "";
  ZrbString identity_ = "";
  ZrbString location_ = "";
  ZrbString name_ = "";
  ZrbString id_ = "";
  ZrbDate analysisDate_;  // null: value 0, never analysed
  int32_t intValue_ = 0;
  ZrResourcePropertyListImpl properties_;
  bool resolved_ = true;
  bool macro_ = false;
};

class ZrResourceListImpl final : public ZrResourceList {
 public:
  ZrResourceListImpl() = default;
  ~ZrResourceListImpl() = default;
  ZrResourceListImpl(const ZrResourceListImpl&) = delete;
  ZrResourceListImpl& operator=(const ZrResourceListImpl&) = delete;

  bool next() override { return walk_.next(); }
  ZrResource* getResource() override { return walk_.current(); }
  void release() override { delete this; }
  bool addResource() override { return walk_.append(); }
  void setResource(int32_t index, ZrResource* source) override;
  bool contains(ZrResource* resource) override;
  bool reset() override {
    walk_.reset();
    return true;
  }

  size_t size() const { return walk_.entries().size(); }
  // The resource at a position, counted from 0 in insertion order; the walk is not moved.
  ZrResourceImpl& at(size_t index) const { return *walk_.entries()[index]; }
  // Appends a resource in its initial state and gives it to be filled in place; null, the list
  // unchanged, when memory is exhausted.
  ZrResourceImpl* appendResource() { return walk_.append() ? walk_.last() : nullptr; }

 private:
  // Brings the identity index up to the last entry.
  void indexAll();

  EntryWalk<ZrResourceImpl> walk_;
  // How often each identity occurs among the entries [0, indexed_), so that contains() answers
  // "not there" without walking a long list. Entries are indexed when contains() asks; an entry
  // setResource() overwrites leaves the index first.
  std::unordered_map<std::string, size_t> identities_;
  size_t indexed_ = 0;
};

#endif  // ZORVANEX_SERVICES_RESOURCE_LIST_IMPL_H_
