/*
 * Seeds four lookup tables through plain data: a row pairs a lookup with the insert to run when
 * the lookup finds nothing. The lookup goes by a natural name such as DESCRPTN or LANGNAME, not by
 * id, because the id is drawn anew for an insert and cannot tell whether the row is already there.
 * Code that walks the array takes the physical name and the id counter from the row's table, fills
 * in both statements, and binds the id as the one parameter.
 */
#ifndef ZORVANEX_STORES_REFDATA_REFDATA_STANDARD_ROWS_H_
#define ZORVANEX_STORES_REFDATA_REFDATA_STANDARD_ROWS_H_

// The standard content of the permission levels, attribute content types, attribute types and
// languages: constant rows that no operation of the store writes or reads. Each is a query that
// finds the row and an insert that writes it, both with one %s for the table's physical name; the
// insert's one marker takes a new id from the table's counter.

#include <string_view>

#include "stores/refdata/refdata_tables.h"

// One standard row with everything needed to look for it and to write it. Both statements must
// speak of the same natural name, or the lookup would keep missing the row that the insert wrote.
struct RefDataStandardRow {
  // Points at the shared inline description in refdata_tables.h, so the row owns nothing and the
  // pointer stays valid for the whole program.
  const StoreTable* table;
  // Tests the name alone: a row whose other columns, such as POSITION or CODE, hold different
  // values still counts as present.
  std::string_view exists;
  // Names its columns, so their order need not follow the table description: the RDOPRS inserts
  // put DESCRPTN before PERMISON.
  std::string_view insert;
};

// With physical name T and new id 7, the Greek entry looks for LANGNAME='Greek' in T and, if it is
// absent, writes (7, 'Greek', 'EL'). Padding spaces stand outside the quotes and never reach the
// table. Where a description is split over two literals, the space at the end of the first part
// keeps the words apart. The RDATRC inserts leave out DESCRPTN, so that column gets the database's
// default.
inline constexpr RefDataStandardRow kRefDataStandardRows[] = {
    {&kRDOPRS, "SELECT * FROM %s WHERE DESCRPTN='Denied'",
     "INSERT INTO %s (ID, DESCRPTN, PERMISON, POSITION) VALUES (?, 'Denied',       'D', 1)"},
    {&kRDOPRS, "SELECT * FROM %s WHERE DESCRPTN='Read'",
     "INSERT INTO %s (ID, DESCRPTN, PERMISON, POSITION) VALUES (?, 'Read',         'R', 2)"},
    {&kRDOPRS, "SELECT * FROM %s WHERE DESCRPTN='Write'",
     "INSERT INTO %s (ID, DESCRPTN, PERMISON, POSITION) VALUES (?, 'Write',        'W', 3)"},
    {&kRDOPRS, "SELECT * FROM %s WHERE DESCRPTN='Modify'",
     "INSERT INTO %s (ID, DESCRPTN, PERMISON, POSITION) VALUES (?, 'Modify',       'M', 4)"},
    {&kRDOPRS, "SELECT * FROM %s WHERE DESCRPTN='Full Control'",
     "INSERT INTO %s (ID, DESCRPTN, PERMISON, POSITION) VALUES (?, 'Full Control', 'F', 5)"},
    {&kRDATRC, "SELECT * FROM %s WHERE CONTYPE='RD_USER_ATTRIBUTE'",
     "INSERT INTO %s (ID, CONTYPE) VALUES (?, 'RD_USER_ATTRIBUTE')"},
    {&kRDATRC, "SELECT * FROM %s WHERE CONTYPE='RD_SYSTEM_ATTRIBUTE'",
     "INSERT INTO %s (ID, CONTYPE) VALUES (?, 'RD_SYSTEM_ATTRIBUTE')"},
    {&kRDATTY, "SELECT * FROM %s WHERE ATTTYPE='SINGLELINETEXT'",
     "INSERT INTO %s (ID, ATTTYPE, DESCRPTN) VALUES (?, 'SINGLELINETEXT', 'Single line of text 254 "
     "chars or less')"},
    {&kRDATTY, "SELECT * FROM %s WHERE ATTTYPE='SINGLESELECTLIST'",
     "INSERT INTO %s (ID, ATTTYPE, DESCRPTN) VALUES (?, 'SINGLESELECTLIST', 'List of values "
     "single selection')"},
    {&kRDATTY, "SELECT * FROM %s WHERE ATTTYPE='MULTILINETEXT'",
     "INSERT INTO %s (ID, ATTTYPE, DESCRPTN) VALUES (?, 'MULTILINETEXT', 'Multiline freeform text "
     "maximum size 500 chars')"},
    {&kRDATTY, "SELECT * FROM %s WHERE ATTTYPE='MULTISELECTLIST'",
     "INSERT INTO %s (ID, ATTTYPE, DESCRPTN) VALUES (?, 'MULTISELECTLIST', 'List of values "
     "multiple selection')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='English'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'English',   'EN')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Afrikaans'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Afrikaans', 'AF')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Chinese'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Chinese',   'ZH')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Czech'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Czech',     'CS')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Danish'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Danish',    'DA')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Finnish'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Finnish',   'FI')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='French'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'French',    'FR')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='German'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'German',    'DE')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Hungarian'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Hungarian', 'HU')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Italian'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Italian',   'IT')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Japanese'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Japanese',  'JA')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Korean'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Korean',    'KO')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Russian'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Russian',   'RU')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Slovak'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Slovak',    'SK')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Swedish'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Swedish',   'SV')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Dutch'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Dutch',     'NL')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Greek'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Greek',     'EL')"},
    {&kRDLANS, "SELECT * FROM %s WHERE LANGNAME='Spanish'",
     "INSERT INTO %s (ID, LANGNAME, CODE) VALUES (?, 'Spanish',   'ES')"},
};

#endif  // ZORVANEX_STORES_REFDATA_REFDATA_STANDARD_ROWS_H_
