// The stores a repository hands out: each call makes a new store over the repository's own data
// access, which the store shares and never releases; the caller ends it with its release() before
// the repository.

#include <new>

#include "admin/repository_impl.h"
#include "stores/core/meta_rdaimpl.h"

MetadataRepositoryDataAccess* RepositoryImpl::getMetadataDataAccess() {
  return new (std::nothrow) MetadataRDAImpl(dataAccess_.get());
}
