/*
 * Lists a folder in open, parses its .xml files into one vector on the first load, and then hands
 * out copies of the sets by index. The vector becomes visible only when every file was accepted.
 */
#include "admin/repos_table_set_reader.h"

#include <new>

#include "admin/repos_table_set_file.h"
#include "platform/base/zrb_directory.h"
#include "platform/messages/zrb_messages.h"

// Defined here, where ZrbDirectoryListing is a complete type, as the unique_ptr member needs for
// its deletion.
ReposTableSetReader::ReposTableSetReader() = default;
ReposTableSetReader::~ReposTableSetReader() = default;

bool ReposTableSetReader::open(const ZrbString& path) {
  path_ = path;
  listing_ = zrbDirectoryOpen(path.view(), error_);
  opened_ = listing_ != nullptr;
  return opened_;
}

bool ReposTableSetReader::load(int* count) {
  if (opened_ && state_ == LoadState::kNotLoaded) {
    // Read aside and kept only whole: a caller never sees part of the sets, and a failure is
    // final because the listing has been used up.
    state_ = LoadState::kLoaded;
    try {
      std::vector<ReposTableSet> sets;
      while (listing_->next()) {
        if (!listing_->getName().endsWith(".xml")) continue;
        // All files share one vector, which lets a later file extend a set from an earlier one.
        if (!parseTableSetFile(listing_->getPath().view(), sets, error_)) {
          state_ = LoadState::kFailed;
          break;
        }
      }
      if (state_ == LoadState::kLoaded) sets_ = std::move(sets);
    } catch (const std::bad_alloc&) {
      error_ = zrb_get_message(__FILE__, __LINE__, kCatalogRepositoryLibrary, 530);
      state_ = LoadState::kFailed;
    }
  }
  // After a failure sets_ is still empty, so the count is 0.
  if (count != nullptr) *count = static_cast<int>(sets_.size());
  return state_ != LoadState::kFailed;
}

bool ReposTableSetReader::getTableSet(int index, ReposTableSet* set) const {
  if (index < 0 || static_cast<size_t>(index) >= sets_.size()) return false;
  if (set != nullptr) *set = sets_[index];
  return true;
}

void freeTableSetReader(ReposTableSetReader* reader) { delete reader; }
