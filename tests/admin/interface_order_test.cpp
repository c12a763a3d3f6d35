// The slots of the host-facing interfaces. A host built against these headers calls an operation
// through its slot in the object's table of virtual operations, so an operation moved, added in
// the middle or removed, or a destructor slot added or taken away, makes a host built before call
// the wrong operation. Each interface below lists its operations in the order hosts are built
// against; the test reads the slot the compiler gave each one and wants them consecutive from the
// first, after the destructor's two entries where the interface opens with a virtual destructor.
// What the library adds for itself lives on internal interfaces, not here; an operation hosts need
// goes after the last one listed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

#include "zorvanex/zorvanex.h"

namespace {

// A real slot is zero or more, because it is a byte offset divided by the entry size, so a
// negative value cannot be mistaken for one. slotOf returns it in place of a number, and the test
// checks for it before comparing positions, so that an operation without a slot is reported as
// such and not as one that moved.
constexpr std::ptrdiff_t kNoSlot = -1;

// The slot of a virtual operation in the table of the object's primary base, from the pointer to
// member the compiler made for it (Itanium C++ ABI: a pointer and a this-adjustment; the pointer
// holds 1 + the slot's byte offset, on ARM the adjustment's low bit marks a virtual operation).
// kNoSlot for an operation that is not virtual or lives in another base's table.
template <typename MemberFunction>
std::ptrdiff_t slotOf(MemberFunction function) {
  // The two words read below exist only in this layout: 16 bytes on a platform with 8-byte
  // pointers. The check also stops the build if a listed operation becomes static, because the
  // address of a static member is an ordinary function pointer of one word, and the copy below
  // would then have only half of what it reads.
  static_assert(sizeof(function) == 2 * sizeof(std::ptrdiff_t),
                "a pointer to member function is a pointer and an adjustment");
  // Word 0 is the pointer part and word 1 the this-adjustment. They are signed because an
  // adjustment is a signed distance, and so that the result has the same type as kNoSlot.
  std::ptrdiff_t raw[2];
  // The language has no cast from a pointer to member to an integer, so the bytes are copied.
  // Copying also avoids reading the object through a pointer of another type, which the optimizer
  // may assume does not happen.
  std::memcpy(raw, &function, sizeof raw);
  // Entries of the table are one pointer wide, so dividing a byte offset by this size gives the
  // slot number. The cast keeps the division signed: sizeof yields an unsigned value, which would
  // turn the other operand unsigned as well.
  constexpr auto kEntry = static_cast<std::ptrdiff_t>(sizeof(void*));
#if defined(__arm__) || defined(__aarch64__)
  // Here the adjustment is stored doubled to make room for the mark in its low bit. A raw[1] of 1
  // therefore means virtual with no adjustment and is accepted, 0 means not virtual, and 17 means
  // virtual with an adjustment of 8 bytes. The last two give kNoSlot, since their raw[0] is no
  // offset in the table being checked.
  if ((raw[1] & 1) == 0 || raw[1] >> 1 != 0) return kNoSlot;
  // The pointer part is the plain byte offset on this platform, with nothing to subtract. With
  // 8-byte entries an offset of 16 gives slot 2, the first one after a destructor's two entries.
  return raw[0] / kEntry;
#else
  // The mark sits in the pointer part here. A function's address is even under this ABI, so an odd
  // raw[0] can only be 1 plus an offset. The pair 17 and 0 is accepted, an even raw[0] is a
  // function that is not virtual, and 17 with an adjustment of 8 is refused because the table
  // belongs to another part of the object.
  if ((raw[0] & 1) == 0 || raw[1] != 0) return kNoSlot;
  // The 1 has to come off before the division to leave the exact offset. With 8-byte entries, 17
  // becomes 16 and then slot 2, while 1 becomes 0 and then slot 0, the first operation of an
  // interface that has no virtual destructor.
  return (raw[0] - 1) / kEntry;
#endif
}

// Says whether the table hosts are built against begins with destructor entries. It is written by
// hand for each interface and is deliberately separate from what the compiler reports, since the
// test compares the two. Taking it from the header would make that comparison agree with itself.
enum Destructor { kNoDestructor, kDestructorFirst };

// One listed operation with the slot the compiler gave it. The slot is a measured value; the
// wanted one is not stored anywhere, because it follows from the operation's position in the list.
struct Operation {
  // Points at the text ZR_OP makes from the operation's name. That is a string literal, which
  // lives as long as the program, so copying an Operation from list to list is enough and nothing
  // has to own the text.
  const char* name;
  std::ptrdiff_t slot;
};

// The test parameter: one interface, with the hand-written expectation and the header's facts side
// by side. The order of the fields matters, because orderOf fills them by position with a braced
// list.
struct InterfaceOrder {
  // Doubles as the last part of the test's name, so it has to be unique among the interfaces and
  // hold only letters, digits and underscores. A qualified name with colons would not be accepted
  // by GoogleTest.
  std::string name;
  // Also decides where the numbering starts: at 2 for kDestructorFirst and at 0 for kNoDestructor.
  Destructor destructor;      // what hosts are built against
  // Tells only that a virtual destructor exists, not where it is declared. A destructor declared
  // after the first operation still gives true here; the slot check finds it, because that first
  // operation then sits in slot 0 where 2 is wanted.
  bool hasVirtualDestructor;  // what the header declares
  // The order is the expectation itself: the element at index i is wanted in slot i, or i + 2
  // after a destructor. Sorting or regrouping this list changes what is tested.
  std::vector<Operation> operations;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of InterfaceOrder. Without it, the parameter would be shown as a dump of its bytes in listings
// and failure messages.
void PrintTo(const InterfaceOrder& order, std::ostream* out) { *out << order.name; }

// Interface appears in no argument, so the caller has to name it, as in orderOf<I>. It serves only
// to ask the compiler about the destructor; the slots have already been read by ZR_OP when the
// list arrives here.
template <typename Interface>
InterfaceOrder orderOf(const char* name, Destructor destructor,
                       std::initializer_list<Operation> operations) {
  // The braced list is copied into the vector, which is needed because the array behind an
  // initializer_list ends with the call that created it.
  return {name, destructor, std::has_virtual_destructor_v<Interface>, operations};
}

// The type is deduced from the pointer, so operations of any signature fit in one list. Deduction
// needs the name to stand for exactly one function: an overloaded operation would be ambiguous
// here and would not compile.
template <typename MemberFunction>
Operation operation(const char* name, MemberFunction function) {
  // After this the function's type is gone and only a number is left, which is what lets
  // operations of different interfaces and signatures share the Operation type.
  return {name, slotOf(function)};
}

// An interface that opens with the operations of base and adds its own after them.
template <typename Interface>
InterfaceOrder extend(const InterfaceOrder& base, const char* name,
                      std::initializer_list<Operation> operations) {
  // Works on a copy, so the same base can be extended again for the next interface. The copied
  // operations keep the slots read through the base interface; they are not read again through the
  // derived one. A misplaced operation in RepositoryStore therefore stops the case of each store
  // built from it too.
  InterfaceOrder order = base;
  order.name = name;
  // Asked again for the derived interface, while the expected destructor stays that of the base. A
  // derived table begins with its primary base's entries, so the expectation carries over, but a
  // virtual destructor declared only in the derived interface would go unnoticed if the base's
  // answer were kept.
  order.hasVirtualDestructor = std::has_virtual_destructor_v<Interface>;
  // Appending continues the numbering where the base ends. RepositoryStore fills slots 2 to 6
  // after its destructor, so the first operation a store interface adds is wanted in slot 7.
  order.operations.insert(order.operations.end(), operations);
  return order;
}

#define ZR_OP(name) operation(#name, &I::name)

std::vector<InterfaceOrder> interfaces() {
  std::vector<InterfaceOrder> all;
  {
    using I = RepositoryAdmin;
    // The twenty operations take slots 2 to 21, from getErrorMessage to copyRepository, so the
    // next one added belongs in slot 22. createRepositoryWithDDL stays at 20, far from
    // createRepository at 9: putting the two together would shift every operation between them.
    all.push_back(orderOf<I>("RepositoryAdmin", kDestructorFirst,
                             {ZR_OP(getErrorMessage),
                              ZR_OP(release),
                              ZR_OP(setStatusCallback),
                              ZR_OP(getCurrentVersion),
                              ZR_OP(getConfigFile),
                              ZR_OP(refreshRepositoryList),
                              ZR_OP(getNextRepository),
                              ZR_OP(createRepository),
                              ZR_OP(createFileRepository),
                              ZR_OP(deleteRepository),
                              ZR_OP(deleteFile),
                              ZR_OP(addRepository),
                              ZR_OP(removeRepository),
                              ZR_OP(setDefaultRepository),
                              ZR_OP(openFileRepository),
                              ZR_OP(openRepositoryByName),
                              ZR_OP(openRepository),
                              ZR_OP(getRepositoryConfiguration),
                              ZR_OP(createRepositoryWithDDL),
                              ZR_OP(copyRepository)}));
  }
  {
    using I = RepositoryStatusCallback;
    // With no destructor entries, status is wanted in slot 0 and trace in slot 1. A virtual
    // destructor declared ahead of them would push them to 2 and 3. The calling direction is
    // reversed for a callback, because the host supplies the object and the library calls it, but
    // both sides still have to agree on these numbers.
    all.push_back(
        orderOf<I>("RepositoryStatusCallback", kNoDestructor, {ZR_OP(status), ZR_OP(trace)}));
  }
  {
    using I = ReposDDLCallback;
    // Even a single operation needs its entry here: a second one declared before writeDDL would
    // move it from slot 0 to slot 1, and so would any new operation that is not put after it.
    all.push_back(orderOf<I>("ReposDDLCallback", kNoDestructor, {ZR_OP(writeDDL)}));
  }
  {
    using I = Repository;
    // The reserved operations are listed because they take up entries like any other. Dropping
    // reservedE from the header, for example, would move getCommonDataAccess from slot 24 to 23
    // and each operation after it by one as well. The getters of stores and services are not all
    // together either: getEventQueueManager, getNCOADataAccess and getFieldMappingAdmin sit at 39
    // to 41, after the key and value operations. The last, selectWithParameters, is in slot 52.
    all.push_back(orderOf<I>("Repository", kDestructorFirst,
                             {ZR_OP(getErrorMessage),
                              ZR_OP(release),
                              ZR_OP(getRepositoryType),
                              ZR_OP(getConnectionInfo),
                              ZR_OP(isCurrentVersion),
                              ZR_OP(hasNCOA),
                              ZR_OP(isMinorVersionValid),
                              ZR_OP(reservedA),
                              ZR_OP(reservedB),
                              ZR_OP(reservedC),
                              ZR_OP(upgrade),
                              ZR_OP(upgradeNCOA),
                              ZR_OP(getMaxTextLength),
                              ZR_OP(reservedD),
                              ZR_OP(exportFrequencyTablesByDate),
                              ZR_OP(exportFrequencyTables),
                              ZR_OP(exportHistogramSummariesByDate),
                              ZR_OP(exportHistogramSummaries),
                              ZR_OP(exportHistogramCountsByDate),
                              ZR_OP(exportHistogramCounts),
                              ZR_OP(importTable),
                              ZR_OP(reservedE),
                              ZR_OP(getCommonDataAccess),
                              ZR_OP(getProfileDataAccess),
                              ZR_OP(getExplorerDataAccess),
                              ZR_OP(getMetadataDataAccess),
                              ZR_OP(getMonitorDataAccess),
                              ZR_OP(getRefDataDataAccess),
                              ZR_OP(getFolderManager),
                              ZR_OP(getImpactAnalysis),
                              ZR_OP(getRepositoryUUID),
                              ZR_OP(getImportExportManager),
                              ZR_OP(setKeyValue),
                              ZR_OP(getKeyValue),
                              ZR_OP(deleteKeyValue),
                              ZR_OP(listKeys),
                              ZR_OP(selectKeyValues),
                              ZR_OP(getEventQueueManager),
                              ZR_OP(getNCOADataAccess),
                              ZR_OP(getFieldMappingAdmin),
                              ZR_OP(getMinorVersion),
                              ZR_OP(getTableSetVersion),
                              ZR_OP(getNextId),
                              ZR_OP(getNextIdBlock),
                              ZR_OP(getConnectionHandle),
                              ZR_OP(getTableName),
                              ZR_OP(getSchemaName),
                              ZR_OP(getTablePrefix),
                              ZR_OP(readBigString),
                              ZR_OP(writeBigString),
                              ZR_OP(selectWithParameters)}));
  }
  {
    using I = ReposDataAccessCursor;
    // Here release comes near the end, in slot 10, with only cacheAll after it, while next opens
    // the list in slot 2. The position of release differs from interface to interface, so it
    // cannot be copied from a neighbouring list.
    all.push_back(orderOf<I>(
        "ReposDataAccessCursor", kDestructorFirst,
        {ZR_OP(next), ZR_OP(getNumCols), ZR_OP(getColName), ZR_OP(getString), ZR_OP(getInt),
         ZR_OP(getDouble), ZR_OP(isNull), ZR_OP(getValue), ZR_OP(release), ZR_OP(cacheAll)}));
  }
  // Every store interface opens with the operations of RepositoryStore.
  const InterfaceOrder store = [] {
    using I = RepositoryStore;
    return orderOf<I>("RepositoryStore", kDestructorFirst,
                      {ZR_OP(beginTransaction), ZR_OP(endTransaction), ZR_OP(getErrorMessage),
                       ZR_OP(setDDLCallback), ZR_OP(release)});
  }();
  // Adds a copy, so RepositoryStore is also tested under its own name. When that case fails
  // together with the stores' cases, the shared part is the place to look.
  all.push_back(store);
  {
    using I = CommonRepositoryDataAccess;
    // Own operations run from insertGlobalCategory in slot 7 to globalCategoryRuleExists in slot
    // 61. insertRuleField stands among the updates in slot 51; moving it up beside insertRule in
    // slot 11 would look tidier but would shift the forty slots between them by one.
    all.push_back(extend<I>(store, "CommonRepositoryDataAccess",
                            {ZR_OP(insertGlobalCategory),
                             ZR_OP(insertGlobalCategoryDefinition),
                             ZR_OP(insertGlobalCategoryField),
                             ZR_OP(insertGlobalCategoryRule),
                             ZR_OP(insertRule),
                             ZR_OP(insertMetadataField),
                             ZR_OP(insertCustomMetric),
                             ZR_OP(insertCustomMetricField),
                             ZR_OP(insertCustomMetricFieldMap),
                             ZR_OP(insertRuleCustomMetric),
                             ZR_OP(insertNoteCategory),
                             ZR_OP(insertFieldMap),
                             ZR_OP(insertFieldMapColumn),
                             ZR_OP(clearRule),
                             ZR_OP(clearCustomMetric),
                             ZR_OP(getGlobalCategories),
                             ZR_OP(getGlobalCategoryDefinitions),
                             ZR_OP(getGlobalCategory),
                             ZR_OP(findGlobalCategory),
                             ZR_OP(getCategoryDefinitions),
                             ZR_OP(getGlobalCategoryFields),
                             ZR_OP(getGlobalCategoryRules),
                             ZR_OP(findRule),
                             ZR_OP(getRules),
                             ZR_OP(getMetadataFields),
                             ZR_OP(getRuleFields),
                             ZR_OP(getRuleCustomMetrics),
                             ZR_OP(getCustomMetricFields),
                             ZR_OP(getCustomMetricFieldMap),
                             ZR_OP(getCustomMetrics),
                             ZR_OP(findCustomMetric),
                             ZR_OP(getNoteCategories),
                             ZR_OP(getFieldMaps),
                             ZR_OP(getFieldMapColumns),
                             ZR_OP(getFieldMapTables),
                             ZR_OP(deleteGlobalCategory),
                             ZR_OP(deleteGlobalCategoryDefinition),
                             ZR_OP(deleteGlobalCategoryField),
                             ZR_OP(deleteGlobalCategoryRule),
                             ZR_OP(deleteRule),
                             ZR_OP(deleteNoteCategory),
                             ZR_OP(deleteCustomMetric),
                             ZR_OP(setGlobalCategoryFieldInclude),
                             ZR_OP(updateGlobalCategory),
                             ZR_OP(insertRuleField),
                             ZR_OP(updateRule),
                             ZR_OP(updateNoteCategory),
                             ZR_OP(updateCustomMetric),
                             ZR_OP(updateFieldMap),
                             ZR_OP(deleteFieldMap),
                             ZR_OP(deleteFieldMapColumn),
                             ZR_OP(getGlobalCategoryId),
                             ZR_OP(getGlobalCategoryDefinitionId),
                             ZR_OP(globalCategoryFieldExists),
                             ZR_OP(globalCategoryRuleExists)}));
  }
  {
    using I = MetadataRepositoryDataAccess;
    // Operations that belong together are not neighbours: lockObject is in slot 10, while
    // isObjectLocked and unlockObject are in 39 and 40. The list ends with removeRepositoryEvents
    // in slot 42, so a further operation takes 43, whatever group it belongs to.
    all.push_back(extend<I>(store, "MetadataRepositoryDataAccess",
                            {ZR_OP(insertResource),
                             ZR_OP(insertDependency),
                             ZR_OP(insertFolder),
                             ZR_OP(lockObject),
                             ZR_OP(insertRepositoryEvent),
                             ZR_OP(getResourcesByIdentity),
                             ZR_OP(getResource),
                             ZR_OP(getResourcesOfType),
                             ZR_OP(getResourcesUsing),
                             ZR_OP(getResourcesUsedBy),
                             ZR_OP(getResourcesOfTypeUsedBy),
                             ZR_OP(getFolderObjects),
                             ZR_OP(getObjectsOfType),
                             ZR_OP(getFolders),
                             ZR_OP(findFolders),
                             ZR_OP(getUnfiledObjects),
                             ZR_OP(getObject),
                             ZR_OP(getRepositoryEvents),
                             ZR_OP(getFolderIdByPath),
                             ZR_OP(getFolderParent),
                             ZR_OP(getObjectFolder),
                             ZR_OP(getSharedDataFolder),
                             ZR_OP(getObjectLock),
                             ZR_OP(getFolderPath),
                             ZR_OP(resourceExists),
                             ZR_OP(deleteDependenciesOf),
                             ZR_OP(deleteDependency),
                             ZR_OP(setResourceAccessDate),
                             ZR_OP(deleteFolder),
                             ZR_OP(renameFolder),
                             ZR_OP(moveFolder),
                             ZR_OP(moveObject),
                             ZR_OP(isObjectLocked),
                             ZR_OP(unlockObject),
                             ZR_OP(normalizeFolderNames),
                             ZR_OP(removeRepositoryEvents)}));
  }
  {
    using I = ExplorerRepositoryDataAccess;
    // Slots 7 to 40. Names may recur in other interfaces without being the same operation:
    // insertTable is in slot 9 here and in slot 36 of ProfileRepositoryDataAccess. Since ZR_OP
    // takes the address through I, each list measures its own interface.
    all.push_back(extend<I>(store, "ExplorerRepositoryDataAccess",
                            {ZR_OP(insertProject),
                             ZR_OP(insertDatabaseConnection),
                             ZR_OP(insertTable),
                             ZR_OP(insertField),
                             ZR_OP(insertProjectDatabase),
                             ZR_OP(insertProjectTable),
                             ZR_OP(insertProjectField),
                             ZR_OP(insertIndex),
                             ZR_OP(insertPrimaryKey),
                             ZR_OP(insertPrimaryKeyField),
                             ZR_OP(insertForeignKey),
                             ZR_OP(insertForeignKeyField),
                             ZR_OP(insertStoredProcedure),
                             ZR_OP(insertStoredProcedureField),
                             ZR_OP(insertIdentificationDefinition),
                             ZR_OP(insertIdentificationValue),
                             ZR_OP(insertSampling),
                             ZR_OP(insertProjectFieldSample),
                             ZR_OP(insertMatchDefinition),
                             ZR_OP(insertProjectFieldMatches),
                             ZR_OP(getProjects),
                             ZR_OP(getProject),
                             ZR_OP(getProjectTables),
                             ZR_OP(getIdentificationDefinition),
                             ZR_OP(getIdentificationDefinitions),
                             ZR_OP(getIdentificationValues),
                             ZR_OP(getSampledFields),
                             ZR_OP(getMatchDefinitions),
                             ZR_OP(projectNameExists),
                             ZR_OP(projectExists),
                             ZR_OP(deleteProjectContents),
                             ZR_OP(deleteProject),
                             ZR_OP(updateProject),
                             ZR_OP(setProjectLastRun)}));
  }
  {
    using I = MonitorRepositoryDataAccess;
    // The operation reserved holds slot 41 between deleteSource and updateSource. Without it,
    // updateSource and everything after it would move up by one, ending with updateTaskRule in 53
    // instead of 54. insertTaskRuleWithDefaults and insertTaskRule are likewise apart, in slots 10
    // and 17.
    all.push_back(extend<I>(store, "MonitorRepositoryDataAccess",
                            {ZR_OP(insertTask),
                             ZR_OP(insertSource),
                             ZR_OP(insertTaskRuleEvent),
                             ZR_OP(insertTaskRuleWithDefaults),
                             ZR_OP(insertCustomMetric),
                             ZR_OP(insertExecutionPropertyType),
                             ZR_OP(insertReportGroup),
                             ZR_OP(insertDimension),
                             ZR_OP(insertDimensionGroup),
                             ZR_OP(insertThreshold),
                             ZR_OP(insertTaskRule),
                             ZR_OP(getTaskRules),
                             ZR_OP(getTasks),
                             ZR_OP(getTask),
                             ZR_OP(findTask),
                             ZR_OP(getTaskRuleEvents),
                             ZR_OP(getCustomMetricByName),
                             ZR_OP(getSources),
                             ZR_OP(getSource),
                             ZR_OP(findSource),
                             ZR_OP(getExecutionPropertyTypes),
                             ZR_OP(getExecutionProperties),
                             ZR_OP(getReportGroups),
                             ZR_OP(getReportGroupsByThreshold),
                             ZR_OP(getReportGroupExecutions),
                             ZR_OP(getDimensions),
                             ZR_OP(getDimensionGroups),
                             ZR_OP(getThresholds),
                             ZR_OP(findThreshold),
                             ZR_OP(findDimension),
                             ZR_OP(deleteTaskRules),
                             ZR_OP(deleteTask),
                             ZR_OP(updateTask),
                             ZR_OP(deleteSource),
                             ZR_OP(reserved),
                             ZR_OP(updateSource),
                             ZR_OP(setExecutionProperty),
                             ZR_OP(deleteExecutionProperty),
                             ZR_OP(deleteExecutionPropertyType),
                             ZR_OP(updateReportGroup),
                             ZR_OP(deleteReportGroup),
                             ZR_OP(updateDimension),
                             ZR_OP(deleteDimension),
                             ZR_OP(updateDimensionGroup),
                             ZR_OP(deleteDimensionGroups),
                             ZR_OP(updateThreshold),
                             ZR_OP(deleteThreshold),
                             ZR_OP(updateTaskRule)}));
  }
  {
    using I = ProfileRepositoryDataAccess;
    // An operation whose name ends in 2 has an entry of its own beside the one without the digit,
    // often far from it, so the two must not be merged or swapped. Giving them one overloaded name
    // would also make ZR_OP ambiguous. Near the end, the loading operations are grouped by step
    // and not by kind of data: begin, add and end for frequencies lie three slots apart, with
    // those for patterns and match codes between them.
    all.push_back(extend<I>(store, "ProfileRepositoryDataAccess",
                            {ZR_OP(insertMatchCode),
                             ZR_OP(insertTextFileInfo),
                             ZR_OP(insertTextFileField),
                             ZR_OP(insertProfileJob),
                             ZR_OP(insertProfileJobKeyValue),
                             ZR_OP(insertProfileJobRDACfg),
                             ZR_OP(insertProfileJobDSN),
                             ZR_OP(insertProfileJobTable),
                             ZR_OP(insertProfileJobField),
                             ZR_OP(insertProfileJobFieldCfg),
                             ZR_OP(insertProfileJobFieldMetric),
                             ZR_OP(insertProfileJobFieldProperty),
                             ZR_OP(insertProfileJobFieldLink),
                             ZR_OP(insertProfileJobTableMetric),
                             ZR_OP(insertProfileJobTableMetricFieldMap),
                             ZR_OP(insertProfileJobTableRule),
                             ZR_OP(insertProfileJobTableRuleField),
                             ZR_OP(insertProfileJobGlobalMetric),
                             ZR_OP(insertProfileJobAlert),
                             ZR_OP(setProfileJobAlertProperty),
                             ZR_OP(insertProfileJobChart),
                             ZR_OP(insertProfileJobChartProperty),
                             ZR_OP(setReportProfileJob),
                             ZR_OP(insertProfileJobTableMetricFieldMap2),
                             ZR_OP(insertReport),
                             ZR_OP(insertJob),
                             ZR_OP(insertExecutionLog),
                             ZR_OP(insertJobConfig),
                             ZR_OP(insertDataSource),
                             ZR_OP(insertTable),
                             ZR_OP(insertTableNote),
                             ZR_OP(insertField),
                             ZR_OP(insertFieldNote),
                             ZR_OP(insertPercentile),
                             ZR_OP(insertOutlier),
                             ZR_OP(insertFieldProperty),
                             ZR_OP(insertFieldCategory),
                             ZR_OP(insertPrimaryForeignKey),
                             ZR_OP(insertAlert),
                             ZR_OP(insertAlertProperty),
                             ZR_OP(insertChart),
                             ZR_OP(insertChartTable),
                             ZR_OP(insertChartCategory),
                             ZR_OP(insertChartData),
                             ZR_OP(insertRDACfg),
                             ZR_OP(addFieldToRDACfg),
                             ZR_OP(insertRDAResult),
                             ZR_OP(insertCustomMetricOutput),
                             ZR_OP(insertBusinessRuleOutput),
                             ZR_OP(getMatchCode),
                             ZR_OP(findMatchCode),
                             ZR_OP(getTextFileInfos),
                             ZR_OP(getTextFileFields),
                             ZR_OP(getProfileJobs),
                             ZR_OP(getProfileJobById),
                             ZR_OP(getProfileJob),
                             ZR_OP(getProfileJobKeyValues),
                             ZR_OP(getProfileJobDSNs),
                             ZR_OP(getProfileJobTables),
                             ZR_OP(getProfileJobFields),
                             ZR_OP(getProfileJobFieldMetrics),
                             ZR_OP(getProfileJobTableMetricFieldMap),
                             ZR_OP(getProfileJobTableMetricFieldMaps),
                             ZR_OP(getCustomMetricInputs),
                             ZR_OP(getProfileJobFieldProperties),
                             ZR_OP(getProfileJobFieldLinks),
                             ZR_OP(getProfileJobTableMetrics),
                             ZR_OP(getProfileJobTableRules),
                             ZR_OP(getProfileJobTableRuleFields),
                             ZR_OP(getProfileJobRDACfgs),
                             ZR_OP(findProfileJobRDACfg),
                             ZR_OP(getProfileJobFieldCfgs),
                             ZR_OP(getProfileJobGlobalMetrics),
                             ZR_OP(getProfileJobAlerts),
                             ZR_OP(getProfileJobAlertProperties),
                             ZR_OP(getProfileJobCharts),
                             ZR_OP(getProfileJobChartProperties),
                             ZR_OP(getReportsOfProfileJob),
                             ZR_OP(getProfileJobRules),
                             ZR_OP(getProfileJobSourceTables),
                             ZR_OP(getDetachedReports),
                             ZR_OP(getJobCount),
                             ZR_OP(getJobs),
                             ZR_OP(getExecutionLog),
                             ZR_OP(getJobConfigValue),
                             ZR_OP(getJobsOfTable),
                             ZR_OP(getReport),
                             ZR_OP(getProfiledTables),
                             ZR_OP(getReportsInFolder),
                             ZR_OP(getDataSources),
                             ZR_OP(getDataSource),
                             ZR_OP(getTables),
                             ZR_OP(getTable),
                             ZR_OP(getTableFieldCategories),
                             ZR_OP(getFields),
                             ZR_OP(findField),
                             ZR_OP(getFieldSource),
                             ZR_OP(getFieldMetricHistory),
                             ZR_OP(getPercentiles),
                             ZR_OP(getOutliers),
                             ZR_OP(getFieldProperty),
                             ZR_OP(getFieldMetric),
                             ZR_OP(getCategories),
                             ZR_OP(getFieldsOfCategory),
                             ZR_OP(getCategoryFieldSummary),
                             ZR_OP(getPrimaryForeignKeys),
                             ZR_OP(getFrequencyValuesOnlyInSecond),
                             ZR_OP(getTableNotes),
                             ZR_OP(getFieldNotes),
                             ZR_OP(getFrequencyDistribution),
                             ZR_OP(getCommonValues),
                             ZR_OP(getValuesOnlyInFirst),
                             ZR_OP(getPatternDistribution),
                             ZR_OP(getAlerts),
                             ZR_OP(getAlertProperties),
                             ZR_OP(getCategoryCharts),
                             ZR_OP(getTableCharts),
                             ZR_OP(getChartData),
                             ZR_OP(getRDACfgsOfJob),
                             ZR_OP(findRDACfg),
                             ZR_OP(getRDACfg),
                             ZR_OP(getRDACfgsOfField),
                             ZR_OP(getRDACfgFields),
                             ZR_OP(getRDAFields),
                             ZR_OP(getRDAResults),
                             ZR_OP(getCustomMetricOutputs),
                             ZR_OP(getCustomMetricTrend),
                             ZR_OP(getCustomMetricOutputsOfTable),
                             ZR_OP(getBusinessRuleOutputs),
                             ZR_OP(getBusinessRuleLog),
                             ZR_OP(getBusinessRuleTrend),
                             ZR_OP(getBusinessRuleOutputsOfTable),
                             ZR_OP(getTableFieldSummary),
                             ZR_OP(getTableNotesOfJob),
                             ZR_OP(deleteRDACfg),
                             ZR_OP(updateRDACfg),
                             ZR_OP(removeFieldFromRDACfg),
                             ZR_OP(removeFieldsFromRDACfg),
                             ZR_OP(getRDACfgField),
                             ZR_OP(findProfileJobDSN),
                             ZR_OP(findProfileJobTable),
                             ZR_OP(deleteRDAResultsOfPair),
                             ZR_OP(getFrequencyOnlyInSecondTotals),
                             ZR_OP(getFrequencyOverlapTotals),
                             ZR_OP(deleteTextFileInfo),
                             ZR_OP(findProfileJobFieldCfgs),
                             ZR_OP(deleteProfileJobDetails),
                             ZR_OP(deleteProfileJob),
                             ZR_OP(setReportProfileJob2),
                             ZR_OP(updateProfileJob),
                             ZR_OP(findProfileJobByName),
                             ZR_OP(deleteReport),
                             ZR_OP(deleteTableNote),
                             ZR_OP(updateReport),
                             ZR_OP(setTableRowCounts),
                             ZR_OP(setFieldMetric),
                             ZR_OP(deleteFieldNote),
                             ZR_OP(deleteFieldProperty),
                             ZR_OP(deleteFieldCategory),
                             ZR_OP(deletePrimaryForeignKey),
                             ZR_OP(renameChart),
                             ZR_OP(setChartCategory),
                             ZR_OP(updateChartTable),
                             ZR_OP(deleteChartsOfJob),
                             ZR_OP(deleteChart),
                             ZR_OP(deleteChartData),
                             ZR_OP(updateRDACfg2),
                             ZR_OP(deleteRDACfg2),
                             ZR_OP(removeFieldsFromRDACfg2),
                             ZR_OP(deleteMatchCodeDistribution),
                             ZR_OP(deleteRDAResults),
                             ZR_OP(getDistributionOverlap),
                             ZR_OP(getFrequencyRowCount),
                             ZR_OP(getFrequencyTotal),
                             ZR_OP(getPatternRowCount),
                             ZR_OP(beginFrequencyLoad),
                             ZR_OP(beginPatternLoad),
                             ZR_OP(beginMatchCodeLoad),
                             ZR_OP(addFrequencyRow),
                             ZR_OP(addPatternRow),
                             ZR_OP(addMatchCodeRow),
                             ZR_OP(endFrequencyLoad),
                             ZR_OP(endPatternLoad),
                             ZR_OP(endMatchCodeLoad),
                             ZR_OP(beginBusinessRuleLog),
                             ZR_OP(addBusinessRuleLogRow),
                             ZR_OP(endBusinessRuleLog)}));
  }
  {
    using I = RefDataRepositoryDataAccess;
    // The inserts fill slots 7 to 36, the reads begin with getAccounts in 37, and the deletes come
    // last. The grouping is fixed by now: a new insert placed after insertPublication would push
    // getAccounts to 38 and everything behind it along, so it has to follow deleteImportColumns
    // instead.
    all.push_back(extend<I>(store, "RefDataRepositoryDataAccess",
                            {ZR_OP(insertAccount),
                             ZR_OP(insertAttribute),
                             ZR_OP(insertAttributeContentType),
                             ZR_OP(insertAttributeType),
                             ZR_OP(insertLanguage),
                             ZR_OP(insertPermission),
                             ZR_OP(insertRole),
                             ZR_OP(insertItem),
                             ZR_OP(insertItemAttributeValue),
                             ZR_OP(insertDomain),
                             ZR_OP(insertDomainPermission),
                             ZR_OP(insertDomainVersion),
                             ZR_OP(insertDomainVersionPermission),
                             ZR_OP(insertNote),
                             ZR_OP(insertDomainAccess),
                             ZR_OP(insertDomainAssociation),
                             ZR_OP(insertDomainLanguage),
                             ZR_OP(insertDomainLanguageVersion),
                             ZR_OP(insertDomainAttribute),
                             ZR_OP(insertDomainAttributePermission),
                             ZR_OP(insertDomainAttributeVersion),
                             ZR_OP(insertDomainAttributeValue),
                             ZR_OP(insertDomainAttributeValueVersion),
                             ZR_OP(insertItemPermission),
                             ZR_OP(insertItemVersion),
                             ZR_OP(insertItemAttribute),
                             ZR_OP(insertItemAttributePermission),
                             ZR_OP(insertItemAttributeVersion),
                             ZR_OP(insertItemAttributeValueVersion),
                             ZR_OP(insertPublication),
                             ZR_OP(getAccounts),
                             ZR_OP(getAttributes),
                             ZR_OP(getUserAttributes),
                             ZR_OP(getAttributeContentTypes),
                             ZR_OP(getAttributeTypes),
                             ZR_OP(getLanguages),
                             ZR_OP(getPermissions),
                             ZR_OP(getRoles),
                             ZR_OP(getItems),
                             ZR_OP(getItemPermissions),
                             ZR_OP(getItemAttributeValues),
                             ZR_OP(getDomains),
                             ZR_OP(getDomainList),
                             ZR_OP(getDomainVersionKeys),
                             ZR_OP(getDomainDetails),
                             ZR_OP(getLatestDomainVersion),
                             ZR_OP(getDomainPermissions),
                             ZR_OP(getDomainVersions),
                             ZR_OP(getDomainVersionHistory),
                             ZR_OP(getEnabledDomainVersions),
                             ZR_OP(getDomainVersionPermissions),
                             ZR_OP(getNotes),
                             ZR_OP(getDomainAccess),
                             ZR_OP(getDomainAssociations),
                             ZR_OP(getDomainLanguages),
                             ZR_OP(getDomainVersionLanguages),
                             ZR_OP(getUsedDomainLanguages),
                             ZR_OP(getDomainLanguageVersions),
                             ZR_OP(getDomainAttributes),
                             ZR_OP(getDomainUserAttributes),
                             ZR_OP(getUsedDomainAttributes),
                             ZR_OP(getDomainUserAttributeLanguages),
                             ZR_OP(getDomainAttributePermissions),
                             ZR_OP(getDomainAttributeVersions),
                             ZR_OP(getDomainAttributeValues),
                             ZR_OP(getDomainAttributeValueVersions),
                             ZR_OP(getVersionItems),
                             ZR_OP(getDomainItemsWithAttributes),
                             ZR_OP(getVersionItemsWithAttributes),
                             ZR_OP(getItemVersions),
                             ZR_OP(getItemChildren),
                             ZR_OP(getItemAttributes),
                             ZR_OP(getItemVersionAttributes),
                             ZR_OP(getItemAttributePermissions),
                             ZR_OP(getItemAttributeVersions),
                             ZR_OP(getItemAttributeValueDetails),
                             ZR_OP(getItemAttributeValueVersions),
                             ZR_OP(getPublications),
                             ZR_OP(getPublicationNotes),
                             ZR_OP(deleteAccounts),
                             ZR_OP(deleteAttributes),
                             ZR_OP(deleteAttributeContentTypes),
                             ZR_OP(deleteAttributeTypes),
                             ZR_OP(deleteLanguages),
                             ZR_OP(deletePermissions),
                             ZR_OP(deleteRoles),
                             ZR_OP(deleteItems),
                             ZR_OP(deleteItemAttributeValues),
                             ZR_OP(deleteDomains),
                             ZR_OP(deleteDomainPermissions),
                             ZR_OP(deleteDomainVersions),
                             ZR_OP(deleteDomainVersionPermissions),
                             ZR_OP(deleteNotes),
                             ZR_OP(deleteDomainAccess),
                             ZR_OP(deleteDomainAssociations),
                             ZR_OP(deleteDomainLanguages),
                             ZR_OP(deleteDomainLanguageVersions),
                             ZR_OP(deleteDomainAttributes),
                             ZR_OP(deleteDomainAttributePermissions),
                             ZR_OP(deleteDomainAttributeVersions),
                             ZR_OP(deleteDomainAttributeValues),
                             ZR_OP(deleteDomainAttributeValueVersions),
                             ZR_OP(deleteItemPermissions),
                             ZR_OP(deleteItemVersions),
                             ZR_OP(deleteItemAttributes),
                             ZR_OP(deleteItemAttributePermissions),
                             ZR_OP(deleteItemAttributeVersions),
                             ZR_OP(deleteItemAttributeValueVersions),
                             ZR_OP(deletePublications),
                             ZR_OP(deleteImportStagingItems),
                             ZR_OP(deleteImportStagingValues),
                             ZR_OP(deleteImportStagingTree),
                             ZR_OP(deleteImportTempItems),
                             ZR_OP(deleteImportAttributes),
                             ZR_OP(deleteImportColumns)}));
  }
  {
    using I = NCOARepositoryDataAccess;
    // The changes to list owners, licensees and brokers come in three runs of five with the same
    // pattern: update, update of the PAF entry, copy, delete, delete of the PAF entry. They take
    // slots 28 to 32, 33 to 37 and 38 to 42. Swapping two of them in the header would still
    // compile, because this list refers to them by name; only the slot numbers show it.
    all.push_back(extend<I>(store, "NCOARepositoryDataAccess",
                            {ZR_OP(insertListOwner),
                             ZR_OP(insertPAFListOwner),
                             ZR_OP(insertLicensee),
                             ZR_OP(insertPAFLicensee),
                             ZR_OP(insertBroker),
                             ZR_OP(insertPAFBroker),
                             ZR_OP(insertPAF),
                             ZR_OP(insertExportRun),
                             ZR_OP(getListOwner),
                             ZR_OP(getPAFListOwners),
                             ZR_OP(getLicensee),
                             ZR_OP(getPAFLicensees),
                             ZR_OP(getBroker),
                             ZR_OP(getPAFBrokers),
                             ZR_OP(getBrokersByType),
                             ZR_OP(findPAFs),
                             ZR_OP(getPAFHistory),
                             ZR_OP(getPAFsWithListOwner),
                             ZR_OP(getExportRuns),
                             ZR_OP(clearExportColumnValues),
                             ZR_OP(setExportColumnValue),
                             ZR_OP(updateListOwner),
                             ZR_OP(updatePAFListOwner),
                             ZR_OP(copyPAFListOwner),
                             ZR_OP(deleteListOwner),
                             ZR_OP(deletePAFListOwner),
                             ZR_OP(updateLicensee),
                             ZR_OP(updatePAFLicensee),
                             ZR_OP(copyPAFLicensee),
                             ZR_OP(deleteLicensee),
                             ZR_OP(deletePAFLicensee),
                             ZR_OP(updateBroker),
                             ZR_OP(updatePAFBroker),
                             ZR_OP(copyPAFBroker),
                             ZR_OP(deleteBroker),
                             ZR_OP(deletePAFBroker),
                             ZR_OP(updatePAF),
                             ZR_OP(copyPAF),
                             ZR_OP(deletePAF)}));
  }
  {
    using I = FieldMappingAdminObject;
    // The four operations take slots 0 to 3. With no virtual destructor, deleting such an object
    // through the interface pointer would be undefined, so its holder ends it with release, as the
    // handout helper in host_repository_test.cpp does for getFieldMappingAdmin.
    all.push_back(
        orderOf<I>("FieldMappingAdminObject", kNoDestructor,
                   {ZR_OP(release), ZR_OP(createMapping), ZR_OP(listMappings), ZR_OP(getMapping)}));
  }
  {
    using I = FieldMappingObject;
    // release is in slot 9 here, between the getters and the operations that work on columns, but
    // in slot 0 of FieldMappingAdminObject. A call made through the wrong one of the two
    // interfaces would reach getMappingId instead of release.
    all.push_back(
        orderOf<I>("FieldMappingObject", kNoDestructor,
                   {ZR_OP(getMappingId), ZR_OP(getMappingName), ZR_OP(getMappingDescription),
                    ZR_OP(getCreateUser), ZR_OP(getCreationDate), ZR_OP(getEditUser),
                    ZR_OP(getEditDate), ZR_OP(getFolderId), ZR_OP(getMappingUUID), ZR_OP(release),
                    ZR_OP(addMappedColumn), ZR_OP(listMappedTables), ZR_OP(findMappedKeyColumns),
                    ZR_OP(listAllMappedColumns), ZR_OP(setMappingName),
                    ZR_OP(setMappingDescription), ZR_OP(setMappingFolder), ZR_OP(applyMapping)}));
  }
  {
    using I = RepositoryFolderManager;
    // getChildFolders and getChildFolder are neighbours in slots 5 and 6 and differ by one letter,
    // so take care when editing either. splitPath has to remain a virtual member to keep slot 10:
    // as a static function it would leave the table, pull the sixteen operations after it up by
    // one, and fail the size check in slotOf.
    all.push_back(orderOf<I>("RepositoryFolderManager", kDestructorFirst,
                             {ZR_OP(release),
                              ZR_OP(getLastError),
                              ZR_OP(getFolderItems),
                              ZR_OP(getChildFolders),
                              ZR_OP(getChildFolder),
                              ZR_OP(createFolder),
                              ZR_OP(getFolderPath),
                              ZR_OP(getFolderIdFromPath),
                              ZR_OP(splitPath),
                              ZR_OP(deleteFolder),
                              ZR_OP(renameFolder),
                              ZR_OP(moveFolder),
                              ZR_OP(isFolderEmpty),
                              ZR_OP(getParentFolder),
                              ZR_OP(getObjectFolder),
                              ZR_OP(getOrphanedObjectsFolderId),
                              ZR_OP(getItemsNotInFolder),
                              ZR_OP(isObjectLocked),
                              ZR_OP(lockObject),
                              ZR_OP(unlockObject),
                              ZR_OP(getLockInfo),
                              ZR_OP(moveObjectToFolder),
                              ZR_OP(getObjectIdFromPath),
                              ZR_OP(objectExistsAtPath),
                              ZR_OP(getObjectPath)}));
  }
  {
    using I = RepositoryEventQueueManager;
    // Slots 0 to 3. The absence of destructor entries is part of what hosts expect, so giving this
    // interface a virtual destructor for convenience would move release from 0 to 2 if it were
    // declared first.
    all.push_back(
        orderOf<I>("RepositoryEventQueueManager", kNoDestructor,
                   {ZR_OP(release), ZR_OP(addEvent), ZR_OP(getEventsSince), ZR_OP(removeEvents)}));
  }
  {
    using I = RepositoryImportExportManager;
    // Slots 0 to 7. The path variants and the plain ones are not paired: importObjectAtPath is in
    // slot 3 and importObject in slot 6, with the delete and the option setter between them.
    all.push_back(
        orderOf<I>("RepositoryImportExportManager", kNoDestructor,
                   {ZR_OP(release), ZR_OP(exportObject), ZR_OP(exportObjectByPath),
                    ZR_OP(importObjectAtPath), ZR_OP(deleteObjectByPath), ZR_OP(setExportOption),
                    ZR_OP(importObject), ZR_OP(updateObjectFromImport)}));
  }
  {
    using I = RepositoryActionEvent;
    // logEvent comes before release, in slots 2 and 3. Several other interfaces that open with a
    // destructor have release in slot 2, so putting it first here to match them would make an
    // existing host log when it means to release, and the other way round.
    all.push_back(
        orderOf<I>("RepositoryActionEvent", kDestructorFirst, {ZR_OP(logEvent), ZR_OP(release)}));
  }
  {
    using I = ZrResource;
    // Reading operations follow release, from getId in slot 3 to hasMacro in slot 12.
    all.push_back(orderOf<I>(
        "ZrResource", kDestructorFirst,
        {ZR_OP(release), ZR_OP(getId), ZR_OP(getName), ZR_OP(getType), ZR_OP(getIdentity),
         ZR_OP(getIntValue), ZR_OP(getProperties), ZR_OP(getAnalysisDate), ZR_OP(getLocation),
         ZR_OP(isResolved), ZR_OP(hasMacro)}));
  }
  {
    using I = ZrResourceList;
    // Without destructor entries, next is in slot 0, getResource in 1 and release in 2.
    // ZrResourcePropertyList also starts with next, but there it is in slot 2, the number release
    // has here.
    all.push_back(orderOf<I>("ZrResourceList", kNoDestructor,
                             {ZR_OP(next), ZR_OP(getResource), ZR_OP(release), ZR_OP(addResource),
                              ZR_OP(setResource), ZR_OP(contains), ZR_OP(reset)}));
  }
  {
    using I = ZrResourcePropertyList;
    // Unlike ZrResourceList, this interface opens with a virtual destructor, so its operations run
    // from 2 to 7. Making the two lists alike in this respect would break the hosts of whichever
    // one was changed.
    all.push_back(orderOf<I>("ZrResourcePropertyList", kDestructorFirst,
                             {ZR_OP(next), ZR_OP(getName), ZR_OP(getValue), ZR_OP(release),
                              ZR_OP(addProperty), ZR_OP(setProperty)}));
  }
  {
    using I = ZrResourceResolver;
    // The two reserved operations fill slots 0 and 1, which puts resolveReference in slot 2. That
    // is also where a destructor would put it, yet the two layouts are not interchangeable: a
    // virtual destructor here would be refused by the first check of the test.
    all.push_back(orderOf<I>(
        "ZrResourceResolver", kNoDestructor,
        {ZR_OP(reservedA), ZR_OP(reservedB), ZR_OP(resolveReference), ZR_OP(resolveLocation)}));
  }
  {
    using I = ZrDataReference;
    // Slots 0 to 4, getDsn to getTableName. The list holds getters only and no release, so this
    // table gives the holder of a reference no listed way to end the object.
    all.push_back(orderOf<I>("ZrDataReference", kNoDestructor,
                             {ZR_OP(getDsn), ZR_OP(getDsnType), ZR_OP(getCatalog), ZR_OP(getSchema),
                              ZR_OP(getTableName)}));
  }
  // RepositoryImpactAnalysis adds its operations after those of ZrImpactAnalysis.
  const InterfaceOrder impactAnalysis = [] {
    using I = ZrImpactAnalysis;
    // Slots 2 to 16. reservedQuery keeps slot 7 occupied between getResourcesByType and
    // removeUnusedResources. The table of RepositoryImpactAnalysis continues directly after
    // getLastError, so an operation added at the end here would move all of that interface's own
    // operations.
    return orderOf<I>(
        "ZrImpactAnalysis", kDestructorFirst,
        {ZR_OP(release), ZR_OP(getUsedByResources), ZR_OP(getDependentResources),
         ZR_OP(getDependentResourcesByType), ZR_OP(getResourcesByType), ZR_OP(reservedQuery),
         ZR_OP(removeUnusedResources), ZR_OP(removeAllResources), ZR_OP(getResource),
         ZR_OP(setResourceDependencies), ZR_OP(createResourceList), ZR_OP(createResource),
         ZR_OP(deleteResource), ZR_OP(setResourceAnalysisDate), ZR_OP(getLastError)});
  }();
  // Stored as a case of its own; the local copy remains for the block that follows to extend.
  all.push_back(impactAnalysis);
  {
    using I = RepositoryImpactAnalysis;
    // The numbering goes on from getLastError in slot 16: getObjectResource is wanted in 17 and
    // removeResourceIfNotUsed in 23. Unlike ZrImpactAnalysis, this interface can take a new
    // operation at its end, in slot 24, without moving another listed one.
    all.push_back(
        extend<I>(impactAnalysis, "RepositoryImpactAnalysis",
                  {ZR_OP(getObjectResource), ZR_OP(analyzeObject), ZR_OP(setResourceResolver),
                   ZR_OP(removeDependentResources), ZR_OP(getDataResource), ZR_OP(renameResource),
                   ZR_OP(removeResourceIfNotUsed)}));
  }
  {
    using I = ZrTableCreateNS::ZrCreateSpecDoc;
    all.push_back(orderOf<I>("ZrCreateSpecDoc", kNoDestructor,
                             {ZR_OP(release), ZR_OP(load), ZR_OP(getErrorMessage),
                              ZR_OP(getTableCommands), ZR_OP(getIndexCommands)}));
  }
  {
    using I = ZrTableCreateNS::ZrCommandCursor;
    // Slots 0 to 2, with release ahead of next. In ReposDataAccessCursor the order is the reverse,
    // so the two cursors cannot be handled through one assumed layout.
    all.push_back(orderOf<I>("ZrCommandCursor", kNoDestructor,
                             {ZR_OP(release), ZR_OP(next), ZR_OP(getCommand)}));
  }
  return all;
}

#undef ZR_OP

// Holds no state of its own: the cases share nothing, and one interface that fails does not keep
// the others from being checked. The class name becomes part of each test's full name.
class InterfaceOrderTest : public testing::TestWithParam<InterfaceOrder> {};

// Runs once for each interface. The assertions are of the fatal kind, so a case ends at its first
// mismatch instead of listing every later operation that was shifted along with it.
TEST_P(InterfaceOrderTest, OperationsSitInTheirSlots) {
  const InterfaceOrder& order = GetParam();
  // Comes before the slots are looked at, because one destructor too many or too few can shift all
  // operations by two, and the message about the first operation would then point at the wrong
  // cause.
  ASSERT_EQ(order.hasVirtualDestructor, order.destructor == kDestructorFirst)
      << (order.hasVirtualDestructor ? "a destructor slot that hosts do not expect"
                                     : "no destructor slot where hosts expect one");
  // A virtual destructor takes two entries (the complete and the deleting destructor).
  std::ptrdiff_t expected = order.destructor == kDestructorFirst ? 2 : 0;
  // For RepositoryStore the wanted slots are 2 to 6. If a new operation were declared between
  // endTransaction and getErrorMessage, the first two would still match 2 and 3, and
  // getErrorMessage would be measured at 5 where 4 is wanted, so the case would stop there and
  // name it.
  for (const Operation& operation : order.operations) {
    // Checked before the position: otherwise the value -1 would fail the comparison below with a
    // message about an operation that was moved, which is not what happened.
    ASSERT_NE(operation.slot, kNoSlot)
        << operation.name << " is not virtual, or lives in another base's table";
    // The first operation out of place names the fault; those after it follow it.
    ASSERT_EQ(operation.slot, expected)
        << operation.name << " sits where hosts call another operation: one was moved, added or "
        << "removed before it";
    // Rises by exactly one per listed operation, which is what makes a gap fail: an operation in
    // the header that is missing from the middle of the list leaves the next one a slot higher
    // than wanted.
    ++expected;
  }
}

// Each element returned by interfaces() becomes one test, so a new block there needs no change
// here. The prefix and the interface's name complete the test's name, as in
// Interfaces/InterfaceOrderTest.OperationsSitInTheirSlots/Repository.
INSTANTIATE_TEST_SUITE_P(Interfaces, InterfaceOrderTest, testing::ValuesIn(interfaces()),
                         [](const testing::TestParamInfo<InterfaceOrder>& info) {
                           // Without this function the cases would be numbered by position, and
                           // adding a block in the middle of interfaces() would rename those after
                           // it. GoogleTest requires the returned names to be unique, so two
                           // blocks cannot share one.
                           return info.param.name;
                         });

}  // namespace
