#ifndef ZORVANEX_ADMIN_REPOSITORY_ROWS_H_
#define ZORVANEX_ADMIN_REPOSITORY_ROWS_H_

// The Repository getters that hand out stores and services, each defined by one row (a getter
// declared in RepositoryImpl; the row ends with ';'):
//
//   ZR_STORE_ROW(getCommonDataAccess, CommonRDAImpl);       // repository_stores.cpp
//   ZR_STORE_ROW_READIED_BY(getNCOADataAccess, NCOARDAImpl, buildExportColumnMap);
//   ZR_SERVICE_ROW(getFolderManager, FolderManagerClass);   // repository_stores.cpp
//   ZR_BOUND_SERVICE_ROW(getFieldMappingAdmin, AdminClass); // repository_stores.cpp
//   ZR_DATA_SERVICE_ROW(getImpactAnalysis, AnalysisClass);  // repository_stores.cpp
//
// A store is made over the repository's data access (the store shares it and never releases
// it); a service is made over the repository itself (its constructor takes the repository as its
// RepositoryDoor*), and reaches the stores through that door; a data service is made over the
// repository and its data access, on which it also runs statements of its own. A bound service is
// made empty and then bound by its init(error, repository); one whose init fails is released and
// null is answered. Each call makes a new object, which the caller ends with its release() before
// the repository; null, with nothing else done, when it cannot be allocated.

#include <new>
#include <utility>

#include "admin/repository_impl.h"

// A new object of class Made over source; null when it cannot be allocated.
template <typename Made, typename Source>
Made* handOut(Source source) {
  return new (std::nothrow) Made(source);
}

// A new object of class Made, bound to the repository by its init; null when it cannot be
// allocated or bound (it is released then).
template <typename Made>
Made* handOutBound(RepositoryImpl* repository) {
  Made* made = new (std::nothrow) Made();
  if (made == nullptr) return nullptr;
  if (made->init(nullptr, repository)) return made;
  made->release();
  return nullptr;
}

// The definition of a getter of RepositoryImpl, its result type taken from its declaration.
#define ZR_REPOSITORY_GETTER(getter) \
  auto RepositoryImpl::getter()->decltype(std::declval<RepositoryImpl&>().getter())

#define ZR_STORE_ROW(getter, StoreClass)                                          \
  ZR_REPOSITORY_GETTER(getter) { return handOut<StoreClass>(dataAccess_.get()); } \
  static_assert(true)

// A store that one of its own operations makes ready right after it is made; the store is handed
// out whatever that operation answers (it logs its own failure).
#define ZR_STORE_ROW_READIED_BY(getter, StoreClass, ready)      \
  ZR_REPOSITORY_GETTER(getter) {                                \
    StoreClass* store = handOut<StoreClass>(dataAccess_.get()); \
    if (store != nullptr) store->ready();                       \
    return store;                                               \
  }                                                             \
  static_assert(true)

#define ZR_SERVICE_ROW(getter, ServiceClass)                           \
  ZR_REPOSITORY_GETTER(getter) { return handOut<ServiceClass>(this); } \
  static_assert(true)

#define ZR_DATA_SERVICE_ROW(getter, ServiceClass)                    \
  ZR_REPOSITORY_GETTER(getter) {                                     \
    return new (std::nothrow) ServiceClass(this, dataAccess_.get()); \
  }                                                                  \
  static_assert(true)

#define ZR_BOUND_SERVICE_ROW(getter, ServiceClass)                          \
  ZR_REPOSITORY_GETTER(getter) { return handOutBound<ServiceClass>(this); } \
  static_assert(true)

#endif  // ZORVANEX_ADMIN_REPOSITORY_ROWS_H_
