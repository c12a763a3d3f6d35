#ifndef ZORVANEX_STORES_KIT_STORE_IMPL_H_
#define ZORVANEX_STORES_KIT_STORE_IMPL_H_

// The frame of every store class: BaseRDAImpl first, the store's interface second, and the
// interface's opening operations (transactions, error text, DDL callback, release) served by the
// base. A store class derives from StoreImpl<ItsInterface> and declares only its operations:
//
//   class ProbeRDAImpl : public StoreImpl<ProbeRepositoryDataAccess> {
//    public:
//     using StoreImpl::StoreImpl;
//     bool deleteProbe(int id) override;
//   };

#include <type_traits>

#include "stores/kit/base_rda_impl.h"
#include "zorvanex/zr_store.h"

template <typename Interface>
class StoreImpl : public BaseRDAImpl, public Interface {
  static_assert(std::is_base_of_v<RepositoryStore, Interface>,
                "a store interface derives from RepositoryStore");

 public:
  // dataAccess is the repository's and is not owned; null makes a store that refuses every
  // operation.
  explicit StoreImpl(ReposDataAccess* dataAccess) : BaseRDAImpl(dataAccess) {}
  // Frees nothing: neither the data access nor the logger.
  ~StoreImpl() override = default;

  bool beginTransaction(bool immediate, bool* busy) override {
    return BaseRDAImpl::beginTransaction(immediate, busy);
  }
  bool endTransaction(bool commit) override { return BaseRDAImpl::endTransaction(commit); }
  ZrbString getErrorMessage() override { return BaseRDAImpl::getErrorMessage(); }
  void setDDLCallback(ReposDDLCallback* callback) override {
    BaseRDAImpl::setDDLCallback(callback);
  }
  void release() override { BaseRDAImpl::release(); }
};

#endif  // ZORVANEX_STORES_KIT_STORE_IMPL_H_
