// The configuration-entry step: the per-product entry form with its
// activation, filling and checked reading, the entry list page, the PDM
// client command step and the console pages of all three.
#include "setup/config/zscfgentry.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "setup/config/zscmdbody.h"
#include "setup/config/zscmdfile.h"
#include "setup/config/zsdlgutil.h"
#include "setup/config/zsconfig.h"
#include "setup/config/zsutilcmd.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsqueue.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

constexpr int kPdmPort = 391783;
constexpr int kPdmClientType = 12;  // the action type of a PDM client installation
constexpr const char* kPdmStart = "pdm_startup";
constexpr const char* kPdmClient = "pdmcli";
constexpr const char* kSummary = "cfgsum";
constexpr const char* kTable = "cfgtab";
constexpr const char* kPdmForm = "pdmccmd";

// Message numbers.
enum {
  kTitleDrop = 163,
  kTitleWarning = 165,
  kTitleDelete = 160,
  kMsgConfirmDelete = 108,
  kMsgCmdEmpty = 320,
  kMsgCmdBlank = 321,
  kMsgCmdDup = 322,
  kMsgNextEntry = 329,
  kMsgNoRow = 330,
  kMsgManyRows = 331,
  kMsgDelNoRow = 332,
  kMsgDropEntry = 341,
  kMsgSimDup = 355,
  kMsgSimBlank = 356,
  kMsgNcpostBlank = 366,
  kMsgPdmCmdBlank = 368,
  kMsgZelcmdBlank = 369,
  kMsgUgBlank = 370,
  kMsgUtilName = 385,
  kMsgPdmOnlyOne = 436,
  kMsgPdmcdirBlank = 460,
  kMsgNacmdEmpty = 461,
  kMsgNacmdBlank = 462,
  kMsgNacmdDup = 463,
  kMsgPdmcdirMissing = 469,
  kMsgPdmcdirWrong = 470,
  kMsgAppmgrBlank = 475,
  kMsgTextLong = 1508,
  kTxtName = 5452,
  kTxtCmd = 5462,
  kTxtUg = 5463,
  kTxtVluxcmd = 5464,
  kTxtVluxdir = 5465,
  kTxtRtcmd = 5466,
  kTxtNcpost = 5476,
  kTxtPdmcdir = 5478,
  kTxtAppmgr = 5481,
  kTxtSummary = 5500,
  kTxtPdmTitle = 6100,
  kTxtPdmCmd = 6101,
  kTxtPdmZelcmd = 6102,
};

// The messages that differ between the flagship and the other products.
struct SimMessages {
  // The order matters, since both tables below fill the fields by position: vluxdir or vluxlib
  // with a blank, vluxcmd with a blank, vluxcmd taken by another entry, then vluxdir missing and
  // vluxcmd missing.
  int dir_blank, cmd_blank, cmd_dup, dir_empty, cmd_empty;
};
// A blank in vluxdir, for instance, shows message 350 for zelvantel and 421 for any other product.
constexpr SimMessages kFlagshipSim = {350, 348, 346, 343, 344};
constexpr SimMessages kOtherSim = {421, 423, 422, 419, 420};

// The state that ties the form, the list page and their callbacks together. show_form picks or
// makes the entry, OK reads the form into it, and entry_stored hands a new one to the list and
// moves on. An empty preset means a new entry is being made; otherwise preset names the list entry
// under edit.
struct StepState {
  ConfigEntry* current;  // the entry the form shows
  bool owned;            // made by the step and not yet in the list
  char preset[ZS_PATH_SIZE];
  // How many new entries this run is to make; the edit path through preset does not use it.
  int n;
  // The number of the new entry being asked for, counted from 1; the run ends once it exceeds n.
  int i;
};
StepState s_step = {};

struct FormRow {
  const char* product;
  const char* form;
};
// Products without a row here, zelvantel among them, get the form "cmdcfg" from zs_cfgform_name.
const FormRow kForms[] = {
    {"zelpdm", "pdmscmdcfg"},    {"zelminel", "mncmdcfg"},  {"zelglidex", "gldcmdcfg"},
    {"zeltinta", "tintacmdcfg"}, {"zelvlux", "vluxcmdcfg"}, {"zelstrv", "strvcmdcfg"},
};

bool product_is(const char* name) { return strcmp(zs_get_prodname(), name) == 0; }
// Looks for a space or a tab only and needs a non-null text. An empty text has no blank, so a
// field that must be filled needs its own test for emptiness.
bool has_blank(const char* text) { return strpbrk(text, " \t") != nullptr; }
bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The target must have room for ZS_PATH_SIZE; a null text empties it.
void copy_name(char* out, const char* text) { zs_copy_text(out, ZS_PATH_SIZE, text != nullptr ? text : ""); }

// The components a form carries differ by product: every call on one
// first asks whether it is there.
bool there(const char* form, const char* name) { return uif_component_exists(form, name) != 0; }

void set_sensitive(const char* form, const char* name, int flag) {
  if (there(form, name)) uif_set_active(form, name, flag);
}
void set_shown(const char* form, const char* name, int flag) {
  if (there(form, name)) uif_set_comp_visible(form, name, flag);
}
// A field and its label together.
void field_sensitive(const char* form, const char* field, int flag) {
  char label[64];
  // The label's name is the field's name with "lab" added, so "vluxdir" goes with "vluxdirlab". A
  // new field on a form has to follow this naming for its label to be grayed and hidden along with
  // it.
  snprintf(label, sizeof label, "%slab", field);
  set_sensitive(form, field, flag);
  set_sensitive(form, label, flag);
}
void field_hidden(const char* form, const char* field) {
  char label[64];
  snprintf(label, sizeof label, "%slab", field);
  // Hiding also makes the field insensitive, and that is what takes it out of the reading:
  // read_field then yields an empty text, and the length check and the "must be filled" checks
  // pass over it.
  field_sensitive(form, field, 0);
  set_shown(form, field, 0);
  set_shown(form, label, 0);
}

void put_text(const char* form, const char* name, const char* text) {
  if (!there(form, name)) return;
  ZelWchar wide[ZS_PATH_SIZE + 1];
  strtows(wide, text);
  uif_set_value(form, name, reinterpret_cast<intptr_t>(wide));
}
void put_wide(const char* form, const char* name, const ZelWchar* text) {
  if (there(form, name)) uif_set_value(form, name, reinterpret_cast<intptr_t>(text));
}

// The text of a field, multibyte and cut at its first line end; empty when
// the field is missing or insensitive, since only sensitive fields count.
void read_field(const char* form, const char* name, char* out) {
  // Emptied first, so that each early return below leaves an empty text and not an old one.
  out[0] = '\0';
  if (!there(form, name) || !uif_is_active(form, name)) return;
  intptr_t value = 0;
  if (uif_get_value(form, name, &value) != 1 || value == 0) return;
  zs_strip_newline(reinterpret_cast<const ZelWchar*>(value), out);
}

// 1 when a sensitive field holds more than an entry keeps: such a text is
// refused rather than cut into another name.
bool any_field_too_long(const char* form, std::initializer_list<const char*> names) {
  // Must run before read_field, which hands no buffer size on to zs_strip_newline. The count stops
  // at the first line end because read_field cuts there too. A text of ZS_PATH_SIZE - 1 characters
  // passes; one of ZS_PATH_SIZE is refused, as the terminator would have no room.
  for (const char* name : names) {
    if (!there(form, name) || !uif_is_active(form, name)) continue;
    intptr_t value = 0;
    if (uif_get_value(form, name, &value) != 1 || value == 0) continue;
    const auto* text = reinterpret_cast<const ZelWchar*>(value);
    int n = 0;
    while (text[n] != 0 && text[n] != '\n') n++;
    if (n >= ZS_PATH_SIZE) return true;
  }
  return false;
}

void no_help(const char* form) {
  set_sensitive(form, "pshelp", 0);
  set_shown(form, "pshelp", 0);
}

// Another entry than `skip` holds the same command name in `field`; the
// file layer ignores case, so zelv and ZELV would be one script.
using EntryField = char (ConfigEntry::*)[ZS_PATH_SIZE];
// The value may be a working copy that is not in the list, with skip as its original. Without
// skip, an edited entry would clash with its own stored name. Empty names never clash, so several
// entries may leave the same command out.
bool used_elsewhere(const ConfigEntry* value, const ConfigEntry* skip, EntryField field) {
  const char* name = value->*field;
  if (empty(name)) return false;
  for (const ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) {
    if (e != skip && e != value && strcasecmp(e->*field, name) == 0) return true;
  }
  return false;
}

// An entry taken from the list is used only while the list still holds it:
// going back to the first dialog empties the list under an open form.
bool in_list(const ConfigEntry* entry) {
  // Compares addresses and does not read through the given pointer, since the entry it once
  // pointed to may be gone.
  for (const ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) {
    if (e == entry) return true;
  }
  return false;
}
// The callbacks go through this before they touch the current entry. An entry the step owns is not
// in the list yet and so is not looked for there; a list entry that has vanished is forgotten, and
// the caller gets null and does nothing.
ConfigEntry* step_entry() {
  if (s_step.current != nullptr && !s_step.owned && !in_list(s_step.current)) s_step.current = nullptr;
  return s_step.current;
}

// Frees only an entry that never reached the list; a list entry is merely forgotten. Call it
// before current is overwritten, or an unsaved new entry would be lost without being freed.
void drop_owned() {
  if (s_step.owned && s_step.current != nullptr) zs_free_config(s_step.current);
  s_step.current = nullptr;
  s_step.owned = false;
}

// The rules of reading the form, on a copy of the entry: 0 after the error
// box of the first failing rule.
int read_into(const char* form, ConfigEntry* e) {
  // The entry passed in is a copy, so the original in the step state is what the duplicate checks
  // must leave out.
  const ConfigEntry* skip = s_step.current;
  const bool flagship = product_is("zelvantel");
  const SimMessages& sim = flagship ? kFlagshipSim : kOtherSim;
  // simcmd has no field read here; this checks the value the entry already carried and so has to
  // come before simcmd is emptied further down.
  if (used_elsewhere(e, skip, &ConfigEntry::simcmd)) return zs_dlg_error_box(kMsgSimDup), 0;

  read_field(form, "ncpost", e->ncpost);
  if (has_blank(e->ncpost)) return zs_dlg_error_box_title(kMsgNcpostBlank), 0;
  // An empty ncpost is allowed, so the utility-name check is made only for a filled one.
  if (!empty(e->ncpost) && zs_is_util_cmd(e->ncpost)) return zs_dlg_error_box(kMsgUtilName, e->ncpost), 0;

  // The main command is compulsory only where the user can type it. For zelvlux, zs_cfgform_fill
  // grays the field, and for zelstrv it is hidden; there the command is read as empty and
  // accepted.
  const bool cmd_counts = there(form, "cmd") && uif_is_active(form, "cmd");
  read_field(form, "cmd", e->cmd);
  if (cmd_counts) {
    if (empty(e->cmd)) return zs_dlg_error_box_title(kMsgCmdEmpty), 0;
    if (has_blank(e->cmd)) return zs_dlg_error_box_title(kMsgCmdBlank), 0;
    if (zs_is_util_cmd(e->cmd)) return zs_dlg_error_box(kMsgUtilName, e->cmd), 0;
    if (used_elsewhere(e, skip, &ConfigEntry::cmd)) return zs_dlg_error_box_title(kMsgCmdDup), 0;
  }

  read_field(form, "zelcmd", e->zelcmd);
  if (has_blank(e->zelcmd)) return zs_dlg_error_box(kMsgZelcmdBlank), 0;

  read_field(form, "vluxdir", e->vluxdir);
  read_field(form, "vluxlib", e->vluxlib);
  if (has_blank(e->vluxdir) || has_blank(e->vluxlib)) return zs_dlg_error_box(sim.dir_blank), 0;

  // Handled like cmd: a form without a sensitive nacmd field stores an empty one without
  // complaint.
  const bool nacmd_counts = there(form, "nacmd") && uif_is_active(form, "nacmd");
  read_field(form, "nacmd", e->nacmd);
  if (nacmd_counts) {
    if (empty(e->nacmd)) return zs_dlg_error_box_title(kMsgNacmdEmpty), 0;
    if (has_blank(e->nacmd)) return zs_dlg_error_box(kMsgNacmdBlank), 0;
    if (zs_is_util_cmd(e->nacmd)) return zs_dlg_error_box(kMsgUtilName, e->nacmd), 0;
    if (used_elsewhere(e, skip, &ConfigEntry::nacmd)) return zs_dlg_error_box(kMsgNacmdDup), 0;
  }

  read_field(form, "vluxcmd", e->vluxcmd);
  if (has_blank(e->vluxcmd)) return zs_dlg_error_box(sim.cmd_blank), 0;
  if (!empty(e->vluxcmd) && zs_is_util_cmd(e->vluxcmd)) return zs_dlg_error_box(kMsgUtilName, e->vluxcmd), 0;
  if (used_elsewhere(e, skip, &ConfigEntry::vluxcmd)) return zs_dlg_error_box(sim.cmd_dup), 0;

  read_field(form, "rtcmd", e->rtcmd);
  if (has_blank(e->rtcmd)) return zs_dlg_error_box(349), 0;
  if (!empty(e->rtcmd) && zs_is_util_cmd(e->rtcmd)) return zs_dlg_error_box(kMsgUtilName, e->rtcmd), 0;
  if (used_elsewhere(e, skip, &ConfigEntry::rtcmd)) return zs_dlg_error_box(347), 0;

  // The directory and the command belong together, and rtcmd needs both. With only rtcmd filled,
  // the box is dir_empty (343 or 419); with directory and rtcmd it is cmd_empty (344 or 420).
  // Directory and command without rtcmd pass, and so do all three empty. vluxlib alone does not
  // trigger the rule.
  if (!empty(e->vluxdir) || !empty(e->vluxcmd) || !empty(e->rtcmd)) {
    if (empty(e->vluxdir)) return zs_dlg_error_box(sim.dir_empty), 0;
    if (empty(e->vluxcmd)) return zs_dlg_error_box(sim.cmd_empty), 0;
  }
  // A successful read drops these two from the entry. As this is still the copy, a later failing
  // rule leaves the stored values alone.
  e->simhome[0] = '\0';
  e->simcmd[0] = '\0';

  read_field(form, "ug", e->ugdir);
  if (has_blank(e->ugdir)) return zs_dlg_error_box_title(kMsgUgBlank), 0;
  read_field(form, "appmgrdir", e->appmgrdir);
  if (has_blank(e->appmgrdir)) return zs_dlg_error_box_title(kMsgAppmgrBlank), 0;

  read_field(form, "pdmcdir", e->pdmcdir);
  if (has_blank(e->pdmcdir)) return zs_dlg_error_box_title(kMsgPdmcdirBlank), 0;
  // Three outcomes for a filled directory: missing gives a warning and the read goes on, present
  // but not of the PDM client type ends the read, present and of that type passes in silence. Both
  // messages name the main command, so cmd must have been read before this point.
  if (!empty(e->pdmcdir)) {
    ZelWchar text[ZS_PATH_SIZE];
    if (!zs_access(e->pdmcdir, 0)) {
      // Only a warning: the client may be installed later.
      zs_msgtext(text, kMsgPdmcdirMissing, e->cmd);
      zs_msgbox(kTitleWarning, ZS_BOX_WARNING, text, nullptr, nullptr);
    } else if (!zs_check_instdir(e->pdmcdir, kPdmClientType, nullptr)) {
      return zs_dlg_error_box(kMsgPdmcdirWrong, e->cmd), 0;
    }
  }

  const char* ole = there(form, "ole_sublay") ? uif_radio_get_selected(form, "ole_sublay") : nullptr;
  // late_connect holds either "yes" or nothing, and zs_cfgform_fill tests it for emptiness alone.
  // A form without the radio group, or with its label insensitive, stores nothing.
  const bool ole_yes =
      there(form, "olelab") && uif_is_active(form, "olelab") && ole != nullptr && strcmp(ole, "oleyes") == 0;
  copy_name(e->late_connect, ole_yes ? "yes" : "");
  return 1;
}

void form_ok_cb(void*, intptr_t, uifCallbackInfo*);
void form_cancel_cb(void*, intptr_t, uifCallbackInfo*);
void txt_form();

// Shows the entry form for the current step: a new entry, or the entry of
// the preset name.
int show_form() {
  SetupState* state = zs_get_state();
  // Both branches first release an unsaved entry left from an earlier form, then choose the new
  // current one. A preset name the list no longer holds leads back to the list page instead of an
  // empty form.
  if (empty(s_step.preset)) {
    drop_owned();
    s_step.current = zs_new_config();
    s_step.owned = true;
  } else {
    drop_owned();
    s_step.current = zs_find_config(s_step.preset, zs_get_configs());
    if (s_step.current == nullptr) return zs_show_cfgsum();
  }
  if (product_is("zelpdm")) {
    // The start script is set on each showing, but the port only while it is still -1, so a port
    // chosen earlier is kept.
    copy_name(state->server.startscript, kPdmStart);
    if (state->server.port == -1) state->server.port = kPdmPort;
  }
  // On the console txt_form asks, checks and stores in one go, so there is nothing left to set up
  // when it returns.
  if (!zs_is_gui()) {
    txt_form();
    return 1;
  }
  const char* form = zs_cfgform_name();
  zs_create_or_raise_dialog(form, form);
  uif_set_callback(form, "ok", form_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(form, "cancel", form_cancel_cb, nullptr, 0, nullptr, 0);
  no_help(form);
  ZelWchar text[ZS_PATH_SIZE];
  const bool flagship = product_is("zelvantel");
  // The labels of the two vlux fields also depend on the product: 536 and 537 for zelvantel, 534
  // and 535 for the others.
  zs_msgtext(text, flagship ? 536 : 534);
  put_wide(form, "vluxcmdlab", text);
  zs_msgtext(text, flagship ? 537 : 535);
  put_wide(form, "vluxdirlab", text);
  // Activation comes before filling. The fill asks whether zelcmd and vluxdir are sensitive, and
  // it grays further fields by product, which a later activation would turn on again.
  zs_cfgform_activate(form);
  zs_cfgform_fill(form);
  return 1;
}

void next_yes(void*, intptr_t, uifCallbackInfo*) { show_form(); }
void next_no(void*, intptr_t, uifCallbackInfo*) { zs_show_cfgsum(); }

const char* shown_command(const ConfigEntry* e);

// After a stored entry: the list page, or the next new entry.
void entry_stored() {
  // An edited entry is in the list already and zs_cfgform_read has updated it in place; appending
  // it again would put it there twice.
  if (!empty(s_step.preset)) {
    zs_show_cfgsum();
    return;
  }
  // A new entry is named after its main command, as an installation read
  // back names it, so that the list's names stay apart.
  ConfigEntry* e = s_step.current;
  // An entry with cmd "zelv" and no name becomes "zelv". For zelstrv shown_command is always
  // empty, so its entry takes the product name.
  if (empty(e->name)) copy_name(e->name, !empty(shown_command(e)) ? shown_command(e) : zs_get_prodname());
  zs_append_config(e);
  // The list owns it now; a second OK on the same form stores nothing.
  s_step.current = nullptr;
  s_step.owned = false;
  // With n at 1 the counter goes from 1 to 2 and the list page follows. With n at 3 the first
  // store asks about entry 2 of 3.
  s_step.i++;
  if (s_step.i > s_step.n) {
    zs_show_cfgsum();
    return;
  }
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, kMsgNextEntry, s_step.i, s_step.n);
  // In the GUI the answer arrives later through next_yes or next_no; on the console it is awaited
  // here. The preset is empty on this path, so show_form makes a fresh entry either way.
  if (zs_is_gui()) {
    zs_msgbox(kTitleDrop, ZS_BOX_YESNO, text, next_yes, next_no);
  } else if (zs_txt_yesno(text, 1)) {
    show_form();
  } else {
    zs_show_cfgsum();
  }
}

void form_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  const char* form = zs_cfgform_name();
  // No entry means that this form was stored already or that the list was emptied under it. A
  // failed read has shown its own box, and the form stays open for correction.
  if (step_entry() == nullptr || !zs_cfgform_read(form)) return;
  SetupState* state = zs_get_state();
  // These two values belong to the setup state, not to the entry, so they are fetched here once
  // the entry has passed. zs_cfgform_read has already checked their length.
  if (strcmp(form, "strvcmdcfg") == 0) {
    read_field(form, "zelvlp", state->zelvlp);
    read_field(form, "zelvcmd", state->zelvcmd);
  }
  // Replaces whatever the form gave. It has to happen before entry_stored, which may take the
  // entry's name from this command.
  if (strcmp(form, "pdmscmdcfg") == 0) copy_name(s_step.current->cmd, kPdmStart);
  entry_stored();
}

// Reached only for a new entry, so the preset is empty: show_form frees the abandoned entry and
// opens the form on a fresh one. The counter stays where it was.
void drop_yes(void*, intptr_t, uifCallbackInfo*) { show_form(); }

void form_cancel_cb(void*, intptr_t, uifCallbackInfo*) {
  // Cancelling an edit needs no question, since the list entry is changed only by a successful OK.
  if (!empty(s_step.preset)) {
    zs_show_cfgsum();
    return;
  }
  ZelWchar text[ZS_PATH_SIZE] = {};
  message_translate(text, ZS_PATH_SIZE, kMsgDropEntry, s_step.i, s_step.n);
  zs_msgbox(kTitleDrop, ZS_BOX_YESNO, text, drop_yes, zs_noop_cb);
}

// The main command the list shows for an entry.
const char* shown_command(const ConfigEntry* e) {
  // The first filled one wins, in the order cmd, vluxcmd, nacmd, ncpost. The result may be empty
  // but not null; it points into the entry and is good only as long as the entry is.
  if (product_is("zelstrv")) return "";
  if (!empty(e->cmd)) return e->cmd;
  if (!empty(e->vluxcmd)) return e->vluxcmd;
  return !empty(e->nacmd) ? e->nacmd : e->ncpost;
}

void fill_table() {
  const int32_t rows = uif_table_get_num_rows(kSummary, kTable);
  // The dialog may merely have been raised again, so old rows go first or the entries would show
  // twice.
  if (rows > 0) uif_table_delete_rows(kSummary, kTable, 0, rows);
  std::vector<std::u16string> texts;
  for (const ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) {
    // The PDM client entry has its own step and is kept off this page, here and in txt_summary.
    if (strcmp(e->name, kPdmClient) == 0) continue;
    for (const char* cell : {static_cast<const char*>(e->name), shown_command(e)}) {
      ZelWchar wide[ZS_PATH_SIZE + 1];
      strtows(wide, cell);
      texts.emplace_back(wide);
    }
  }
  if (texts.empty()) return;
  // Collected in a second pass, after the last string is in place. Growing the vector can move
  // short strings together with their characters, and pointers taken earlier would dangle.
  std::vector<ZelWchar*> pointers;
  for (auto& t : texts) pointers.push_back(t.data());
  // The cells lie row by row, name then command, so two entries give four texts and a row count of
  // 2.
  uif_table_append_rows(kSummary, kTable, static_cast<int32_t>(texts.size() / 2), pointers.data(), nullptr,
                        0);
}

// The selected rows, each once, highest first.
std::vector<int32_t> selected_rows() {
  uifCellIndex* cells = nullptr;
  const int32_t count = uif_table_get_selected_cells(kSummary, kTable, &cells);
  std::vector<int32_t> rows;
  for (int32_t k = 0; cells != nullptr && k < count; k++) rows.push_back(cells[k].row);
  // Several selected cells of one row yield that row several times; unique removes only
  // neighbours, so the sort has to come first. Cells in rows 1, 3, 3 give 3, 1.
  std::sort(rows.begin(), rows.end(), [](int32_t a, int32_t b) { return a > b; });
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void row_name(int32_t row, char* out) {
  out[0] = '\0';
  ZelWchar* cell = nullptr;
  // This call reports success with 0, whereas uif_get_value reports it with 1. Column 0 holds the
  // entry's name; a failed query leaves the name empty.
  if (uif_table_query_value(kSummary, kTable, row, 0, &cell) == 0 && cell != nullptr) {
    zs_strip_newline(cell, out);
  }
}

void start_new_entries() {
  // The Add button makes one entry at a time, so the question about a next entry does not come up.
  s_step.n = 1;
  s_step.i = 1;
  s_step.preset[0] = '\0';
  show_form();
}

void sum_add_cb(void*, intptr_t, uifCallbackInfo*) {
  // Counts the table's rows and not the list, so a PDM client entry, which has no row, does not
  // block the one zelpdm entry.
  if (product_is("zelpdm") && uif_table_get_num_rows(kSummary, kTable) > 0) {
    zs_dlg_error_box(kMsgPdmOnlyOne);
    return;
  }
  start_new_entries();
}

void sum_edit_cb(void*, intptr_t, uifCallbackInfo*) {
  const std::vector<int32_t> rows = selected_rows();
  if (rows.size() != 1) {
    zs_dlg_error_box(rows.empty() ? kMsgNoRow : kMsgManyRows);
    return;
  }
  drop_owned();
  // The filled preset is what marks this as an edit: show_form looks the entry up by it, and OK
  // then returns straight to the list page.
  row_name(rows[0], s_step.preset);
  show_form();
}

void sum_delete_yes(void*, intptr_t, uifCallbackInfo*) {
  // The selection is read after the user has confirmed, so an empty one is reported here and not
  // before the question.
  const std::vector<int32_t> rows = selected_rows();
  if (rows.empty()) {
    zs_dlg_error_box(kMsgDelNoRow);
    return;
  }
  // Rows come highest first: after row 3 is deleted row 1 still has its number, while the other
  // order would shift the later ones. The name is read before its row goes. If a form is open on a
  // removed entry, step_entry notices that.
  for (int32_t row : rows) {
    char name[ZS_PATH_SIZE];
    row_name(row, name);
    zs_remove_config(name);
    uif_table_delete_rows(kSummary, kTable, row, 1);
  }
}

void sum_del_cb(void*, intptr_t, uifCallbackInfo*) {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kMsgConfirmDelete);
  zs_msgbox(kTitleDelete, ZS_BOX_YESNO_WARNING, text, sum_delete_yes, zs_noop_cb);
}

void sum_ok_cb(void*, intptr_t, uifCallbackInfo*) { process_dialogs(); }
void sum_cancel_cb(void*, intptr_t, uifCallbackInfo*) {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  if (hooks->confirm_home != nullptr) hooks->confirm_home();
}

// Cuts a last path part "appmgr" (with its backslash) off the directory.
void cut_appmgr(char* dir) {
  char* last = strrchr(dir, '\\');
  // A directory "x\appmgr" becomes "x". A plain "appmgr" without a backslash stays, as does
  // another spelling such as "APPMGR".
  if (last != nullptr && strcmp(last + 1, "appmgr") == 0) *last = '\0';
}

// ---- console pages ----

void prompt_of(int number, bool with_title, ZelWchar* out) {
  if (with_title) {
    zs_titlemsg(number, out);
  } else {
    zs_msgtext(out, number);
  }
}

// Asks for a name without blanks (the current value as the default).
void txt_ask(int number, bool with_title, char* value) {
  ZelWchar prompt[ZS_PATH_SIZE];
  prompt_of(number, with_title, prompt);
  // The answer has its own buffer because the value is passed as the default in the same call. If
  // nothing is written to it, the value ends up empty.
  char answer[ZS_PATH_SIZE] = "";
  zs_txt_getstr(prompt, 0, value, answer);
  copy_name(value, answer);
}

// Asks whether a value is wanted, then which; "no" empties it.
void txt_optional(int number, bool with_title, char* value) {
  ZelWchar prompt[ZS_PATH_SIZE];
  prompt_of(number, with_title, prompt);
  // The default answer is yes when there is a value already, so accepting the defaults keeps it.
  if (!zs_txt_yesno(prompt, empty(value) ? 0 : 1)) {
    value[0] = '\0';
    return;
  }
  txt_ask(number, with_title, value);
}

void txt_print_message(const ZelWchar* text) { zel_printf("\n%ws\n", text); }

// The main command until it passes every check.
void txt_main_command(ConfigEntry* e, int number) {
  // zs_txt_check_cmds lets an empty command pass, so emptiness is tested here. It looks at the
  // step's current entry, which must therefore be e. A refused text stays in the entry and is
  // offered as the default of the next round.
  for (;;) {
    txt_ask(number, true, e->cmd);
    ZelWchar message[ZS_PATH_SIZE] = {};
    if (zs_is_util_cmd(e->cmd)) {
      zs_msgtext(message, kMsgUtilName, e->cmd);
    } else if (empty(e->cmd)) {
      zs_titlemsg(kMsgCmdEmpty, message);
    } else if (zs_txt_check_cmds(message)) {
      return;
    }
    txt_print_message(message);
  }
}

void txt_summary();

// The console counterpart of form and OK button. It writes straight into the current entry,
// without the working copy of zs_cfgform_read, and repeats its questions until the checks pass. It
// then calls entry_stored itself, which may start the next form from inside this call.
void txt_form() {
  ConfigEntry* e = s_step.current;
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtName);
  zel_printf("\n%ws %s\n", text, e->name);
  if (!product_is("zelvlux") && !product_is("zelstrv")) txt_main_command(e, kTxtCmd);
  const bool flagship = product_is("zelvantel");
  if (flagship) {
    txt_optional(kTxtNcpost, false, e->ncpost);
    txt_optional(kTxtPdmcdir, false, e->pdmcdir);
    txt_optional(kTxtAppmgr, false, e->appmgrdir);
  }
  // For zelvlux the directory is not a question: it is the load point being configured, as in
  // zs_cfgform_fill.
  if (product_is("zelvlux")) copy_name(e->vluxdir, zs_dlg_current_loadpoint());
  if (flagship || product_is("zelvlux")) {
    if (flagship) txt_optional(kTxtVluxdir, false, e->vluxdir);
    // Both commands are asked again after a failure, because the check covers the whole entry and
    // its message may concern either one.
    for (;;) {
      txt_optional(kTxtVluxcmd, false, e->vluxcmd);
      txt_optional(kTxtRtcmd, false, e->rtcmd);
      ZelWchar message[ZS_PATH_SIZE] = {};
      if (zs_txt_check_cmds(message)) break;
      txt_print_message(message);
    }
  }
  // As in form_ok_cb, the fixed start command replaces the answer before entry_stored can name the
  // entry after it.
  if (product_is("zelpdm")) copy_name(e->cmd, kPdmStart);
  entry_stored();
}

void txt_summary() {
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtSummary);
  zs_txt_title(text, 1, 1);
  for (const ConfigEntry* e = zs_get_configs(); e != nullptr; e = e->next) {
    if (strcmp(e->name, kPdmClient) == 0) continue;
    zel_printf("%-25s %s\n", e->name, shown_command(e));
  }
  // The first handler does the same as the OK button of the dialog and the last the same as its
  // Cancel button.
  zs_txt_navigate([] { process_dialogs(); }, txt_summary,
                  [] {
                    ZsWizardHooks* hooks = zs_wizard_hooks();
                    if (hooks->confirm_home != nullptr) hooks->confirm_home();
                  },
                  kSummary, 0);
}

// ---- PDM client command step ----

ConfigEntry* s_pdm_entry = nullptr;
// True while the PDM client entry was made by this step and is not in the list; only then may the
// step free it.
bool s_pdm_owned = false;

void pdm_cancel_cb(void*, intptr_t, uifCallbackInfo*) { zs_dlg_go_home(); }

void txt_pdmccmd() {
  ConfigEntry* e = s_pdm_entry;
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtPdmTitle);
  zs_txt_title(text, 1, 1);
  for (int line : {6103, 6104, 6105}) zs_txt_message(0, line, 0);
  // The fixed name has to be set before zs_pdmccmd_done, since later lookups find the entry by it.
  copy_name(e->name, kPdmClient);
  for (;;) {
    txt_ask(kTxtPdmCmd, true, e->cmd);
    ZelWchar message[ZS_PATH_SIZE] = {};
    if (empty(e->cmd)) {
      zs_titlemsg(kMsgCmdEmpty, message);
    } else if (has_blank(e->cmd)) {
      zs_msgtext(message, kMsgPdmCmdBlank);
    } else if (zs_is_util_cmd(e->cmd)) {
      zs_msgtext(message, kMsgUtilName, e->cmd);
    } else {
      break;
    }
    txt_print_message(message);
  }
  txt_optional(kTxtPdmZelcmd, false, e->zelcmd);
  txt_optional(kTxtUg, false, e->ugdir);
  txt_optional(kTxtAppmgr, false, e->appmgrdir);
  zs_pdmccmd_done();
}

}  // namespace

const char* zs_cfgform_name() {
  for (const FormRow& row : kForms) {
    if (product_is(row.product)) return row.form;
  }
  return "cmdcfg";
}

int zs_cfgentry_step() {
  // The form opens on its own only when no entry exists: a count of 0 gives n = 1 and a new entry.
  // With one or more entries the step goes straight on to zs_show_msgs.
  s_step.n = zs_count_configs() == 0 ? 1 : 0;
  if (s_step.n == 0) return zs_show_msgs();
  s_step.i = 1;
  s_step.preset[0] = '\0';
  return show_form();
}

int zs_cfgform_activate(const char* form) {
  // The list covers the fields of all the forms; those a form lacks are passed over. Everything is
  // turned on first and then restricted by product.
  for (const char* field : {"cmd", "ug", "pdmcdir", "appmgrdir", "ncpost", "zelcmd", "vluxcmd", "rtcmd",
                            "vluxdir", "zelvlp", "zelvcmd"}) {
    field_sensitive(form, field, 1);
  }
  if (!product_is("zelvantel")) field_sensitive(form, "ncpost", 0);
  if (product_is("zelstrv")) {
    for (const char* field : {"cmd", "ug", "pdmcdir", "appmgrdir", "ncpost"}) field_hidden(form, field);
  }
  return 1;
}

int zs_cfgform_fill(const char* form) {
  ConfigEntry* e = step_entry();
  if (e == nullptr) return 0;
  put_text(form, "cfgname", e->name);
  ZelWchar text[ZS_PATH_SIZE];
  zs_titlemsg(kTxtCmd, text);
  put_wide(form, "cmdlab", text);
  put_text(form, "cmd", e->cmd);
  if (!empty(e->zelcmd) && there(form, "zelcmd") && uif_is_active(form, "zelcmd")) {
    put_text(form, "zelcmd", e->zelcmd);
  }
  // Graying the command also frees zelvlux from having to fill it, as read_into demands only a
  // sensitive one.
  if (product_is("zelvlux")) field_sensitive(form, "cmd", 0);
  put_text(form, "ug", e->ugdir);
  put_text(form, "pdmcdir", e->pdmcdir);
  // This shortens the entry itself and not just the shown text, so the change remains even if the
  // form is cancelled.
  cut_appmgr(e->appmgrdir);
  put_text(form, "appmgrdir", e->appmgrdir);
  if (there(form, "oleyes") && there(form, "oleno")) {
    uif_toggle_set_state(form, empty(e->late_connect) ? "oleno" : "oleyes", 1);
  }
  if (product_is("zelvlux") || product_is("zeltinta")) {
    for (const char* field : {"ug", "pdmcdir", "appmgrdir"}) field_sensitive(form, field, 0);
  }
  if (!product_is("zelvantel")) field_sensitive(form, "ncpost", 0);
  if (product_is("zelstrv")) {
    for (const char* field : {"ug", "pdmcdir", "appmgrdir", "cmd", "ncpost"}) field_hidden(form, field);
    // Both start empty in case zs_read_van_command leaves them untouched. Values stored in the
    // setup state by an earlier OK win over the ones read from the load point.
    char lp[ZS_PATH_SIZE] = "", cmdfile[ZS_PATH_SIZE] = "";
    zs_read_van_command(zs_dlg_current_loadpoint(), lp, cmdfile);
    SetupState* state = zs_get_state();
    put_text(form, "zelvlp", !empty(state->zelvlp) ? state->zelvlp : lp);
    put_text(form, "zelvcmd", !empty(state->zelvcmd) ? state->zelvcmd : cmdfile);
  }
  put_text(form, "nacmd", e->nacmd);
  if (there(form, "vluxdir") && uif_is_active(form, "vluxdir") && product_is("zelvlux")) {
    // The load point overwrites whatever directory the entry held, and does so in the entry before
    // the text is put on the form.
    copy_name(e->vluxdir, zs_dlg_current_loadpoint());
  }
  put_text(form, "vluxdir", e->vluxdir);
  put_text(form, "vluxlib", e->vluxlib);
  put_text(form, "vluxcmd", e->vluxcmd);
  put_text(form, "rtcmd", e->rtcmd);
  put_text(form, "ncpost", e->ncpost);
  return 1;
}

int zs_cfgform_read(const char* form) {
  ConfigEntry* e = step_entry();
  if (e == nullptr) return 0;
  // Read into a copy so that a failed check leaves the entry as it was.
  ConfigEntry copy = *e;
  const EntryField fields[] = {&ConfigEntry::ncpost,    &ConfigEntry::cmd,     &ConfigEntry::zelcmd,
                               &ConfigEntry::vluxdir,   &ConfigEntry::vluxlib, &ConfigEntry::nacmd,
                               &ConfigEntry::vluxcmd,   &ConfigEntry::rtcmd,   &ConfigEntry::ugdir,
                               &ConfigEntry::appmgrdir, &ConfigEntry::pdmcdir};
  // Emptied beforehand so that a field this form does not offer cannot carry an old value through
  // the checks. Members outside this list, such as the name, come over from the entry.
  for (EntryField f : fields) (copy.*f)[0] = '\0';
  if (any_field_too_long(form, {"ncpost", "cmd", "zelcmd", "vluxdir", "vluxlib", "nacmd", "vluxcmd", "rtcmd",
                                "ug", "appmgrdir", "pdmcdir", "zelvlp", "zelvcmd"})) {
    zs_dlg_error_box(kMsgTextLong);
    return 0;
  }
  if (!read_into(form, &copy)) return 0;
  // The assignment below overwrites the link too. Taking it afresh keeps the entry's place in the
  // list even if the list changed while a box was shown during the checks.
  copy.next = e->next;
  *e = copy;
  return 1;
}

// Gives 1 with an empty message when all is well, or 0 with the text of the first failing rule.
// Blanks are checked before duplicates, so a command with both faults is reported for its blank.
// Without a current entry there is nothing to check and the result is 1.
int zs_txt_check_cmds(ZelWchar* message) {
  const ConfigEntry* e = s_step.current;
  message[0] = 0;
  if (e == nullptr) return 1;
  const SimMessages& sim = product_is("zelvantel") ? kFlagshipSim : kOtherSim;
  struct Check {
    const char* value;
    int number;
    bool title;
  };
  const Check blanks[] = {{e->cmd, kMsgCmdBlank, true},
                          {e->nacmd, kMsgNacmdBlank, false},
                          {e->vluxcmd, sim.cmd_blank, false},
                          {e->rtcmd, 349, false},
                          {e->simcmd, kMsgSimBlank, false}};
  for (const Check& c : blanks) {
    if (!has_blank(c.value)) continue;
    if (c.title) {
      zs_titlemsg(c.number, message);
    } else {
      zs_msgtext(message, c.number);
    }
    return 0;
  }
  struct Dup {
    EntryField field;
    int number;
    bool title;
  };
  const Dup dups[] = {{&ConfigEntry::cmd, kMsgCmdDup, true},
                      {&ConfigEntry::vluxcmd, sim.cmd_dup, false},
                      {&ConfigEntry::rtcmd, 347, false},
                      {&ConfigEntry::simcmd, kMsgSimDup, false}};
  for (const Dup& d : dups) {
    // The console edits the entry in place, so the entry is both the value and the one to leave
    // out; no separate copy exists as in read_into.
    if (!used_elsewhere(e, e, d.field)) continue;
    if (d.title) {
      zs_titlemsg(d.number, message);
    } else {
      zs_msgtext(message, d.number);
    }
    return 0;
  }
  return 1;
}

int zs_show_cfgsum() {
  if (!zs_is_gui()) {
    txt_summary();
    return 1;
  }
  zs_create_or_raise_dialog(kSummary, kSummary);
  uif_set_callback(kSummary, "ok", sum_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kSummary, "cancel", sum_cancel_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kSummary, "add", sum_add_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kSummary, "edit", sum_edit_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kSummary, "del", sum_del_cb, nullptr, 0, nullptr, 0);
  no_help(kSummary);
  fill_table();
  return 1;
}

int zs_proc_pdmccmd() {
  // A cancelled earlier visit leaves its unsaved entry behind; it is freed here before the pointer
  // is replaced. An entry from the list is not freed, as the list owns it.
  if (s_pdm_owned && s_pdm_entry != nullptr) zs_free_config(s_pdm_entry);
  s_pdm_entry = zs_find_config(kPdmClient, zs_get_configs());
  s_pdm_owned = s_pdm_entry == nullptr;
  if (s_pdm_owned) s_pdm_entry = zs_new_config();
  if (!zs_is_gui()) {
    txt_pdmccmd();
    return 1;
  }
  zs_create_or_raise_dialog(kPdmForm, kPdmForm);
  uif_set_callback(kPdmForm, "ok", zs_pdmccmd_ok, nullptr, 0, nullptr, 0);
  uif_set_callback(kPdmForm, "cancel", pdm_cancel_cb, nullptr, 0, nullptr, 0);
  no_help(kPdmForm);
  put_text(kPdmForm, "pdmcmd", s_pdm_entry->cmd);
  put_text(kPdmForm, "zelcmd", s_pdm_entry->zelcmd);
  put_text(kPdmForm, "ugdir", s_pdm_entry->ugdir);
  return 1;
}

void zs_pdmccmd_ok(void*, intptr_t, uifCallbackInfo*) {
  // The same guard as in step_entry: the list may have been emptied while this dialog was open,
  // and the pointer must not be used then.
  if (s_pdm_entry != nullptr && !s_pdm_owned && !in_list(s_pdm_entry)) s_pdm_entry = nullptr;
  ConfigEntry* e = s_pdm_entry;
  if (e == nullptr) return;
  // As with the entry form, nothing is stored until every field passes.
  if (any_field_too_long(kPdmForm, {"pdmcmd", "zelcmd", "ugdir"})) return zs_dlg_error_box(kMsgTextLong);
  ConfigEntry copy = *e;
  copy_name(copy.name, kPdmClient);
  read_field(kPdmForm, "pdmcmd", copy.cmd);
  if (empty(copy.cmd)) return zs_dlg_error_box_title(kMsgCmdEmpty);
  if (has_blank(copy.cmd)) return zs_dlg_error_box(kMsgPdmCmdBlank);
  if (zs_is_util_cmd(copy.cmd)) return zs_dlg_error_box(kMsgUtilName, copy.cmd);
  read_field(kPdmForm, "zelcmd", copy.zelcmd);
  if (has_blank(copy.zelcmd)) return zs_dlg_error_box(kMsgZelcmdBlank);
  read_field(kPdmForm, "ugdir", copy.ugdir);
  if (has_blank(copy.ugdir)) return zs_dlg_error_box(kMsgUgBlank);
  // As in zs_cfgform_read, the link is taken from the live entry so that the assignment does not
  // disturb the list.
  copy.next = e->next;
  *e = copy;
  zs_pdmccmd_done();
}

int zs_pdmccmd_done() {
  // Searching by name tells a new entry from an edited one: the edited one is found and not
  // appended again. The caller must have set the name by now.
  if (s_pdm_entry != nullptr && zs_find_config(kPdmClient, zs_get_configs()) == nullptr) {
    zs_append_config(s_pdm_entry);
  }
  // Forgotten on purpose: the list owns the entry from here on, and the next zs_proc_pdmccmd must
  // not free it.
  s_pdm_entry = nullptr;
  s_pdm_owned = false;
  return process_dialogs();
}

// Null when no entry is under way. The entry still belongs to the step or the list, so the caller
// must not free it or keep the pointer beyond the step.
ConfigEntry* zs_cfgentry_current() { return s_step.current; }
