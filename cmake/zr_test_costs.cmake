# Seconds each of the longest ctest entries took in a run of scripts/test.sh's build beside two
# other entries. ctest starts the entries of highest cost first, so on a machine with few cores the
# long ones do not start last and leave the others' cores idle at the end. A run writes its own
# measures into Testing/Temporary/CTestCostData.txt, which take over from these; an entry not
# listed costs nothing and runs after the listed ones.
set(ZR_TEST_COSTS
  "zr_install_subproject_host=300"
  "zr_profile_migration_tests:ProfileStoreKillTest=60"
  "zr_repository_distribution_tests:RepositoryCopyTest=400"
  "zr_services_tests:Engines/RuleDocumentTest=240"
  "zr_stores_kit_tests:Families/UniqueKeyWritersTest=320"
  "zr_services_tests:Engines/TaskDocumentTest=147"
  "zr_repository_upgrade_tests:Routes/UpgradeTest=220"
  "zr_repository_open_tests:Engines/CounterAtIntMaxTest=138"
  "zr_repository_distribution_tests:RepositoryCopyKillTest=90"
  "zr_services_tests:Engines/ExportRaceTest=115"
  "zr_repository_open_tests:Routes/RepositoryFactoriesTest=94"
  "zr_services_tests:Engines/ImportExportManagerTest=88"
  "zr_services_tests:Engines/ProfileJobImportTest=87"
  "zr_services_tests:Engines/ObjectAnalysisTest=73"
  "zr_services_tests:Engines/CollectionDocumentTest=64"
  "zr_rda_dac_tests:Engines/RdaTransactionTest=62"
  "zr_stores_kit_tests:Ninety/DefaultServerRuleWritersTest=170"
  "zr_repository_distribution_tests:Routes/ExportWritersTest=30"
  "zr_profile_migration_tests:ProfileStoreWriterTest=60"
  "zr_repository_create_tests:Engines/TableSetsTest=59"
  "zr_stores_ncoa_tests:Engines/NcoaExportRunsTest=57"
  "zr_stores_refdata_tests:Engines/RefDataDeletesTest=57"
  "zr_stores_refdata_tests:Engines/RefDataItemsTest=56"
  "zr_stores_kit_tests:FiftyTwo/DefaultServerRuleWritersTest=120"
  "zr_services_tests:Engines/CustomMetricDocumentsTest=55"
  "zr_repository_upgrade_tests:Engines/DataUpgradeTest=53"
  "zr_stores_refdata_tests:Engines/RefDataFrameTest=52"
  "zr_stores_ncoa_tests:Engines/NcoaPafsTest=51"
  "zr_stores_kit_tests:SixtyFour/DefaultServerRuleWritersTest=50"
  "zr_services_tests:Engines/FolderManagerTest=50"
  "zr_stores_ncoa_tests:Engines/NcoaUpdatesTest=49"
  "zr_services_tests:Engines/ImpactAnalysisTest=49"
  "zr_services_tests:Engines/MonitorObjectDocumentTest=48"
  "zr_repository_create_tests:Engines/SeedDataTest=47"
  "zr_repository_create_tests:Engines/RepositoryCreateTest=45"
  "zr_repository_upgrade_tests:Engines/RelinkTest=45"
  "zr_stores_ncoa_tests:Engines/NcoaPartiesTest=44"
  "zr_services_tests:Engines/ProfileJobExportTest=43"
  "zr_stores_refdata_tests:Engines/RefDataDomainLinksTest=42"
  "zr_repository_create_tests:Engines/CreateScriptTest=42"
  "zr_admin_entry_tests:RepositoryAdminList=42"
  "zr_stores_refdata_tests:Engines/RefDataAccountsTest=42"
  "zr_stores_common_tests:Engines/FieldMappingTest=42"
  "zr_install_cmake_host=41"
  "zr_stores_refdata_tests:Engines/RefDataNotesTest=40"
  "zr_profile_migration_tests:ProfileStoreUpgradeTest=40"
  "zr_stores_refdata_tests:Engines/RefDataDomainsTest=40"
  "zr_repository_open_tests:Routes/RepositoryOpenTest=38"
  "zr_stores_profile_tests:Engines/ProfileDeleteReportTest=38"
  "zr_stores_ncoa_tests:Engines/NcoaPafListsTest=37"
  "zr_install_pkgconfig_host=36"
  "zr_stores_monitor_tests:Engines/MonitorDashboardsTest=34"
  "zr_fuzz_replay=33"
  "zr_repository_upgrade_tests:Engines/ShippedTableSetTest=31"
  "zr_stores_ncoa_tests:Engines/NcoaStoreTest=30"
  "zr_rda_dac_tests:Engines/RdaLongTextTest=29"
  "zr_stores_common_tests:Engines/KeyValueWritersTest=29"
  "zr_rda_ddl_tests:Engines/RdaTableDdlTest=29"
  "zr_stores_refdata_tests:Engines/RefDataLanguagesTest=29"
  "zr_install_deb_package=29"
  "zr_rda_dac_tests:Engines/RdaBinderTest=28"
  "zr_dac_pgsql_tests:PgDriverTest=28"
  "zr_stores_profile_tests:Engines/ProfileEndToEndTest=28"
  "zr_services_tests:Engines/EventQueueManagerTest=26"
  "zr_admin_entry_tests:RepositoryListFile=26"
  "zr_rda_dac_tests:Engines/RdaCursorTest=25"
  "zr_stores_monitor_tests:Engines/MonitorTaskRulesTest=24"
  "zr_stores_common_tests:Engines/CommonRepositoryTest=24"
  "zr_stores_explorer_tests:Engines/ExplorerProjectsTest=24"
  "zr_stores_profile_tests:Engines/LongTextLookupsTest=24"
  "zr_profile_migration_tests:ProfileMigrationTest=23"
  "zr_format_check=23"
  "zr_admin_host_tests:HostRepository=22"
  "zr_repository_distribution_tests:Engines/TableExportTest=22"
  "zr_repository_upgrade_tests:File/DirectUpgradeTest=22"
  "zr_services_tests:Engines/DataExplorationDocumentTest=21"
  "zr_stores_monitor_tests:Engines/MonitorPropertiesTest=20"
  "zr_stores_common_tests:Engines/CommonRulesTest=19"
  "zr_stores_kit_tests:Engines/UniqueKeyProcessesTest=19"
  "zr_stores_kit_tests:Engines/StoreHelpersTest=18"
  "zr_stores_profile_tests:Engines/ProfileJobLifecycleTest=18"
  "zr_services_tests:RoundTripProfileJobTest=17"
  "zr_rda_dac_tests:Engines/RdaBulkLoadTest=16"
  "zr_repository_create_tests:Engines/IdCounterRebuildTest=16"
  "zr_repository_upgrade_tests:NcoaUpgradeFailure=16"
  "zr_stores_profile_tests:Engines/ProfileBusyTest=15"
)

# Suites whose cases ctest runs as several entries side by side ("<entry>=<number of entries>"):
# each entry runs its share of the suite's cases (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) and
# costs its share of the suite's cost. A suite of many cases that would otherwise hold one core
# past the others.
set(ZR_TEST_SHARDS
  "zr_repository_distribution_tests:RepositoryCopyTest=5"
  "zr_stores_kit_tests:Families/UniqueKeyWritersTest=4"
  "zr_services_tests:Engines/RuleDocumentTest=3"
  "zr_repository_upgrade_tests:Routes/UpgradeTest=3"
  "zr_services_tests:Engines/TaskDocumentTest=2"
  "zr_services_tests:Engines/ImportExportManagerTest=2"
  "zr_services_tests:Engines/ImpactAnalysisTest=2"
  "zr_services_tests:Engines/ObjectAnalysisTest=2"
  "zr_services_tests:Engines/ExportRaceTest=2"
  "zr_services_tests:Engines/CollectionDocumentTest=2"
  "zr_repository_distribution_tests:Engines/TableExportTest=2"
  "zr_repository_open_tests:Engines/CounterAtIntMaxTest=2"
  "zr_repository_open_tests:Routes/RepositoryFactoriesTest=2"
)

# Cases that the default run proves at a small scale (a few kills, a few rounds; they ask
# longRun(), tests/support/long_run.h) and the long target runs again at full scale, each in an
# entry of its own ("<program>:<suite>.<case>:long", label long) registered only for
# `ctest -C long`: scripts/test-long.sh runs them. Run it before resolving a change that touches
# what they cover.
set(ZR_TEST_LONG
  "zr_profile_migration_tests:ProfileStoreKillTest.KilledMigrationLeavesTheOldStoreOrTheWholeNewRepository"
  "zr_profile_migration_tests:ProfileStoreWriterTest.EveryRowAWriterCommitsIsAtThePath"
  "zr_stores_kit_tests:FiftyTwo/DefaultServerRuleWritersTest.EveryWriterCommitsAllItsRules/0"
  "zr_stores_kit_tests:SixtyFour/DefaultServerRuleWritersTest.EveryWriterCommitsAllItsRules/0"
  "zr_stores_kit_tests:Ninety/DefaultServerRuleWritersTest.EveryWriterCommitsAllItsRules/0"
  "zr_repository_distribution_tests:RepositoryCopyKillTest.AKilledCopyLeavesEveryTableAsItWasOrWholeAsCopied"
)

# zr_test_cost_of(<entry> <var>): the entry's cost, or empty when it is not listed.
function(zr_test_cost_of entry var)
  set(cost "")
  foreach(pair IN LISTS ZR_TEST_COSTS)
    if(pair MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL entry)
      set(cost ${CMAKE_MATCH_2})
      break()
    endif()
  endforeach()
  set(${var} "${cost}" PARENT_SCOPE)
endfunction()

# zr_test_shards_of(<entry> <var>): how many entries the suite's entry becomes (1 when unlisted).
function(zr_test_shards_of entry var)
  set(shards 1)
  foreach(pair IN LISTS ZR_TEST_SHARDS)
    if(pair MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL entry)
      set(shards ${CMAKE_MATCH_2})
      break()
    endif()
  endforeach()
  set(${var} ${shards} PARENT_SCOPE)
endfunction()

# zr_test_is_long(<program>:<suite>.<case> <var>): whether the long target runs the case.
function(zr_test_is_long name var)
  if(name IN_LIST ZR_TEST_LONG)
    set(${var} TRUE PARENT_SCOPE)
  else()
    set(${var} FALSE PARENT_SCOPE)
  endif()
endfunction()
