// The summary and result dialogs of the perform step: each is created once
// and raised when reached again, and is refilled from the state every time.
#include "setup/zsactsumdlg.h"

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "foundation/xarray.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zsstate.h"
#include "setup/zssummary.h"
#include "setup/zswizhooks.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Shows the summary of chosen actions and the result of the run as two table dialogs. Each show
// function creates or raises its dialog, connects callbacks when it is new, then gathers wide text
// into a flat list of cells and hands that to the table. The summary's OK leads to
// zs_actsum_proceed, and the result's OK to zs_result_done, which returns to the start or resets
// the state.
constexpr const char* kSummary = "actsum";
constexpr const char* kResult = "result";
constexpr int kMsgResultForm = 950;
constexpr int kPolicyShowOnly = 2;  // rows to read, none to choose

// The help buttons of these forms have no help to give.
void hide_help(const char* dialog) {
  uif_set_active(dialog, "pshelp", 0);
  uif_set_comp_visible(dialog, "pshelp", 0);
}

// A bounded copy of a wide line.
void copy_wide(ZelWchar* out, const ZelWchar* in) {
  // A null source gives an empty line, and longer text is cut at ZS_PATH_SIZE - 1 characters, so
  // the target needs room for ZS_PATH_SIZE.
  int i = 0;
  for (; in != nullptr && in[i] != 0 && i < ZS_PATH_SIZE - 1; i++) out[i] = in[i];
  out[i] = 0;
}

void show(const char* dialog, const char* component, int shown) {
  uif_set_comp_visible(dialog, component, shown);
}

// The struct is needed because a vector cannot hold bare arrays as elements.
struct Cell {
  ZsWideLine text;
};

// Fills a table with whole rows of wide cells.
void fill_table(const char* dialog, const char* table, std::vector<Cell>& cells) {
  // These pointers lead into the cells, so the vector must not grow between here and the call
  // below.
  std::vector<ZelWchar*> texts;
  texts.reserve(cells.size());
  for (Cell& cell : cells) texts.push_back(cell.text);
  uif_set_text_items(dialog, table, static_cast<int32_t>(texts.size()), texts.data(), nullptr, 0);
}

void summary_cancel_cb(void* user_data, intptr_t client_value, uifCallbackInfo* info) {
  zs_confirm_home_cb(user_data, client_value, info);
}

}  // namespace

int zs_show_actsum_dlg() {
  // Callbacks are connected only for a new dialog; everything after this block runs on each call,
  // so a raised dialog shows current data.
  if (zs_create_or_raise_dialog(kSummary, kSummary)) {
    uif_set_callback(kSummary, "ok", zs_actsum_ok_cb, nullptr, 0, nullptr, 0);
    uif_set_callback(kSummary, "cancel", summary_cancel_cb, nullptr, 0, nullptr, 0);
    hide_help(kSummary);
  }
  uif_set_selection_policy(kSummary, "acttab", kPolicyShowOnly);
  std::vector<Cell> cells;
  char loadpoint[ZS_PATH_SIZE];
  ZsWideLine kind = {}, size = {};
  // The loop ends when zs_actsum_row finds no row i. Each row adds three cells in column order, so
  // two actions give six.
  for (int i = 0; zs_actsum_row(i, 1, kind, loadpoint, size, nullptr); i++) {
    cells.emplace_back();
    copy_wide(cells.back().text, kind);
    cells.emplace_back();
    strtows(cells.back().text, loadpoint);
    cells.emplace_back();
    copy_wide(cells.back().text, size);
  }
  fill_table(kSummary, "acttab", cells);
  // A 64-bit number has at most 20 digits, so 32 bytes hold it with its terminator.
  char total[32];
  snprintf(total, sizeof total, "%" PRIu64, zs_actsum_total(1));
  ZsWideLine text = {};
  strtows(text, total);
  uif_set_value(kSummary, "size", reinterpret_cast<intptr_t>(text));
  return 1;
}

void zs_actsum_ok_cb(void*, intptr_t, uifCallbackInfo*) { zs_actsum_proceed(); }

int zs_show_result_dlg(const ZelWchar* title) {
  if (!zs_is_gui() || _uif_backend() == nullptr) return 0;
  if (zs_create_or_raise_dialog(kResult, kResult)) {
    uif_set_callback(kResult, "ok", zs_result_ok_cb, nullptr, 0, nullptr, 0);
    hide_help(kResult);
  }
  ZsWideLine form = {};
  zs_msgtext(form, kMsgResultForm);
  uif_set_value(kResult, "formname", reinterpret_cast<intptr_t>(form));
  uif_set_value(kResult, "title", reinterpret_cast<intptr_t>(title != nullptr ? title : u""));
  const EndMessages* list = zs_get_endmsgs();
  // The array can be null when no message was collected, which counts as 0.
  const int32_t n = list->lines != nullptr ? XAR_COUNT(&list->lines) : 0;
  std::vector<Cell> rows(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; i++) copy_wide(rows[i].text, list->lines[i]);
  fill_table(kResult, "msgs", rows);
  uif_set_selection_policy(kResult, "msgs", kPolicyShowOnly);
  // These parts are set both ways, because the same dialog may show messages after one run and
  // none after the next.
  for (const char* part : {"header", "msgs", "sep2"}) show(kResult, part, n > 0);
  return 1;
}

void zs_result_ok_cb(void*, intptr_t, uifCallbackInfo*) { zs_result_done(); }

int zs_result_done() {
  ZsWizardHooks* hooks = zs_wizard_hooks();
  // A go_home hook takes over completely, including the return value; the state is reset here only
  // when there is none.
  if (hooks->go_home != nullptr) return hooks->go_home();
  zs_reset_state();
  return 1;
}
