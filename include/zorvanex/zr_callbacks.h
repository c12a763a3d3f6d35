#ifndef ZORVANEX_ZR_CALLBACKS_H_
#define ZORVANEX_ZR_CALLBACKS_H_

#include "zorvanex/zr_export.h"
#include "zorvanex/zrb_string.h"

// The host's progress sink. Long operations (create, delete, copy, upgrade) report progress
// lines through status() and stop when it answers false; detail lines (statements run, errors
// met, files deleted) go to trace(). The library never deletes a callback: the host keeps it
// alive for as long as the objects it was given to.
class RepositoryStatusCallback {
 public:
  // A progress line; true means "go on", false asks the running operation to stop.
  virtual bool status(const ZrbString& message) = 0;
  // A detail line.
  virtual void trace(const ZrbString& message) = 0;

 protected:
  ~RepositoryStatusCallback() = default;
};

// The administration object's own callback until the host installs one: always goes on and
// discards detail lines.
class DummyCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString&) override {}
};

// The callback of a data access that was given none; it answers as DummyCallback does.
class DefaultStatusCallback final : public RepositoryStatusCallback {
 public:
  bool status(const ZrbString&) override { return true; }
  void trace(const ZrbString&) override {}
};

// Receives DDL statements as text instead of having them run (creating a repository with a DDL
// script file).
class ReposDDLCallback {
 public:
  virtual void writeDDL(const ZrbString& statement) = 0;

 protected:
  ~ReposDDLCallback() = default;
};

#endif  // ZORVANEX_ZR_CALLBACKS_H_
