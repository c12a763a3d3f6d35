#ifndef ZORVANEX_ADMIN_DDL_CALLBACK_H_
#define ZORVANEX_ADMIN_DDL_CALLBACK_H_

#include "platform/fio/np_fio.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zrb_string.h"

// "^p" in a configured DDL line prefix or suffix stands for a line feed; every other character,
// "^P" and a trailing "^" included, stays as it is.
ZrbString expandDDLLineBreaks(const ZrbString& text);

// Writes DDL statements to a script file, one per line, each between the line prefix and suffix
// configured as BASE/REPOS_DDL_LINE_PREFIX and BASE/REPOS_DDL_LINE_SUFFIX.
class DDLCB final : public ReposDDLCallback {
 public:
  DDLCB() = default;
  ~DDLCB();
  DDLCB(const DDLCB&) = delete;
  DDLCB& operator=(const DDLCB&) = delete;

  // Starts the script file (np_fio_replace_open: an older file at path is replaced only when the
  // script is ended) and reads the prefix and suffix; false with the file error's description
  // when the file cannot be made. Without configuration options the statements are written bare.
  bool open(const ZrbString& path, ZrbString& error);
  // prefix + statement + suffix + "\n".
  void writeDDL(const ZrbString& statement) override;
  // Ends the script and puts it in place (the destructor does the same for a script still open).
  // writeDDL has no way to report a failed write, so the first one is kept and reported here:
  // false with its description when any write, the close or the replacement failed; an older
  // file at the path then stays as it was.
  bool close(ZrbString& error);

  const ZrbString& prefix() const { return prefix_; }
  const ZrbString& suffix() const { return suffix_; }

 private:
  NpFioReplacement script_;
  ZrbString prefix_;
  ZrbString suffix_;
};

#endif  // ZORVANEX_ADMIN_DDL_CALLBACK_H_
