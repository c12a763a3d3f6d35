#ifndef ZORVANEX_SERVICES_MONITOR_OBJECT_DOCUMENTS_H_
#define ZORVANEX_SERVICES_MONITOR_OBJECT_DOCUMENTS_H_

// Sources (EXSRC), dimensions (DIMENS) and thresholds (THRHLD) as documents. Each travels as one
// object of its type ("Source", "Dimension", "Threshold") named by its UUID, whose properties are
// the row's columns. The three types share one body for each of export, import and update, run
// from a row of what differs (table, columns, store operations, texts).
//
// An import reuses a stored row (by UUID; a dimension or threshold also by name, a source by name
// only when the document has no UUID) and then writes nothing; otherwise it inserts the row, with
// the current user and dates, and records the id on the object (TARGETID). An update rewrites the
// row's name (by the naming rule of updates), description, folder and bands; the stored UUID is
// never changed. Every failure is false with its text in the error and the action log.
//
// Threads: a type manager serves the calls of its import/export manager, one at a time.

#include "services/metadata_handler.h"
#include "services/object_managers.h"

class MonitorRDAImpl;

enum class MonitorObjectType { kSource, kDimension, kThreshold };

class MonitorObjectManagerImpl : public TypeManagerImpl {
 public:
  MonitorObjectManagerImpl(ImportExportOwner* owner, const TypeManagerRow& row,
                           MonitorObjectType type);

  // Finds or creates the row the object stands for; TARGETID on the object. A reused source's
  // object takes the stored UUID as its name. newName (not empty) replaces the document's name
  // of a new row. False, nothing written, when the repository gives no monitor store, a new
  // dimension or threshold has no name (RL1920) or the insert fails.
  bool importObject(RepositoryMetadataObject* root, int folderId, const ZrbString& newName,
                    ZrbString& error) override;
  // Rewrites row id from the object. An id below 1 changes nothing (true). False when the
  // repository gives no monitor store or the row cannot be written.
  bool updateObject(RepositoryMetadataObject* root, int id, const ZrbString& uuid, int folderId,
                    const ZrbString& name, ZrbString& error) override;

 private:
  MonitorObjectType type_;
};

class SourceManagerImpl final : public MonitorObjectManagerImpl {
 public:
  explicit SourceManagerImpl(ImportExportOwner* owner);
};

class DimensionManagerImpl final : public MonitorObjectManagerImpl {
 public:
  explicit DimensionManagerImpl(ImportExportOwner* owner);
  // The id of the dimension holding uuid (when not empty), else of the one named name (when not
  // empty; uuid then becomes its stored UUID); -1 when none, kLookupFailed when a read failed.
  static int findDimensionId(MonitorRDAImpl* store, const ZrbString& name, ZrbString& uuid);
};

class ThresholdManagerImpl final : public MonitorObjectManagerImpl {
 public:
  static constexpr int kMaxBands = 7;

  explicit ThresholdManagerImpl(ImportExportOwner* owner);
  // As findDimensionId, on thresholds.
  static int findThresholdId(MonitorRDAImpl* store, const ZrbString& name, ZrbString& uuid);
  // The leading bands of the object (NAME_i, START_i, END_i, COLOR_i for i from 0): the first
  // band whose four properties are all empty ends them. An empty start, end or colour reads as
  // 0. The number of bands read (0 to 7); the arrays hold kMaxBands entries each.
  static int readRanges(RepositoryMetadataObject* object, ZrbString names[kMaxBands],
                        double starts[kMaxBands], double ends[kMaxBands], int colours[kMaxBands]);
};

// The import handler the monitor-object imports end with: these objects have no contents, so it
// writes nothing. It reads no target records.
class MonitorObjectImporter final : public RepositoryMetadataImporter {
 public:
  MonitorObjectImporter(ImportExportOwner* owner, RepositoryMetadataObject* source);
  // True when the importer holds a source object.
  bool importSourceContents(int folderId, ZrbString& error);
  // True.
  bool importContents(int folderId, ZrbString& error);
};

#endif  // ZORVANEX_SERVICES_MONITOR_OBJECT_DOCUMENTS_H_
