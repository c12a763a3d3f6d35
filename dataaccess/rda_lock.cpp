#include <atomic>

#include "dataaccess/rda_base_impl.h"
#include "platform/base/zrb_config.h"
#include "zorvanex/zrb_datavar.h"

namespace {

std::atomic<int> objectIdCounter{0};

}  // namespace

int RDA_BaseImpl::nextObjectId() { return objectIdCounter.fetch_add(1); }

void RDA_BaseImpl::decideLocking(const ZrbConfigOptions& options) {
  lockingEnabled_ = true;
  ZrbString text;
  bool off = !options.getValue("BASE/VALTORIN", text) || text.isEmpty();
  if (!off) {
    // Only a clear "no" switches locking off: a text that is not a boolean keeps it on.
    bool ok = false;
    bool on = ZrbDatavar(text).asBool(&ok);
    off = ok && !on;
  }
  if (off) {
    ZR_LOG(logger_, ZR_LOG_WARNING, "Thread locking is disabled");
    lockingEnabled_ = false;
  }
}

// The trace level is read once for the pair of calls: the release goes by what the acquire found.
// The place in the source is worked out only for the trace.
bool RDA_BaseImpl::acquireLockTraced(const char* kindWord, int holderId,
                                     std::source_location where) {
  const int previous = zrAtomGet(lockHolder_);
  if (previous != -1) {
    ZR_LOG(lockTraceLogger_, ZR_LOG_DETAIL,
           "lock requested by [%s%d] at [%s:%d] potential deadlock with [%s%d] at [%s:%d]",
           kindWord, holderId, zrLogBaseName(where.file_name()), static_cast<int>(where.line()),
           lockHolderName_.load(), previous, lockHolderFile_.load(), lockHolderLine_.load());
  }
  zrLockGet(*lock_);
  lockTraced_ = true;
  if (previous != -1) {
    ZR_LOG(lockTraceLogger_, ZR_LOG_DETAIL, "no deadlock, freed by [%s%d] at [%s:%d]",
           lockHolderName_.load(), previous, lockHolderFile_.load(), lockHolderLine_.load());
  }
  zrAtomSet(lockHolder_, previous, holderId);
  lockHolderName_ = kindWord;
  lockHolderFile_ = zrLogBaseName(where.file_name());
  lockHolderLine_ = static_cast<int>(where.line());
  return true;
}
