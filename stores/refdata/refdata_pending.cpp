// The operations of the reference data store that this library does not hold yet: the domain
// languages, attributes and values, the items and their tree, notes and publications. Each fails
// with RL1343 naming itself.

#include <string_view>

#include "stores/refdata/refdata_rdaimpl.h"

namespace {

// The store name goes with each failure below. It is typed by hand, so renaming the class does not
// change it; the view stays valid for the whole run because it points at a string literal.
constexpr std::string_view kStore = "RefDataRDAImpl";

}  // namespace

// The parameters are unnamed because none is read. The id pointer is not written either, so after
// a failure the caller's variable still holds whatever it held before.
bool RefDataRDAImpl::insertItem(const ZrbString&, const ZrbString&, const ZrbString&,
                                const ZrbString&, const ZrbString&, int, int*) {
  // The operation name is a plain literal with no link to the method; a rename must change both,
  // or the error names the wrong operation.
  return failNotAvailable(kStore, "insertItem");
}

bool RefDataRDAImpl::insertItemAttributeValue(const ZrbString&, int, int*) {
  return failNotAvailable(kStore, "insertItemAttributeValue");
}

bool RefDataRDAImpl::insertNote(int, const ZrbString&, int, const ZrbString&, const ZrbString&, int,
                                int, int*) {
  return failNotAvailable(kStore, "insertNote");
}

// The arguments have no part in the outcome: domain 5 and domain 0 fail alike, so this failure
// says nothing about whether the input was valid.
bool RefDataRDAImpl::insertDomainAssociation(int, const ZrbString&, int*) {
  return failNotAvailable(kStore, "insertDomainAssociation");
}

// No link id is produced here, so a caller has no domainLanguage to pass on to
// insertDomainLanguageVersion and must stop at this failure.
bool RefDataRDAImpl::insertDomainLanguage(int, int, int*) {
  return failNotAvailable(kStore, "insertDomainLanguage");
}

// There is no id pointer in this signature, so the bool is all the caller gets back.
bool RefDataRDAImpl::insertDomainLanguageVersion(int, int) {
  return failNotAvailable(kStore, "insertDomainLanguageVersion");
}

bool RefDataRDAImpl::insertDomainAttribute(int, int, int*) {
  return failNotAvailable(kStore, "insertDomainAttribute");
}

bool RefDataRDAImpl::insertDomainAttributeVersion(int, int, int, const ZrbString&) {
  return failNotAvailable(kStore, "insertDomainAttributeVersion");
}

bool RefDataRDAImpl::insertDomainAttributeValue(int, const ZrbString&, const ZrbString&, int,
                                                int*) {
  return failNotAvailable(kStore, "insertDomainAttributeValue");
}

bool RefDataRDAImpl::insertDomainAttributeValueVersion(int, int) {
  return failNotAvailable(kStore, "insertDomainAttributeValueVersion");
}

// The steps that build an item depend on each other: insertItemVersion takes an item id, and
// insertItemAttribute the id of an item version. As insertItem yields no id here, a caller that
// ignores its failure would go on with a meaningless one.
bool RefDataRDAImpl::insertItemVersion(int, int, int, const ZrbString&, int, int*) {
  return failNotAvailable(kStore, "insertItemVersion");
}

bool RefDataRDAImpl::insertItemAttribute(int, int, int*) {
  return failNotAvailable(kStore, "insertItemAttribute");
}

bool RefDataRDAImpl::insertItemAttributeVersion(int, int) {
  return failNotAvailable(kStore, "insertItemAttributeVersion");
}

bool RefDataRDAImpl::insertItemAttributeValueVersion(int, int, int) {
  return failNotAvailable(kStore, "insertItemAttributeValueVersion");
}

bool RefDataRDAImpl::insertPublication(const ZrbString&, const ZrbString&, int, int,
                                       const ZrbString&, const ZrbString&, int*) {
  return failNotAvailable(kStore, "insertPublication");
}

// A select returns a pointer and not a bool, so the call reports the failure and the null cursor
// tells the caller of it.
ReposDataAccessCursor* RefDataRDAImpl::getItems(int, const ZrbString&, const ZrbString&,
                                                const ZrbString&, const ZrbString&,
                                                const ZrbString&, int) {
  failNotAvailable(kStore, "getItems");
  // Null means that no cursor was opened, which is not the same as a cursor without rows; callers
  // must test for it before reading.
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeValues(int, const ZrbString&, int) {
  failNotAvailable(kStore, "getItemAttributeValues");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getNotes(int, int, const ZrbString&, int, const ZrbString&,
                                                const ZrbString&, int, int, const ZrbDate&) {
  failNotAvailable(kStore, "getNotes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAssociations(int, int, const ZrbString&) {
  failNotAvailable(kStore, "getDomainAssociations");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainLanguages(int, int, int) {
  failNotAvailable(kStore, "getDomainLanguages");
  return nullptr;
}

// The order is language, domain, domain version, while getDomainLanguages takes a row id, the
// domain and then the language; the unnamed ints hide the difference.
ReposDataAccessCursor* RefDataRDAImpl::getDomainVersionLanguages(int, int, int) {
  failNotAvailable(kStore, "getDomainVersionLanguages");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getUsedDomainLanguages(int, int) {
  failNotAvailable(kStore, "getUsedDomainLanguages");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainLanguageVersions(int, int) {
  failNotAvailable(kStore, "getDomainLanguageVersions");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributes(int, int, int) {
  failNotAvailable(kStore, "getDomainAttributes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainUserAttributes(int, int) {
  failNotAvailable(kStore, "getDomainUserAttributes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getUsedDomainAttributes(int, int) {
  failNotAvailable(kStore, "getUsedDomainAttributes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainUserAttributeLanguages(int, int) {
  failNotAvailable(kStore, "getDomainUserAttributeLanguages");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributeVersions(int, int, int, const ZrbString&) {
  failNotAvailable(kStore, "getDomainAttributeVersions");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributeValues(int, int, const ZrbString&,
                                                                const ZrbString&, int) {
  failNotAvailable(kStore, "getDomainAttributeValues");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainAttributeValueVersions(int, int) {
  failNotAvailable(kStore, "getDomainAttributeValueVersions");
  return nullptr;
}

// The item comes first and the domain version second, whereas in getItemChildren the domain
// version leads.
ReposDataAccessCursor* RefDataRDAImpl::getVersionItems(int, int) {
  failNotAvailable(kStore, "getVersionItems");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getDomainItemsWithAttributes(int, int) {
  failNotAvailable(kStore, "getDomainItemsWithAttributes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getVersionItemsWithAttributes(int, int) {
  failNotAvailable(kStore, "getVersionItemsWithAttributes");
  return nullptr;
}

// The date is taken by reference and not looked at, so an unset one makes no difference to the
// result.
ReposDataAccessCursor* RefDataRDAImpl::getItemVersions(int, int, int, const ZrbDate&, int,
                                                       const ZrbString&, int) {
  failNotAvailable(kStore, "getItemVersions");
  return nullptr;
}

// Code that walks the item tree through this must treat null as a failure and not as a leaf, or
// the walk would end silently at its first level.
ReposDataAccessCursor* RefDataRDAImpl::getItemChildren(int, int) {
  failNotAvailable(kStore, "getItemChildren");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributes(int, int, int) {
  failNotAvailable(kStore, "getItemAttributes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getItemVersionAttributes(int, int) {
  failNotAvailable(kStore, "getItemVersionAttributes");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeVersions(int, int) {
  failNotAvailable(kStore, "getItemAttributeVersions");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeValueDetails(int, int) {
  failNotAvailable(kStore, "getItemAttributeValueDetails");
  return nullptr;
}

// A virtual that is not pure needs a definition for the program to link, so the override has a
// body even though it can do nothing but fail.
ReposDataAccessCursor* RefDataRDAImpl::getItemAttributeValueVersions(int, int, int) {
  failNotAvailable(kStore, "getItemAttributeValueVersions");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getPublications(int, const ZrbString&, const ZrbString&, int,
                                                       int, const ZrbString&, const ZrbString&) {
  failNotAvailable(kStore, "getPublications");
  return nullptr;
}

ReposDataAccessCursor* RefDataRDAImpl::getPublicationNotes(int) {
  failNotAvailable(kStore, "getPublicationNotes");
  return nullptr;
}
