// The operations on PAFs, their party copies and their history versions whose bodies this store
// does not hold yet: each fails with RL1343 naming itself (after the null-data-access line when
// there is no data access).

#include "stores/ncoa/ncoa_rdaimpl.h"

namespace {

// Defines the PAF operations as bodies that do nothing but report themselves through
// failNotAvailable. Methods returning bool pass its result straight on, while methods returning a
// cursor drop it and return null. No body here reads its arguments, builds a statement or opens a
// transaction, so the operations share no state and may be called in any order. This constant is
// the store name each report carries beside the operation's own name.
constexpr std::string_view kStore = "NCOARDAImpl";

}  // namespace

// The parameters are unnamed because none is read, but their types and order must still match the
// class declaration for this to compile. The last one, the pointer for the new id, is left
// unwritten, so a caller must test the result before using the id.
bool NCOARDAImpl::insertPAFListOwner(const ZrbString&, const ZrbString&, const ZrbString&,
                                     const ZrbString&, const ZrbString&, const ZrbString&,
                                     const ZrbString&, const ZrbString&, const ZrbString&,
                                     const ZrbString&, const ZrbString&, const ZrbString&,
                                     const ZrbString&, const ZrbString&, const ZrbString&, int,
                                     const ZrbString&, const ZrbString&, const ZrbDate&,
                                     const ZrbDate&, int, int, int*) {
  // The operation name is a plain string that the compiler does not check against the method;
  // renaming the method means changing it here too.
  return failNotAvailable(kStore, "insertPAFListOwner");
}

bool NCOARDAImpl::insertPAFLicensee(const ZrbString&, const ZrbString&, const ZrbString&,
                                    const ZrbString&, int, const ZrbString&, const ZrbString&,
                                    const ZrbString&, const ZrbString&, const ZrbString&,
                                    const ZrbString&, const ZrbString&, const ZrbDate&,
                                    const ZrbDate&, int, int, int*) {
  return failNotAvailable(kStore, "insertPAFLicensee");
}

bool NCOARDAImpl::insertPAFBroker(const ZrbString&, const ZrbString&, const ZrbString&,
                                  const ZrbString&, const ZrbString&, const ZrbString&,
                                  const ZrbString&, const ZrbString&, const ZrbString&,
                                  const ZrbString&, const ZrbString&, const ZrbString&, int,
                                  const ZrbString&, const ZrbString&, const ZrbDate&,
                                  const ZrbDate&, int, int, int*) {
  return failNotAvailable(kStore, "insertPAFBroker");
}

bool NCOARDAImpl::insertPAF(const ZrbString&, const ZrbString&, const ZrbString&, int, int,
                            const ZrbDate&, int, const ZrbString&, const ZrbString&, int*) {
  return failNotAvailable(kStore, "insertPAF");
}

ReposDataAccessCursor* NCOARDAImpl::getPAFListOwners(int, int, int) {
  failNotAvailable(kStore, "getPAFListOwners");
  // The bool from failNotAvailable cannot serve as a cursor, so null is what tells the caller of
  // the failure.
  return nullptr;
}

ReposDataAccessCursor* NCOARDAImpl::getPAFLicensees(int, int, int) {
  failNotAvailable(kStore, "getPAFLicensees");
  return nullptr;
}

ReposDataAccessCursor* NCOARDAImpl::getPAFBrokers(int, int, int) {
  failNotAvailable(kStore, "getPAFBrokers");
  return nullptr;
}

// Null comes back instead of an empty cursor, whatever the search terms, so a caller has to test
// the pointer before stepping through rows.
ReposDataAccessCursor* NCOARDAImpl::findPAFs(const ZrbString&, const ZrbString&, const ZrbString&,
                                             const ZrbString&, bool, int) {
  failNotAvailable(kStore, "findPAFs");
  return nullptr;
}

ReposDataAccessCursor* NCOARDAImpl::getPAFHistory(int, bool) {
  failNotAvailable(kStore, "getPAFHistory");
  return nullptr;
}

ReposDataAccessCursor* NCOARDAImpl::getPAFsWithListOwner(int, int, const ZrbString&, int, bool) {
  failNotAvailable(kStore, "getPAFsWithListOwner");
  return nullptr;
}

// The source id is not looked up: an id that names no copy fails in the same way as one that does.
bool NCOARDAImpl::copyPAFListOwner(int, int*) {
  return failNotAvailable(kStore, "copyPAFListOwner");
}

bool NCOARDAImpl::deletePAFListOwner(int) { return failNotAvailable(kStore, "deletePAFListOwner"); }

bool NCOARDAImpl::copyPAFLicensee(int, int*) { return failNotAvailable(kStore, "copyPAFLicensee"); }

bool NCOARDAImpl::deletePAFLicensee(int) { return failNotAvailable(kStore, "deletePAFLicensee"); }

bool NCOARDAImpl::copyPAFBroker(int, int*) { return failNotAvailable(kStore, "copyPAFBroker"); }

bool NCOARDAImpl::deletePAFBroker(int) { return failNotAvailable(kStore, "deletePAFBroker"); }

bool NCOARDAImpl::copyPAF(int, int*) { return failNotAvailable(kStore, "copyPAF"); }

// The id is ignored, so neither the PAF nor its party copies are touched from here.
bool NCOARDAImpl::deletePAF(int) { return failNotAvailable(kStore, "deletePAF"); }
