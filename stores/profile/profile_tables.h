#ifndef ZORVANEX_STORES_PROFILE_PROFILE_TABLES_H_
#define ZORVANEX_STORES_PROFILE_PROFILE_TABLES_H_

// Logical table keys of the catalogue that the profile store names in its statements; each is
// also the key of its id counter where the table has one.

#include "stores/kit/base_rda_impl.h"
// The common store's tables the profile store reads (GCATS, NOTCAT, CUSTM, RULE).
#include "stores/kit/store_tables.h"

inline constexpr TableKey kREPORT{"REPORT"};
inline constexpr TableKey kJOB{"JOB"};
inline constexpr TableKey kJOBCFG{"JOBCFG"};
inline constexpr TableKey kEXELOG{"EXELOG"};
inline constexpr TableKey kDSN{"DSN"};
inline constexpr TableKey kTBL{"TBL"};
inline constexpr TableKey kFLD{"FLD"};
inline constexpr TableKey kPKFK{"PKFK"};
inline constexpr TableKey kFLDRDA{"FLDRDA"};
inline constexpr TableKey kMATCH{"MATCH"};
inline constexpr TableKey kTFINF{"TFINF"};
inline constexpr TableKey kTFFINF{"TFFINF"};
inline constexpr TableKey kPTILE{"PTILE"};
inline constexpr TableKey kOUTLR{"OUTLR"};
inline constexpr TableKey kFLDPRP{"FLDPRP"};
inline constexpr TableKey kFLDGCM{"FLDGCM"};
inline constexpr TableKey kRDACFG{"RDACFG"};
inline constexpr TableKey kRDARES{"RDARES"};
inline constexpr TableKey kTBLNOT{"TBLNOT"};
inline constexpr TableKey kFLDNOT{"FLDNOT"};
inline constexpr TableKey kALERT{"ALERT"};
inline constexpr TableKey kALPROP{"ALPROP"};
inline constexpr TableKey kCHT{"CHT"};
inline constexpr TableKey kCHTTAB{"CHTTAB"};
inline constexpr TableKey kCHTCAT{"CHTCAT"};
inline constexpr TableKey kCHTDAT{"CHTDAT"};
inline constexpr TableKey kPCMOUT{"PCMOUT"};
inline constexpr TableKey kPBROUT{"PBROUT"};
inline constexpr TableKey kPBRLOG{"PBRLOG"};

// The profile-job definitions: the job, then the tables of its parts.
inline constexpr TableKey kJSETUP{"JSETUP"};
inline constexpr TableKey kJKEYVL{"JKEYVL"};
inline constexpr TableKey kJRCFGS{"JRCFGS"};
inline constexpr TableKey kJDSN{"JDSN"};
inline constexpr TableKey kJTABLE{"JTABLE"};
inline constexpr TableKey kJFLD{"JFLD"};
inline constexpr TableKey kJFRDA{"JFRDA"};
inline constexpr TableKey kJFLDME{"JFLDME"};
inline constexpr TableKey kJFLDPR{"JFLDPR"};
inline constexpr TableKey kJLNKFL{"JLNKFL"};
inline constexpr TableKey kJTBLME{"JTBLME"};
inline constexpr TableKey kJCMDMA{"JCMDMA"};
inline constexpr TableKey kJTBLRU{"JTBLRU"};
inline constexpr TableKey kJTBLMA{"JTBLMA"};
inline constexpr TableKey kJGMET{"JGMET"};
inline constexpr TableKey kJALERT{"JALERT"};
inline constexpr TableKey kJALPRP{"JALPRP"};
inline constexpr TableKey kJCHART{"JCHART"};
inline constexpr TableKey kJCHPRP{"JCHPRP"};
// The part tables of a job definition, each row carrying the job's SU_ID; cleared in this order.
inline constexpr TableKey kJobPartTables[] = {
    kJFRDA, kJRCFGS, kJFLD,   kJTBLMA, kJTBLRU, kJLNKFL, kJFLDME, kJTABLE, kJDSN,
    kJGMET, kJKEYVL, kJCMDMA, kJTBLME, kJCHPRP, kJCHART, kJALPRP, kJALERT, kJFLDPR,
};

#endif  // ZORVANEX_STORES_PROFILE_PROFILE_TABLES_H_
