// Operations of the metadata store whose bodies come with the folders, objects, locks and event
// log of the store. Until then each fails with RL1343 naming itself.

#include "stores/core/meta_rdaimpl.h"

// Ends the folder, object, lock and event calls of the metadata store in notAvailable, which gets
// the operation's name as a literal. Operations with an error parameter also pass its address,
// while the others pass the name alone. Bool operations return the helper's result, and those that
// return a cursor discard it and return null. Inputs and numeric outputs are unnamed, so nothing
// here reads or sets them.
bool MetadataRDAImpl::insertFolder(int, const ZrbString&, int*) {
  return notAvailable("insertFolder");
}

bool MetadataRDAImpl::lockObject(int, const ZrbString&, const ZrbString&, const ZrbString&) {
  return notAvailable("lockObject");
}

bool MetadataRDAImpl::insertRepositoryEvent(const ZrbString&, int, const ZrbString&,
                                            const ZrbString&, int*, ZrbString& error) {
  // Only the error text is handed on; the int output keeps whatever the caller had in it.
  return notAvailable("insertRepositoryEvent", &error);
}

ReposDataAccessCursor* MetadataRDAImpl::getFolderObjects(int) {
  notAvailable("getFolderObjects");
  // A caller must test for null before calling next(), as null is the failure and not an empty
  // folder.
  return nullptr;
}

ReposDataAccessCursor* MetadataRDAImpl::getObjectsOfType(int, const ZrbString&) {
  notAvailable("getObjectsOfType");
  return nullptr;
}

ReposDataAccessCursor* MetadataRDAImpl::getFolders(int) {
  notAvailable("getFolders");
  return nullptr;
}

ReposDataAccessCursor* MetadataRDAImpl::findFolders(int, const ZrbString&) {
  notAvailable("findFolders");
  return nullptr;
}

ReposDataAccessCursor* MetadataRDAImpl::getUnfiledObjects() {
  notAvailable("getUnfiledObjects");
  return nullptr;
}

ReposDataAccessCursor* MetadataRDAImpl::getObject(int, const ZrbString&, ZrbString& error) {
  // A reference cannot be null, so the address given here is always one the helper can write
  // through.
  notAvailable("getObject", &error);
  return nullptr;
}

ReposDataAccessCursor* MetadataRDAImpl::getRepositoryEvents(int, double, const ZrbString&,
                                                            ZrbString& error) {
  notAvailable("getRepositoryEvents", &error);
  return nullptr;
}

bool MetadataRDAImpl::getFolderIdByPath(const ZrbString&, int*, ZrbString& error) {
  return notAvailable("getFolderIdByPath", &error);
}

bool MetadataRDAImpl::getFolderParent(int, int*) { return notAvailable("getFolderParent"); }

bool MetadataRDAImpl::getObjectFolder(const ZrbString&, int, int*) {
  return notAvailable("getObjectFolder");
}

bool MetadataRDAImpl::getSharedDataFolder(int*) { return notAvailable("getSharedDataFolder"); }

bool MetadataRDAImpl::getObjectLock(int, const ZrbString&, ZrbString&, ZrbString&, ZrbDatavar&) {
  // Both texts and the ZrbDatavar keep the caller's values, so they mean something only after a
  // true result.
  return notAvailable("getObjectLock");
}

bool MetadataRDAImpl::deleteFolder(int, ZrbString& error) {
  return notAvailable("deleteFolder", &error);
}

bool MetadataRDAImpl::renameFolder(int, const ZrbString&) { return notAvailable("renameFolder"); }

bool MetadataRDAImpl::moveFolder(int, int) { return notAvailable("moveFolder"); }

bool MetadataRDAImpl::moveObject(int, const ZrbString&, int, ZrbString& error) {
  return notAvailable("moveObject", &error);
}

bool MetadataRDAImpl::isObjectLocked(int, const ZrbString&) {
  // False is also the failure result here, so by itself it does not show that the object is free.
  return notAvailable("isObjectLocked");
}

bool MetadataRDAImpl::unlockObject(int, const ZrbString&) { return notAvailable("unlockObject"); }

bool MetadataRDAImpl::normalizeFolderNames(RepositoryStatusCallback*, ZrbString& error) {
  // The status callback is unnamed and gets no call from here; the outcome reaches the caller
  // through the result and error.
  return notAvailable("normalizeFolderNames", &error);
}

bool MetadataRDAImpl::removeRepositoryEvents(int, double, ZrbString& error) {
  return notAvailable("removeRepositoryEvents", &error);
}
