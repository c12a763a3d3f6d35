#ifndef ZORVANEX_PLATFORM_SYNC_ZR_SHARED_TEXT_H_
#define ZORVANEX_PLATFORM_SYNC_ZR_SHARED_TEXT_H_

#include <mutex>
#include <utility>

#include "zorvanex/zrb_string.h"

// A text that several threads write and read at once, such as the last error of an object whose
// operations may run on several threads: each write replaces the whole text and each read gets a
// whole copy of one of the texts written, never a torn one. Taken only on the failure path and by
// readers of the text, so its mutex is rarely contended.
class ZrSharedText {
 public:
  ZrSharedText() = default;
  ZrSharedText(const ZrSharedText&) = delete;
  ZrSharedText& operator=(const ZrSharedText&) = delete;

  // Replaces the text; the text it held is freed after the mutex is given back.
  ZrSharedText& operator=(ZrbString text) {
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      std::swap(text_, text);
    }
    return *this;
  }
  // A copy of the text as last written.
  ZrbString get() const {
    const std::lock_guard<std::mutex> hold(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  ZrbString text_;
};

#endif  // ZORVANEX_PLATFORM_SYNC_ZR_SHARED_TEXT_H_
