/*
 * Writes DDL to a script file that takes its final place only when it is committed. Opening starts
 * the replacement and fetches the configured line prefix and suffix, expanded once there, so each
 * later statement is just put between ready text. Ending commits, either explicitly with an error
 * reported or through the destructor.
 */
#include "admin/ddl_callback.h"

#include <string>

#include "platform/base/zrb_config.h"

ZrbString expandDDLLineBreaks(const ZrbString& text) {
  std::string_view in = text.view();
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '^' && i + 1 < in.size() && in[i + 1] == 'p') {
      out += '\n';
      ++i;
    } else {
      out += in[i];
    }
  }
  return ZrbString(std::move(out));
}

// The commit's result is dropped here, so a caller that must know whether the script was written
// calls close itself.
DDLCB::~DDLCB() {
  if (script_.isOpen()) np_fio_replace_commit(script_);
}

bool DDLCB::open(const ZrbString& path, ZrbString& error) {
  int code = np_fio_replace_open(path.view(), script_);
  if (code != ZR_FIO_OK) {
    error = np_fio_errdesc(code);
    return false;
  }
  auto options = zrbGetConfigOptions("");
  if (!options) return true;
  ZrbString prefix;
  ZrbString suffix;
  options->getValue("BASE/REPOS_DDL_LINE_PREFIX", prefix);
  options->getValue("BASE/REPOS_DDL_LINE_SUFFIX", suffix);
  prefix_ = prefix.isEmpty() ? ZrbString() : expandDDLLineBreaks(prefix);
  suffix_ = suffix.isEmpty() ? ZrbString() : expandDDLLineBreaks(suffix);
  return true;
}

void DDLCB::writeDDL(const ZrbString& statement) {
  NpFioFile& file = script_.file();
  if (!prefix_.isEmpty()) np_fio_puts(file, prefix_.view());
  np_fio_puts(file, statement.view());
  if (!suffix_.isEmpty()) np_fio_puts(file, suffix_.view());
  np_fio_puts(file, "\n");
}

bool DDLCB::close(ZrbString& error) {
  int code = np_fio_replace_commit(script_);
  if (code != ZR_FIO_OK) {
    error = np_fio_errdesc(code);
    return false;
  }
  return true;
}
