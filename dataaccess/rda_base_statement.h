#ifndef ZORVANEX_DATAACCESS_RDA_BASE_STATEMENT_H_
#define ZORVANEX_DATAACCESS_RDA_BASE_STATEMENT_H_

#include <string>

#include "dataaccess/repos_data_access.h"

class RDA_BaseImpl;

// A prepared statement of a back end. Its public operations take the lock of the data access that
// prepared it (holder "STMT") around their _INT twins.
class RDA_BaseStatementImpl : public ReposDataAccessStatement {
 public:
  RDA_BaseStatementImpl(const RDA_BaseStatementImpl&) = delete;
  RDA_BaseStatementImpl& operator=(const RDA_BaseStatementImpl&) = delete;

  void setParameterInfo(int index, int type, int length) final;
  bool setParameter(int index, const ZrbDatavar* value) final;
  bool execute() final;
  ReposDataAccessCursor* select() final;
  ZrbString getErrorMessage() final;
  void release() final;

  int getStatementId() const { return statementId_; }

 protected:
  RDA_BaseStatementImpl(RDA_BaseImpl& owner, ZrbString sql);
  ~RDA_BaseStatementImpl() override = default;

  virtual void setParameterInfo_INT(int index, int type, int length) = 0;
  virtual bool setParameter_INT(int index, const ZrbDatavar* value) = 0;
  virtual bool execute_INT() = 0;
  virtual ReposDataAccessCursor* select_INT() = 0;
  ZrbString getErrorMessage_INT();
  // Frees the library statement unless a cursor took it over.
  virtual void release_INT() = 0;
  // "RDA_SqliteStatement" or "RDA_DACStatement", for trace lines.
  virtual const char* traceClassName() const = 0;

  // Logs the creation line (level 2); each back end calls it once it is constructed.
  void traceCreation();
  // One level-1 line naming the operation, when the logger is that detailed.
  void traceOperation(const char* operation);

  RDA_BaseImpl& owner_;
  ZrbString sql_;
  bool handedToCursor_ = false;

 private:
  std::string tag() const;

  int statementId_;
};

#endif  // ZORVANEX_DATAACCESS_RDA_BASE_STATEMENT_H_
