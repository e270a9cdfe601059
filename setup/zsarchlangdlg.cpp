// The architecture and language step on the screen: the dialog "archlang"
// with its two tables filled from the offers and preselections, its OK,
// and the console page that asks the same.
#include "setup/zsarchlangdlg.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "foundation/print.h"
#include "foundation/strlist.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "setup/zsarchlang.h"
#include "setup/zsfirst.h"
#include "setup/zsmain.h"
#include "setup/zsmsgbox.h"
#include "setup/zstables.h"
#include "setup/zstxt.h"
#include "uif/uifsrc/uifapi2.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifvalue.h"
#include "uif/uifsrc/uifwindow.h"
#include "uif/widgets/uiftableapi.h"

namespace {

// Shows the architecture and language step as a dialog with two tables or as a console page with
// two menus. Both forms ask the path loop what to offer and preselect for the current action. The
// dialog's OK turns the selected rows back into names and gives them to zs_archlang_accept(),
// whereas the console page writes the answers into the action's own lists and goes on through
// zs_archlang_done(). Name lists are owned by NameList for one scope, and texts pass through wide
// copies on their way to the tables.
void zel_snprintf_line(char* out, size_t size, ...) {
  va_list arguments;
  va_start(arguments, size);
  if (zel_vsnprintf(out, size, "%-15ws %-45ws", arguments) < 0) out[0] = '\0';
  va_end(arguments);
}

constexpr const char* kDialog = "archlang";
constexpr int32_t RELOC = 4;
constexpr int kTxtTitle = 5350;
constexpr int kTxtArchPrompt = 5351;
constexpr int kTxtLangQuestion = 5352;
constexpr int kTxtHeadName = 5353;
constexpr int kTxtHeadTitle = 5354;
constexpr int kTxtLangPrompt = 5355;

// A list of names for the length of a scope.
struct NameList {
  // Callers pass the address of this pointer to the functions that fill lists; whatever array they
  // leave in it is freed with the object.
  ZsName* list = nullptr;
  NameList() = default;
  ~NameList() {
    if (list != nullptr) XAR_FREE(&list);
  }
  // A copy would hold the same array, and both destructors would free it.
  NameList(const NameList&) = delete;
  NameList& operator=(const NameList&) = delete;
  int32_t count() const { return list == nullptr ? 0 : XAR_COUNT(&list); }
  bool has(const char* name) const {
    for (int32_t i = 0; i < count(); i++) {
      if (strcmp(list[i], name) == 0) return true;
    }
    return false;
  }
  void add(const char* name) {
    ZsName n = {};
    zs_copy_text(n, sizeof n, name);
    xar_alloc_or_append(&list, 1, sizeof(ZsName), RELOC, n);
  }
};

// Wide copies of texts, kept while the table takes them.
struct WideTexts {
  std::vector<std::vector<ZelWchar>> texts;
  std::vector<ZelWchar*> pointers;
  void add(const char* text) {
    texts.emplace_back(4 * ZS_PATH_SIZE);
    // A NULL text becomes an empty one, so a missing title still takes its place and the columns
    // stay in step.
    strtows(texts.back().data(), text != nullptr ? text : "");
  }
  // The pointer array is built anew on each call, so it holds one entry per text however often it
  // is asked for. It must not be used after another add() or data(), or after the object is gone.
  ZelWchar* const* data() {
    pointers.clear();
    for (auto& t : texts) pointers.push_back(t.data());
    return pointers.data();
  }
  int32_t size() const { return static_cast<int32_t>(texts.size()); }
};

const SetupAction* action() { return zs_get_path_action_rec(); }

// Fills a table with one row per name (and its title in a second column
// when asked) and selects the rows whose name is preselected.
void fill_table(const char* table, const NameList& offered, const NameList& chosen, bool titles) {
  // Texts go in row by row: two names with titles give four items, in the order name, title, name,
  // title.
  WideTexts texts;
  for (int32_t i = 0; i < offered.count(); i++) {
    texts.add(offered.list[i]);
    if (titles) texts.add(zs_get_archtitle(offered.list[i]));
  }
  uif_set_text_items(kDialog, table, texts.size(), texts.data(), nullptr, 0);
  std::vector<uifCellIndex> cells;
  for (int32_t i = 0; i < offered.count(); i++) {
    // The position in the offer is also the row number. A preselected name that is not offered has
    // no row and is dropped.
    if (chosen.has(offered.list[i])) cells.push_back(uifCellIndex{i, -1});
  }
  uif_table_set_selections(kDialog, table, cells.data(), static_cast<int32_t>(cells.size()));
}

// The names in column 0 of the selected rows, in row order; an empty
// selection answers a count of -1 or 0.
void selected_names(const char* table, NameList* out) {
  uifCellIndex* cells = nullptr;
  const int32_t n = uif_table_get_selected_cells(kDialog, table, &cells);
  // Several selected cells can lie in one row, so the row numbers go through a set: cells in rows
  // 2, 0 and 2 give rows 0 and 2, and each name is added once.
  std::set<int32_t> rows;
  for (int32_t i = 0; i < n && cells != nullptr; i++) rows.insert(cells[i].row);
  for (const int32_t row : rows) {
    ZelWchar* value = nullptr;
    if (uif_table_query_value(kDialog, table, row, 0, &value) != 0 || value == nullptr) continue;
    char name[4 * ZS_PATH_SIZE];
    wstostr(name, value);
    out->add(name);
  }
}

void show_dialog() {
  const ActionTypeRow* row = zs_get_path_row();
  zs_create_or_raise_dialog(kDialog, kDialog);
  uif_set_callback(kDialog, "ok", zs_archlang_ok_cb, nullptr, 0, nullptr, 0);
  uif_set_callback(kDialog, "cancel", zs_confirm_home_cb, nullptr, 0, nullptr, 0);
  uif_set_active(kDialog, "pshelp", 0);
  uif_set_comp_visible(kDialog, "pshelp", 0);
  NameList offered, chosen;
  zs_get_offered_archs(&offered.list);
  zs_get_default_archs(&chosen.list);
  fill_table("arch", offered, chosen, true);
  NameList langs, preset;
  const bool asks = row != nullptr && row->ask_langs;
  if (asks) {
    zs_get_offered_langs(&langs.list);
    zs_get_default_langs(&preset.list);
  }
  // The table is filled even when no language is asked for; both lists are empty then, so rows set
  // for an earlier action do not stay.
  fill_table("lang", langs, preset, false);
  uif_set_active(kDialog, "lang", asks ? 1 : 0);
  uif_set_active(kDialog, "header", asks ? 1 : 0);
}

// ---- Console page ----

// Two wide texts in the page's columns, cut to one line of 256 characters.
void two_columns(ZelWchar* out, const ZelWchar* a, const ZelWchar* b) {
  char line[4 * ZS_PATH_SIZE];
  // The name is padded to 15 characters and followed by a space, so titles line up at offset 16. A
  // longer name is not cut and pushes its title to the right.
  zel_snprintf_line(line, sizeof line, a, b);
  ZelWchar wide[4 * ZS_PATH_SIZE];
  strtows(wide, line);
  zel_wstrcpy_bounded(wide, ZS_PATH_SIZE - 1, out);
}

void add_line(ZsWideLine** list, const ZelWchar* text) {
  ZsWideLine line = {};
  zel_wstrcpy_bounded(text, ZS_PATH_SIZE - 1, line);
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), RELOC, line);
}

void add_narrow(ZsWideLine** list, const char* text) {
  ZsWideLine line = {};
  strtows(line, text);
  xar_alloc_or_append(list, 1, sizeof(ZsWideLine), RELOC, line);
}

// The loop frees through copies of the pointers, so the menu's own members still point at freed
// arrays until the reset at the end. The title and header are borrowed and are not freed.
void free_menu(TxtMenu* m) {
  for (void* list : {static_cast<void*>(m->items), static_cast<void*>(m->keys),
                     static_cast<void*>(m->defaults), static_cast<void*>(m->result)}) {
    if (list != nullptr) XAR_FREE(&list);
  }
  *m = TxtMenu{};
}

// A menu of several choices over the names, keyed by them, with the
// preselected names as the default; the chosen names into `out`.
void ask_names(const ZelWchar* title, const ZelWchar* header, const NameList& offered,
               const NameList& chosen, bool titles, ZsName** out) {
  TxtMenu m = {};
  m.title = title;
  m.header = header;
  m.allow_many = 1;
  for (int32_t i = 0; i < offered.count(); i++) {
    const char* name = offered.list[i];
    if (titles) {
      ZelWchar n[ZS_PATH_SIZE], t[ZS_PATH_SIZE], item[ZS_PATH_SIZE];
      strtows(n, name);
      strtows(t, zs_get_archtitle(name) != nullptr ? zs_get_archtitle(name) : "");
      two_columns(item, n, t);
      add_line(&m.items, item);
    } else {
      add_narrow(&m.items, name);
    }
    // Each item gets its key in the same pass, so the two arrays run parallel. Defaults are given
    // as keys, not as the displayed lines, which may also contain a title.
    add_narrow(&m.keys, name);
    if (chosen.has(name)) add_narrow(&m.defaults, name);
  }
  zs_txt_menu(&m);
  if (*out == nullptr) {
    *out = static_cast<ZsName*>(xar_alloc(0, sizeof(ZsName), RELOC));
  } else {
    // The old content goes first, so the answer replaces the list; with no result it ends up
    // empty. `chosen` must therefore not share its array with `out`.
    XAR_RESIZE(out, 0);
  }
  const int32_t n = m.result == nullptr ? 0 : XAR_COUNT(&m.result);
  // The names are copied out before free_menu() releases the result array.
  if (n > 0) XAR_APPEND(out, n, m.result);
  free_menu(&m);
}

void txt_done() { zs_archlang_done(); }
void txt_back() { zs_confirm_home(); }

}  // namespace

int zs_show_archlang() {
  if (action() == nullptr) return 0;
  if (!zs_is_gui()) {
    zs_txt_archlang();
    return 1;
  }
  show_dialog();
  return 1;
}

// An empty selection leaves its list NULL, which zs_archlang_accept() counts as no names. Both
// lists are freed on return, after their names have been copied into the action.
void zs_archlang_ok_cb(void*, intptr_t, uifCallbackInfo*) {
  NameList archs, langs;
  selected_names("arch", &archs);
  selected_names("lang", &langs);
  zs_archlang_accept(archs.list, langs.list);
}

void zs_txt_archlang() {
  SetupAction* a = zs_get_path_action_rec();
  const ActionTypeRow* row = zs_get_path_row();
  if (a == nullptr) return;
  ZelWchar text[ZS_PATH_SIZE];
  zs_msgtext(text, kTxtTitle);
  zs_txt_title(text, 1, 1);
  NameList offered, chosen;
  zs_get_offered_archs(&offered.list);
  zs_get_default_archs(&chosen.list);
  ZelWchar prompt[ZS_PATH_SIZE], name[ZS_PATH_SIZE], title[ZS_PATH_SIZE], header[ZS_PATH_SIZE];
  zs_msgtext(prompt, kTxtArchPrompt);
  zs_msgtext(name, kTxtHeadName);
  zs_msgtext(title, kTxtHeadTitle);
  two_columns(header, name, title);
  // The preselection was copied into `chosen` above, so this can overwrite the action's list while
  // the menu's defaults come from the copy.
  ask_names(prompt, header, offered, chosen, true, &a->archs);
  NameList langs, preset;
  if (row != nullptr && row->ask_langs) zs_get_offered_langs(&langs.list);
  if (langs.count() > 0) {
    zs_msgtext(text, kTxtLangQuestion);
    // Answering no skips the menu and leaves the action's languages as they were.
    if (zs_txt_yesno(text, 0)) {
      zs_get_default_langs(&preset.list);
      zs_msgtext(prompt, kTxtLangPrompt);
      ask_names(prompt, nullptr, langs, preset, false, &a->langs);
    }
  }
  // This stands outside the language question, so types 16 and 62 get usascii even when no
  // language was offered or the answer was no.
  if (a->type == 16 || a->type == 62) {
    ZsName usascii = "usascii";
    xar_alloc_or_append(&a->langs, 1, sizeof(ZsName), RELOC, usascii);
  }
  zs_txt_navigate(txt_done, zs_txt_archlang, txt_back, "archlang", 0);
}
