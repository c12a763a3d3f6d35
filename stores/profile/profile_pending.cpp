// The operations of the profile store whose bodies are still to come: each answers its failure
// value and logs RL1343 naming itself. An area that is built takes its operations out of here
// into a file of its own.

#include "stores/profile/profile_rdaimpl.h"

bool ProfileRDAImpl::deleteProfileJobDetails(int) {
  return notBuilt<bool>("deleteProfileJobDetails");
}

bool ProfileRDAImpl::deleteProfileJob(int) { return notBuilt<bool>("deleteProfileJob"); }

bool ProfileRDAImpl::updateProfileJob(int, const ZrbString&, const ZrbString&, double,
                                      const ZrbString&, int) {
  return notBuilt<bool>("updateProfileJob");
}

bool ProfileRDAImpl::deleteReport(int, int, int, bool) { return notBuilt<bool>("deleteReport"); }
