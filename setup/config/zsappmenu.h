// The application manager's menu step without its dialog: the start rows
// the dialog's OK gives, the configure step that rewrites config.apm from
// them, and the load-point test of the application manager itself.
#pragma once
#include "setup/zsfile.h"
#include "setup/zsstate.h"

struct SetupAction;

constexpr int APM_TYPE_COUNT = 3;
// "Zel/Vantel", "Zel/NCPOST", "Other", in this order.
extern const char* const apm_type_names[APM_TYPE_COUNT];

struct AppmgrStartRow {
  char label[ZS_PATH_SIZE];  // with its double quotes
  char path[ZS_PATH_SIZE];
  char word[ZS_PATH_SIZE];   // "zel" or empty
};

// Splits a start label (without its outer quotes) into menu command and
// type name; `command` and `type` hold 256 characters.
void zs_split_apm_label(const char* label, char* command, char* type);

// Appends a start row built from one dialog row. 0, adding nothing, when
// the row cannot stand in the file: an unknown type, a label or path
// holding a double quote outside the sub-menu form, or too long.
int zs_add_apm_start_row(const char* command, const char* path, const char* type);
// Rows since the last configure step, for tests.
int zs_count_apm_start_rows();
const AppmgrStartRow* zs_get_apm_start_row(int n);
void zs_free_apm_start_rows();
// Marks the rows as the dialog's, so that an empty list writes no entry.
void zs_apm_rows_given();
// The dialog's rows: for every start entry in file order three wide texts
// (menu command, path, type) appended to `rows` (an xarray of ZsWideLine);
// the text outside the sections goes to the scratch file. 1, or 0 when
// either file cannot be opened.
int zs_read_apm_rows(const char* config_path, const char* scratch_path, ZsWideLine** rows);
// What the dialog's OK gives when the user changes nothing: one start row
// per start entry of config.apm. 1, or 0 when the file cannot be read.
int zs_apm_rows_from_file(const char* config_path);

// The configure step of action type 60. Rows that the dialog never gave
// are taken from the file as it stands (a standard installation changes
// nothing). The start_on_appmgr_start entries stay as read, and a row
// equal to an entry as read keeps that entry's keyword. 1, or 0 when the
// file cannot be read or rewritten (it then keeps its bytes and mode).
int zs_cfg_appmgr(const SetupAction* action);

// 1 when `dir` can be listed and holds only the application manager's own
// names and architecture directories.
int zs_check_appmgr_dir(const char* dir);
