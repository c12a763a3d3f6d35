/*
 * Reads and fills resources and property lists held in insertion order. Writing takes two steps:
 * an append adds an entry in its initial state, then the set call fills the last entry, wherever
 * the walk stands. The resource list also counts identities on demand, so a lookup can rule out an
 * absent one without a scan.
 */
#include "services/resource_list_impl.h"

ZrbString ZrResourcePropertyListImpl::getName() {
  const ZrResourceProperty* property = walk_.current();
  return property != nullptr ? property->name : ZrbString("");
}

ZrbString ZrResourcePropertyListImpl::getValue() {
  const ZrResourceProperty* property = walk_.current();
  return property != nullptr ? property->value : ZrbString("");
}

void ZrResourcePropertyListImpl::setProperty(const ZrbString& name, const ZrbString& value) {
  ZrResourceProperty* property = walk_.last();
  if (property == nullptr) return;
  property->name = name;
  property->value = value;
}

// Fields are overwritten but properties are appended: copying a source with two into a resource
// holding one leaves three.
bool ZrResourceImpl::copyFrom(ZrResource& source) {
  id_ = source.getId();
  analysisDate_ = source.getAnalysisDate();
  name_ = source.getName();
  identity_ = source.getIdentity();
  type_ = source.getType();
  location_ = source.getLocation();
  resolved_ = source.isResolved();
  macro_ = source.hasMacro();
  // Walked through a position of its own, so the source's list keeps its position.
  ZrResourcePropertyList* from = source.getProperties();
  if (from == nullptr) return true;
  if (auto* own = dynamic_cast<ZrResourcePropertyListImpl*>(from); own != nullptr) {
    // Counted first: a resource copied onto itself appends to the list it reads.
    const size_t count = own->properties().size();
    for (size_t i = 0; i < count; ++i) {
      if (!properties_.addProperty()) return false;
      const ZrResourceProperty& property = *own->properties()[i];
      properties_.setProperty(property.name, property.value);
    }
    return true;
  }
  // A host's own list is walked on with its own next().
  while (from->next()) {
    if (!properties_.addProperty()) return false;
    properties_.setProperty(from->getName(), from->getValue());
  }
  return true;
}

void ZrResourceListImpl::setResource(int32_t /*index: not looked at*/, ZrResource* source) {
  ZrResourceImpl* last = walk_.last();
  if (last == nullptr || source == nullptr) return;
  // Only a counted last entry has to leave the index. With 3 of 3 counted, indexed_ drops to 2,
  // and the next contains() counts the new identity.
  if (indexed_ == size()) {
    const auto counted = identities_.find(last->identity().str());
    // A count of zero must be erased, as contains() tests for the key alone.
    if (counted != identities_.end() && --counted->second == 0) identities_.erase(counted);
    --indexed_;
  }
  last->copyFrom(*source);
}

void ZrResourceListImpl::indexAll() {
  for (; indexed_ < size(); ++indexed_) ++identities_[at(indexed_).identity().str()];
}

bool ZrResourceListImpl::contains(ZrResource* resource) {
  if (resource == nullptr) return false;
  const ZrbString identity = resource->getIdentity();
  indexAll();
  if (!identities_.contains(identity.str())) {
    walk_.toEnd();
    return false;
  }
  // A match at index 1 of 4 leaves the position at 2, one past the match.
  return walk_.seek([&](const ZrResourceImpl& entry) {
    return entry.identity().compare(identity.view(), true) == 0;
  });
}
