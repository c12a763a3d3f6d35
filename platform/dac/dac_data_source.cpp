/*
 * Turns connection texts into named sources and sources into connections. Connecting parses the
 * text, reads its overrides, finds the driver and opens a first session at once, so a text that
 * cannot be opened fails there and not at the first use. The source is kept under a generated
 * name, which getConnection needs to hand out that first session and then open further ones from
 * the stored text.
 */
#include <map>
#include <new>

#include "platform/base/zrb_format.h"
#include "platform/dac/dac_core.h"

namespace {

class DacDataSourceImpl final : public DacDataSource {
 public:
  bool connect(std::string_view connectionText, ZrbString* name) override {
    std::string masked = dacMaskConnectionText(connectionText);
    ZR_LOG(dacLogger(), ZR_LOG_INFO, "Connecting with [%s]", masked);
    Source source;
    std::string error;
    if (!DacConnectionText::parse(connectionText, &source.text, &error) ||
        !DacOverrides::read(source.text, &source.overrides, &error)) {
      return fail(zrbFormat("%s: %s", masked, dacMaskDriverMessage(error, source.text)));
    }
    std::optional<std::string> type = source.text.get("ZRXTYPE");
    if (!type || type->empty()) {
      return fail(zrbFormat("%s: ZRXTYPE does not name a driver", masked));
    }
    source.driver = dacFindDriver(*type);
    if (source.driver == nullptr) {
      return fail(zrbFormat("%s: there is no driver for ZRXTYPE=%s", masked, *type));
    }
    source.pending = source.driver->open(source.text, &error);
    if (source.pending == nullptr) {
      return fail(zrbFormat("%s: %s", masked, dacMaskDriverMessage(error, source.text)));
    }
    // The counter moves only after the session has opened, so a failed connect uses up no name:
    // the first success is DAC1, the next DAC2, even with failures between them.
    std::string sourceName = zrbFormat("DAC%d", ++counter_);
    sources_.emplace(sourceName, std::move(source));
    if (name != nullptr) *name = ZrbString(sourceName);
    error_.clear();
    return true;
  }

  DacConnection* getConnection(std::string_view name) override {
    auto found = sources_.find(std::string(name));
    if (found == sources_.end()) {
      fail(zrbFormat("no connection was made under the name %s", std::string(name)));
      return nullptr;
    }
    Source& source = found->second;
    // The move leaves pending null, so the waiting session is handed out once; a second call for
    // the same name opens its own.
    std::unique_ptr<DacSessionBackend> backend = std::move(source.pending);
    if (backend == nullptr) {
      std::string error;
      backend = source.driver->open(source.text, &error);
      if (backend == nullptr) {
        fail(zrbFormat("%s: %s", source.text.masked(), dacMaskDriverMessage(error, source.text)));
        return nullptr;
      }
    }
    error_.clear();
    // The overrides are copied, not moved, because later connections of this source need them too.
    return dacNewConnection(std::make_shared<DacSession>(std::move(backend), source.overrides));
  }

  ZrbString getErrorMessage() const override { return ZrbString(error_); }
  void release() override { delete this; }

 private:
  struct Source {
    DacConnectionText text;
    DacOverrides overrides;
    // Shared ownership lets the source open sessions even after the driver is unregistered.
    std::shared_ptr<DacDriver> driver;
    std::unique_ptr<DacSessionBackend> pending;  // opened by connect, not handed out yet
  };

  // Always returns false, so connect can return the call itself.
  bool fail(std::string error) {
    ZR_LOG(dacLogger(), ZR_LOG_INFO, "%s", error);
    error_ = std::move(error);
    return false;
  }

  std::map<std::string, Source> sources_;
  int counter_ = 0;
  std::string error_;
};

}  // namespace

DacDataSource* dacNewDataSource() { return new (std::nothrow) DacDataSourceImpl(); }
