// OLE server configuration without its dialog: the form's values read
// from the previous registration, the form's OK check, and the configure
// step that runs "zelobj.exe /install" with the settings in the
// environment.
#pragma once
#include <string>
#include <vector>

#include "setup/zsfile.h"

struct SetupAction;

// What the form shows: its three fields and two option menus with the
// entry that starts selected.
struct OleForm {
  char zelexe[ZS_PATH_SIZE];
  char zeldir[ZS_PATH_SIZE];
  char oledir[ZS_PATH_SIZE];
  std::vector<std::string> langs;  // zelvlang: "Usascii", then languages present
  int lang_sel;
  std::vector<std::string> dlls;  // zelolelang: "Usascii", then DLLs present
  int dll_sel;
};

// Fills the form from "zelobj.ini" in the Windows boot directory and the
// load point of the first action (a missing file gives empty fields and
// the first entries). 0 when there is no action.
int zs_ole_form_defaults(OleForm* form);
// The form's OK with the selected menu texts: 0 when the settings were
// stored and action 54 added, else the message number (1550-1555) that
// refuses a field.
int zs_ole_form_ok(const OleForm* form, const char* lang, const char* dll);

// The configure step of action type 54: 1 when "zelobj.exe /install" ended
// with 0; else 0, with an error line, and the previous "zelobj.ini" back.
int zs_cfg_ole(const SetupAction* action);
