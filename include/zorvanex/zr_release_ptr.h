#ifndef ZORVANEX_ZR_RELEASE_PTR_H_
#define ZORVANEX_ZR_RELEASE_PTR_H_

#include <memory>

#include "zorvanex/zr_export.h"

// Objects the library hands out are ended with their own release(), never with delete (their
// destructors are protected). ZrReleasePtr<T> owns one such object and calls release() when it
// goes: ZrReleasePtr<RepositoryAdmin> admin(createRepositoryAdmin(0, path));
struct ZrRelease {
  template <typename T>
  void operator()(T* object) const {
    if (object != nullptr) object->release();
  }
};

template <typename T>
using ZrReleasePtr = std::unique_ptr<T, ZrRelease>;

#endif  // ZORVANEX_ZR_RELEASE_PTR_H_
