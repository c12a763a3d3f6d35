#ifndef ZORVANEX_ZORVANEX_H_
#define ZORVANEX_ZORVANEX_H_

// Everything a host program needs: the exported entry points, the host-facing interfaces and the
// public C APIs of the platform (configuration, logging, messages, repository events and the
// repository registry).
#include "zorvanex/zr_action_event.h"
#include "zorvanex/zr_callbacks.h"
#include "zorvanex/zr_common_store.h"
#include "zorvanex/zr_config.h"
#include "zorvanex/zr_event_queue.h"
#include "zorvanex/zr_explorer_store.h"
#include "zorvanex/zr_export.h"
#include "zorvanex/zr_field_mapping.h"
#include "zorvanex/zr_fio_codes.h"
#include "zorvanex/zr_folder_manager.h"
#include "zorvanex/zr_impact_analysis.h"
#include "zorvanex/zr_import_export.h"
#include "zorvanex/zr_log.h"
#include "zorvanex/zr_messages.h"
#include "zorvanex/zr_metadata_store.h"
#include "zorvanex/zr_monitor_store.h"
#include "zorvanex/zr_ncoa_store.h"
#include "zorvanex/zr_profile_store.h"
#include "zorvanex/zr_refdata_store.h"
#include "zorvanex/zr_release_ptr.h"
#include "zorvanex/zr_repos_cursor.h"
#include "zorvanex/zr_repository.h"
#include "zorvanex/zr_repository_admin.h"
#include "zorvanex/zr_repository_events.h"
#include "zorvanex/zr_repository_registry.h"
#include "zorvanex/zr_schema_report.h"
#include "zorvanex/zr_store.h"
#include "zorvanex/zr_table_create_spec_doc.h"
#include "zorvanex/zr_version.h"

#endif  // ZORVANEX_ZORVANEX_H_
