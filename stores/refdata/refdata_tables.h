/*
 * Describes the store's schema as constants in three layers: a column array per table, a
 * StoreTable that joins the array to its key, id column and creation date flag, and a list of
 * pointers to them all. An array and its table share one name and are told apart only by the
 * refdata_columns namespace. Ids and creation dates live in the StoreTable, not in the arrays. A
 * new table needs an entry in each layer and a larger array size: too small a size fails to
 * compile, too large a one leaves a null pointer at the end.
 */
#ifndef ZORVANEX_STORES_REFDATA_REFDATA_TABLES_H_
#define ZORVANEX_STORES_REFDATA_REFDATA_TABLES_H_

// The tables of the reference data store. The compiled-in catalogue does not hold them: the table
// set REFDATA (etc/reposcreate/refdata.xml) creates them, and this description says what the
// store's statements name of each: its id column (none for a link table, whose rows are known by
// their columns alone), whether it ends with a creation date, and its other columns in the order
// the inserts write them, with the declared width of each text.

#include <array>

#include "stores/kit/store_table.h"

namespace refdata_columns {

// Eight columns here, and the table adds ID in front and a creation date at the end, ten in all.
// Integer and date columns give no width.
inline constexpr StoreColumn kRDACTS[] = {
    {"ACTNAME", ColumnKind::kText, 50}, {"ACTTYPE", ColumnKind::kText, 30},
    {"AUTHSVR", ColumnKind::kText, 50}, {"EMAIL", ColumnKind::kText, 200},
    {"PHONE", ColumnKind::kText, 50},   {"ADDRESS", ColumnKind::kText, 255},
    {"NOTIFY", ColumnKind::kText, 255}, {"DEFROLID", ColumnKind::kInteger}};
// ROLETYPE holds a single character, so a longer type code would not fit the declared width.
inline constexpr StoreColumn kRDROLS[] = {{"ROLENAME", ColumnKind::kText, 50},
                                          {"DESCRPTN", ColumnKind::kText, 255},
                                          {"ROLETYPE", ColumnKind::kText, 1}};
// PERMISON is the one-letter code and POSITION the rank: the standard rows run from 'D' at 1 to
// 'F' at 5.
inline constexpr StoreColumn kRDOPRS[] = {{"PERMISON", ColumnKind::kText, 1},
                                          {"DESCRPTN", ColumnKind::kText, 255},
                                          {"POSITION", ColumnKind::kInteger}};
// With no id column, a row can only be found by these values. All three are integers, so binding
// them in the wrong order raises no type error.
inline constexpr StoreColumn kRDDOPR[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"ACCTID", ColumnKind::kInteger},
                                          {"PERMSID", ColumnKind::kInteger}};
// Keyed by DOMVERID where kRDDOPR has DOMAINID, so a level here belongs to one version and not to
// the whole domain.
inline constexpr StoreColumn kRDDVPR[] = {{"DOMVERID", ColumnKind::kInteger},
                                          {"ACCTID", ColumnKind::kInteger},
                                          {"PERMSID", ColumnKind::kInteger}};
// Same columns as kRDDOPR: only the table a statement names tells a level on the attributes from
// one on the domain itself.
inline constexpr StoreColumn kRDDATP[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"ACCTID", ColumnKind::kInteger},
                                          {"PERMSID", ColumnKind::kInteger}};
// ITEMID names the item and not its node in a tree, and no column holds a version, so the row
// itself does not limit the level to one version.
inline constexpr StoreColumn kRDITPR[] = {{"ITEMID", ColumnKind::kInteger},
                                          {"ACCTID", ColumnKind::kInteger},
                                          {"PERMSID", ColumnKind::kInteger}};
// The item attribute is spelled ITATTRID here but ITEATTID in kRDIAVR, kRDITVV and kRDIMSG, so
// statements cannot share the name.
inline constexpr StoreColumn kRDITAP[] = {{"ITATTRID", ColumnKind::kInteger},
                                          {"ACCTID", ColumnKind::kInteger},
                                          {"PERMSID", ColumnKind::kInteger}};
// Has the shape of the permission tables, but the third column is a role's id and not a permission
// level's.
inline constexpr StoreColumn kRDDACC[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"ACCTID", ColumnKind::kInteger},
                                          {"ROLEID", ColumnKind::kInteger}};
// The standard rows are looked up by LANGNAME, so renaming a language in the table makes its
// lookup miss. Their two-letter codes fit well within the width of 5.
inline constexpr StoreColumn kRDLANS[] = {{"LANGNAME", ColumnKind::kText, 50},
                                          {"CODE", ColumnKind::kText, 5}};
// ATTTYPE is the name the standard rows are found by, such as 'SINGLELINETEXT', and DESCRPTN is
// the text for people.
inline constexpr StoreColumn kRDATTY[] = {{"ATTTYPE", ColumnKind::kText, 50},
                                          {"DESCRPTN", ColumnKind::kText, 255}};
// DESCRPTN is part of the description although the standard inserts for this table write only ID
// and CONTYPE.
inline constexpr StoreColumn kRDATRC[] = {{"CONTYPE", ColumnKind::kText, 50},
                                          {"DESCRPTN", ColumnKind::kText, 255}};
// ATTRTYID and ATTRTYPE are easy to confuse: the first is an integer, the second a text of up to
// 255.
inline constexpr StoreColumn kRDATRS[] = {
    {"ATTRTYID", ColumnKind::kInteger},   {"CONTYID", ColumnKind::kInteger},
    {"ATTRNAME", ColumnKind::kText, 50},  {"DESCRPTN", ColumnKind::kText, 255},
    {"ATTRTYPE", ColumnKind::kText, 255}, {"LANGID", ColumnKind::kInteger}};
// The table has its own ID, which lets a version refer to the pair of domain and language by one
// number.
inline constexpr StoreColumn kRDDOLG[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"LANGID", ColumnKind::kInteger}};
// DOMLANID refers to a row of kRDDOLG and not to a language: if domain 3 has language 5 under ID
// 8, version 2 holds (2, 8).
inline constexpr StoreColumn kRDDOLV[] = {{"DOMVERID", ColumnKind::kInteger},
                                          {"DOMLANID", ColumnKind::kInteger}};
// As with languages, the pair gets its own ID, so versions and values can point at the attribute
// as this domain uses it.
inline constexpr StoreColumn kRDDOAT[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"ATTRIBID", ColumnKind::kInteger}};
// Carries DOMAINID beside DOMVERID, so the domain can be filtered without a join, but an insert
// has to keep the two in agreement.
inline constexpr StoreColumn kRDDATV[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"DOMATTID", ColumnKind::kInteger},
                                          {"DOMVERID", ColumnKind::kInteger},
                                          {"ISDEFALT", ColumnKind::kText, 1}};
// The default flag is ISDFAULT here but ISDEFALT in kRDDATV, and the domain attribute is DOMATRID
// here but DOMATTID there. Statements must use each table's own spelling.
inline constexpr StoreColumn kRDDOAV[] = {{"DOMATRID", ColumnKind::kInteger},
                                          {"VALUE", ColumnKind::kText, 255},
                                          {"ISDFAULT", ColumnKind::kText, 1},
                                          {"LANGID", ColumnKind::kInteger}};
// DOATVLID points at a value row of kRDDOAV, so one stored value can serve several versions
// without being copied.
inline constexpr StoreColumn kRDDAVV[] = {{"DOMVERID", ColumnKind::kInteger},
                                          {"DOATVLID", ColumnKind::kInteger}};
// The table's id column is DOMASSID and not ID, unlike the other tables that have one, so
// statements must take the name from the StoreTable.
inline constexpr StoreColumn kRDDOAS[] = {{"DOMAINID", ColumnKind::kInteger},
                                          {"ASSNAME", ColumnKind::kText, 50}};
// LOCKDATE is an ordinary column that an insert writes in its place. The creation date is separate
// and comes last, after CONFTYP.
inline constexpr StoreColumn kRDDOMS[] = {
    {"DOMNAME", ColumnKind::kText, 50}, {"DESCRPTN", ColumnKind::kText, 255},
    {"DOMTYPE", ColumnKind::kText, 2},  {"ENABLED", ColumnKind::kText, 1},
    {"ACTIVE", ColumnKind::kText, 1},   {"SCOPE", ColumnKind::kText, 1},
    {"DEFLANID", ColumnKind::kInteger}, {"ISLOCKED", ColumnKind::kText, 1},
    {"OWNERID", ColumnKind::kInteger},  {"LOCKBYID", ColumnKind::kInteger},
    {"LOCKDATE", ColumnKind::kDate},    {"CONFTYP", ColumnKind::kText, 1}};
// Repeats the domain's ENABLED, ACTIVE, SCOPE and lock columns, so a version has a state of its
// own. The account column is ACCTID here, where kRDDOMS has OWNERID.
inline constexpr StoreColumn kRDDOVR[] = {
    {"DOMAINID", ColumnKind::kInteger}, {"VERSION", ColumnKind::kInteger},
    {"LABEL", ColumnKind::kText, 255},  {"ENABLED", ColumnKind::kText, 1},
    {"ACTIVE", ColumnKind::kText, 1},   {"SCOPE", ColumnKind::kText, 1},
    {"ACCTID", ColumnKind::kInteger},   {"ISLOCKED", ColumnKind::kText, 1},
    {"LOCKBYID", ColumnKind::kInteger}, {"LOCKDATE", ColumnKind::kDate}};
// Has no domain or version column: an item is tied to a version only through its nodes in kRDITVR.
inline constexpr StoreColumn kRDDOIT[] = {
    {"ITEMKEY", ColumnKind::kText, 50}, {"ITEMVAL", ColumnKind::kText, 255},
    {"ENABLED", ColumnKind::kText, 1},  {"ACTIVE", ColumnKind::kText, 1},
    {"SCOPE", ColumnKind::kText, 1},    {"ACCTID", ColumnKind::kInteger}};
// Level, lineage and parent are kept per version, so one item can stand at different places in the
// trees of two versions.
inline constexpr StoreColumn kRDITVR[] = {{"DOMVERID", ColumnKind::kInteger},
                                          {"ITEMID", ColumnKind::kInteger},
                                          {"ITEMLVL", ColumnKind::kInteger},
                                          {"LINEAGE", ColumnKind::kText, 255},
                                          {"PARNTID", ColumnKind::kInteger}};
// ITVERID refers to a node of kRDITVR and not to an item, so the attribute belongs to the item as
// it stands in one version's tree.
inline constexpr StoreColumn kRDDOIA[] = {{"ITVERID", ColumnKind::kInteger},
                                          {"ATTRIBID", ColumnKind::kInteger}};
// Holds only the text and its language. Which attribute and version a value belongs to is recorded
// in kRDITVV, so a value without a row there has no owner.
inline constexpr StoreColumn kRDITAV[] = {{"VALUE", ColumnKind::kText, 255},
                                          {"LANGID", ColumnKind::kInteger}};
// Two integers and no id: a row's presence is all it says, namely that the version has the item
// attribute.
inline constexpr StoreColumn kRDIAVR[] = {{"DOMVERID", ColumnKind::kInteger},
                                          {"ITEATTID", ColumnKind::kInteger}};
// The value comes before the attribute: value 9 of item attribute 4 in version 2 is the row (2, 9,
// 4).
inline constexpr StoreColumn kRDITVV[] = {{"DOMVERID", ColumnKind::kInteger},
                                          {"ITATVLID", ColumnKind::kInteger},
                                          {"ITEATTID", ColumnKind::kInteger}};
// TABLKYID means nothing without TABLNAME, since rows of two tables can have the same id. A row of
// a link table cannot be named this way, as it has no id.
inline constexpr StoreColumn kRDNOTS[] = {
    {"DOMAINID", ColumnKind::kInteger}, {"NOTETYPE", ColumnKind::kText, 1},
    {"TABLKYID", ColumnKind::kInteger}, {"TABLNAME", ColumnKind::kText, 30},
    {"TEXT", ColumnKind::kText, 255},   {"LANGID", ColumnKind::kInteger},
    {"ACCTID", ColumnKind::kInteger}};
// Names its version by DOMAINID and VERSION together, the pair found in kRDDOVR, and not by a
// DOMVERID as the link tables do.
inline constexpr StoreColumn kRDPUBS[] = {
    {"PUBNAME", ColumnKind::kText, 50}, {"PUBTYPE", ColumnKind::kText, 50},
    {"DOMAINID", ColumnKind::kInteger}, {"VERSION", ColumnKind::kInteger},
    {"DSN", ColumnKind::kText, 50},     {"SCHEMANM", ColumnKind::kText, 50}};
// One wide row of 24 columns carries an item, its attribute and its value through an import, with
// ids beside the texts. LINEAGE, ITEMLVL and ATTVALUE match the kinds and widths of their
// counterparts in kRDITVR and kRDITAV, so they can be copied without being cut. The flags come in
// three pairs: IMPFLAG and VERFLAG, then the same two with a V or an A in front.
inline constexpr StoreColumn kRDIMSG[] = {
    {"ITEMID", ColumnKind::kInteger},     {"VALUECOL", ColumnKind::kText, 255},
    {"DISPYCOL", ColumnKind::kText, 255}, {"PARNTCOL", ColumnKind::kText, 255},
    {"PARNTID", ColumnKind::kInteger},    {"DOMVERID", ColumnKind::kInteger},
    {"PROFILE", ColumnKind::kInteger},    {"IMPFLAG", ColumnKind::kText, 1},
    {"VERFLAG", ColumnKind::kText, 1},    {"PARKYCOL", ColumnKind::kText, 255},
    {"LINEAGE", ColumnKind::kText, 255},  {"ITEMLVL", ColumnKind::kInteger},
    {"ITVERID", ColumnKind::kInteger},    {"ATTRIBID", ColumnKind::kInteger},
    {"VALUEID", ColumnKind::kInteger},    {"LANGID", ColumnKind::kInteger},
    {"ATTVALUE", ColumnKind::kText, 255}, {"VIMPFLAG", ColumnKind::kText, 1},
    {"AIMPFLAG", ColumnKind::kText, 1},   {"VVERFLAG", ColumnKind::kText, 1},
    {"AVERFLAG", ColumnKind::kText, 1},   {"ATTRKEY", ColumnKind::kInteger},
    {"VALUEKEY", ColumnKind::kInteger},   {"ITEATTID", ColumnKind::kInteger}};
// ITEMID comes first here, while kRDITVR begins with DOMVERID, so parameters bound for one table
// are in the wrong order for the other.
inline constexpr StoreColumn kRDTMPI[] = {{"ITEMID", ColumnKind::kInteger},
                                          {"DOMVERID", ColumnKind::kInteger}};
// Unlike kRDTMPI this table has its own ID, which the insert has to supply ahead of these three.
inline constexpr StoreColumn kRDIMAT[] = {{"ITEMID", ColumnKind::kInteger},
                                          {"ITVERID", ColumnKind::kInteger},
                                          {"DOMVERID", ColumnKind::kInteger}};
// Every column is an integer, even ISATTRIB, while flags in the other tables are one-character
// texts. PROFILE is also a column of the staging rows in kRDIMSG.
inline constexpr StoreColumn kRDIMCL[] = {{"SOURCCOL", ColumnKind::kInteger},
                                          {"POSITION", ColumnKind::kInteger},
                                          {"PROFILE", ColumnKind::kInteger},
                                          {"SYSTMCOL", ColumnKind::kInteger},
                                          {"ISATTRIB", ColumnKind::kInteger}};
}  // namespace refdata_columns

// Accounts
inline constexpr StoreTable kRDACTS{TableKey{"RDACTS"}, "ID", true, refdata_columns::kRDACTS};
// Roles
inline constexpr StoreTable kRDROLS{TableKey{"RDROLS"}, "ID", false, refdata_columns::kRDROLS};
// Permission levels
inline constexpr StoreTable kRDOPRS{TableKey{"RDOPRS"}, "ID", false, refdata_columns::kRDOPRS};
// An account's permission level on a domain
inline constexpr StoreTable kRDDOPR{TableKey{"RDDOPR"}, "", false, refdata_columns::kRDDOPR};
// An account's permission level on a domain version
inline constexpr StoreTable kRDDVPR{TableKey{"RDDVPR"}, "", false, refdata_columns::kRDDVPR};
// An account's permission level on a domain's attributes
inline constexpr StoreTable kRDDATP{TableKey{"RDDATP"}, "", false, refdata_columns::kRDDATP};
// An account's permission level on an item
inline constexpr StoreTable kRDITPR{TableKey{"RDITPR"}, "", false, refdata_columns::kRDITPR};
// An account's permission level on an item attribute
inline constexpr StoreTable kRDITAP{TableKey{"RDITAP"}, "", false, refdata_columns::kRDITAP};
// An account's role in a domain
inline constexpr StoreTable kRDDACC{TableKey{"RDDACC"}, "", false, refdata_columns::kRDDACC};
// Languages
inline constexpr StoreTable kRDLANS{TableKey{"RDLANS"}, "ID", false, refdata_columns::kRDLANS};
// Attribute types
inline constexpr StoreTable kRDATTY{TableKey{"RDATTY"}, "ID", false, refdata_columns::kRDATTY};
// Attribute content types
inline constexpr StoreTable kRDATRC{TableKey{"RDATRC"}, "ID", false, refdata_columns::kRDATRC};
// Attributes
inline constexpr StoreTable kRDATRS{TableKey{"RDATRS"}, "ID", true, refdata_columns::kRDATRS};
// A domain's languages
inline constexpr StoreTable kRDDOLG{TableKey{"RDDOLG"}, "ID", false, refdata_columns::kRDDOLG};
// A domain language in a version
inline constexpr StoreTable kRDDOLV{TableKey{"RDDOLV"}, "", false, refdata_columns::kRDDOLV};
// A domain's attributes
inline constexpr StoreTable kRDDOAT{TableKey{"RDDOAT"}, "ID", false, refdata_columns::kRDDOAT};
// A domain attribute in a version
inline constexpr StoreTable kRDDATV{TableKey{"RDDATV"}, "", false, refdata_columns::kRDDATV};
// Values of a domain attribute
inline constexpr StoreTable kRDDOAV{TableKey{"RDDOAV"}, "ID", false, refdata_columns::kRDDOAV};
// A domain attribute value in a version
inline constexpr StoreTable kRDDAVV{TableKey{"RDDAVV"}, "", false, refdata_columns::kRDDAVV};
// A domain's associations
inline constexpr StoreTable kRDDOAS{TableKey{"RDDOAS"}, "DOMASSID", false,
                                    refdata_columns::kRDDOAS};
// Domains
inline constexpr StoreTable kRDDOMS{TableKey{"RDDOMS"}, "ID", true, refdata_columns::kRDDOMS};
// Domain versions
inline constexpr StoreTable kRDDOVR{TableKey{"RDDOVR"}, "ID", true, refdata_columns::kRDDOVR};
// Items
inline constexpr StoreTable kRDDOIT{TableKey{"RDDOIT"}, "ID", false, refdata_columns::kRDDOIT};
// An item's node in a version's tree
inline constexpr StoreTable kRDITVR{TableKey{"RDITVR"}, "ID", true, refdata_columns::kRDITVR};
// An attribute of an item node
inline constexpr StoreTable kRDDOIA{TableKey{"RDDOIA"}, "ID", false, refdata_columns::kRDDOIA};
// Item attribute values
inline constexpr StoreTable kRDITAV{TableKey{"RDITAV"}, "ID", false, refdata_columns::kRDITAV};
// An item attribute in a version
inline constexpr StoreTable kRDIAVR{TableKey{"RDIAVR"}, "", false, refdata_columns::kRDIAVR};
// An item attribute value in a version
inline constexpr StoreTable kRDITVV{TableKey{"RDITVV"}, "", false, refdata_columns::kRDITVV};
// Notes on a row of any table
inline constexpr StoreTable kRDNOTS{TableKey{"RDNOTS"}, "ID", true, refdata_columns::kRDNOTS};
// Publications of a domain version
inline constexpr StoreTable kRDPUBS{TableKey{"RDPUBS"}, "ID", false, refdata_columns::kRDPUBS};
// Import staging rows
inline constexpr StoreTable kRDIMSG{TableKey{"RDIMSG"}, "ID", true, refdata_columns::kRDIMSG};
// Items of an import
inline constexpr StoreTable kRDTMPI{TableKey{"RDTMPI"}, "", false, refdata_columns::kRDTMPI};
// Attributes of an import
inline constexpr StoreTable kRDIMAT{TableKey{"RDIMAT"}, "ID", false, refdata_columns::kRDIMAT};
// Column map of an import
inline constexpr StoreTable kRDIMCL{TableKey{"RDIMCL"}, "", false, refdata_columns::kRDIMCL};

// Every table of the store, in the order above.
inline constexpr std::array<const StoreTable*, 34> kRefDataTables = {
    &kRDACTS, &kRDROLS, &kRDOPRS, &kRDDOPR, &kRDDVPR, &kRDDATP, &kRDITPR, &kRDITAP, &kRDDACC,
    &kRDLANS, &kRDATTY, &kRDATRC, &kRDATRS, &kRDDOLG, &kRDDOLV, &kRDDOAT, &kRDDATV, &kRDDOAV,
    &kRDDAVV, &kRDDOAS, &kRDDOMS, &kRDDOVR, &kRDDOIT, &kRDITVR, &kRDDOIA, &kRDITAV, &kRDIAVR,
    &kRDITVV, &kRDNOTS, &kRDPUBS, &kRDIMSG, &kRDTMPI, &kRDIMAT, &kRDIMCL};

#endif  // ZORVANEX_STORES_REFDATA_REFDATA_TABLES_H_
