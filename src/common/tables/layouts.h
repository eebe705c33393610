// The layouts of the program's own tables, as data. Each creator makes its
// table from one of these; the upgraders rebuild old tables to them; tests and
// other code compare a file's definitions against them.
//
// Type mapping used throughout: text -> C of the given width; 16-bit whole
// number -> N 6; 32-bit whole number -> N 11; double -> N 19 with 4 decimals;
// date -> D; yes/no -> L.
#pragma once

#include <string_view>

#include "common/tables/table_def.h"

namespace qm::common::tables {

// Raw X12 segments with their loop keys (RAW_ANSI.dbf); also the layout of a
// carrier's <abbr>ANSI work table.
const TableDef& RAW_ANSI();
// Raw NSF records with their keys (RAW_NSF.dbf); also <abbr>NSF.
const TableDef& RAW_NSF();
// The claims of the current run (HIST_TMP.dbf).
const TableDef& HIST_TMP();
// Errors, exclusions and user actions of a run (Errors.dbf).
const TableDef& ERRORS();
// The claim history (History.dbf), 22 columns.
const TableDef& HISTORY();
// The history window's report table (TMPHXRPT.dbf): HISTORY's columns.
const TableDef& TMPHXRPT();
// Paperwork attachment rows (PWK.dbf).
const TableDef& PWK();
// Rendering providers remembered by identifier (RENDPROV.dbf).
const TableDef& RENDPROV();
// Installed carriers (Carrier.dbf), every column of the current layout.
const TableDef& CARRIER();
// The setup wizard's empty table of an earlier installation's carriers
// (TEMPCAR.dbf) in the older carrier layout of 33 columns.
const TableDef& TEMPCAR();
// The out-box (STATUS.dbf).
const TableDef& STATUS();
// Received reports (RPTS.dbf), ten columns.
const TableDef& RPTS();
// The terminal's RPTS: the first seven columns of RPTS only.
const TableDef& RPTS_TERMINAL();
// Mailbox folders (Category.dbf, table CATEGORY).
const TableDef& CATEGORY();
// What the start-up does with a file of each extension (FILE_EXT.dbf):
// EXT, FILE_DESC (50 characters, the width of a text column made without
// one), ASSOC and ACTION.
const TableDef& FILE_EXT();
// A carrier's CPT/ICD9 cross-check table <abbr>CPT (<abbr>CPT.dbf). The
// abbreviation must be letters and digits only (TableError otherwise).
TableDef CPT(std::string_view carrierAbbr);

}  // namespace qm::common::tables
