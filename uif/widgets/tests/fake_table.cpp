// The recording fake of the back end's table component.
#include "uif/widgets/tests/fake_table.h"

#include <algorithm>
#include <map>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/widgets/uiftable.h"

namespace {

// Plays the back end's table control in memory, so tests can drive the table component and read
// what it asked for. Each component has a FakeTable in s_tables; create adds it, modify and
// inquire work on it and destroy deletes it. Attribute lists are first rendered into s_log and
// then applied one by one, so their order matters. The fake_table_user_ functions act as the user
// and call back into the component, which may inquire again while the call runs. Cells are
// zero-based inside the fake, while uifCellPos values exchanged through attributes are mostly
// one-based.
std::vector<std::string> s_log;
// Silences only modify and inquire; the other entries log regardless.
bool s_logging = true;
std::map<uifComponent*, FakeTable*> s_tables;
// Selection and edited-cell answers share this one buffer. The next such answer frees it, so a
// caller must finish with one list before asking for the other.
uifCellPos* s_list = nullptr;  // the last list handed out
uifCellPos s_active{0, 0};
// True while an activation event is being dispatched. It blocks a nested activation and tells
// inquire whether s_active means anything.
bool s_activating = false;
// Zero-based cell whose edit is being reported, or -1 when no edit is under way.
int32_t s_edit_row = -1;
int32_t s_edit_column = -1;
// Backs the text pointers that inquire hands out for a value and for the edited cell, so either
// inquiry overwrites the text of the one before.
std::u16string s_text;
uifTableEditCell s_edit_answer{};
uifTableLabelList s_header_answer{};
std::vector<ZelWchar*> s_header_texts;

// Keeps the low byte of each character, which is enough for ASCII test texts. A null pointer reads
// "null", so it can be told from an empty string in the log.
std::string narrow(const ZelWchar* text) {
  std::string out;
  for (; text != nullptr && *text != 0; text++) out += static_cast<char>(*text);
  return text == nullptr ? "null" : out;
}
// XAR_COUNT wants the address of the list pointer, and the parameter itself serves as that. A null
// list counts as empty.
int32_t count_of(const void* list) { return list != nullptr ? XAR_COUNT(&list) : 0; }

std::string texts(ZelWchar* const* list, int32_t n) {
  std::string out = "[";
  for (int32_t i = 0; i < n; i++) out += (i ? "," : "") + narrow(list[i]);
  return out + "]";
}
// The xarray count is in entries of two integers, hence the steps of 2. Entries 1, 50 and 2, 80
// become "[(1,50),(2,80)]".
std::string pairs(const int32_t* list) {
  std::string out = "[";
  for (int32_t i = 0; i < count_of(list); i++) {
    out += (i ? "," : "") + std::string("(") + std::to_string(list[2 * i]) + "," +
           std::to_string(list[2 * i + 1]) + ")";
  }
  return out + "]";
}

std::string render_list(const uifAttribute* attributes, int32_t count) {
  std::string out;
  int32_t items = 0;
  // The item count is looked up in a pass of its own, because a plain item array carries no length
  // and needs it for rendering.
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_TA_ITEM_COUNT) items = static_cast<int32_t>(attributes[i].value);
  }
  for (int32_t i = 0; i < count; i++) {
    out += (i ? " " : "") + fake_table_render(attributes[i], items);
  }
  return out;
}

// Negative sizes become 0. New cells start out empty and cells that still fit keep their text.
void resize(FakeTable* t) {
  t->cells.resize(static_cast<size_t>(std::max(t->rows, 0)));
  for (auto& row : t->cells) row.resize(static_cast<size_t>(std::max(t->columns, 0)));
}

bool inside(const FakeTable* t, int32_t row, int32_t column) {
  return row >= 0 && row < t->rows && column >= 0 && column < t->columns;
}

uifCellPos* selection_list(const FakeTable* t) {
  if (s_list != nullptr) XAR_FREE(&s_list);
  for (const uifCellPos& e : t->selection) {
    // Turns zero-based cells into one-based ones: row 0, column 2 becomes column 3, row 1.
    uifCellPos p{e.column + 1, e.row + 1};
    xar_alloc_or_append(&s_list, 1, sizeof p, 8, &p);
  }
  return s_list;
}

// Brings the table to n rows, adding or removing at the named row. A named_row of -1 means no cell
// was named; rows are then removed from the top or added at the end. A negative n is ignored.
void set_rows(FakeTable* t, int32_t n, int32_t named_row) {
  if (n < 0) return;
  int32_t r = t->rows;
  if (n - r <= 0) {
    int32_t first = named_row >= 0 ? named_row : 0;
    // Removal stops at the last row. Going from 5 rows to 3 at row 4 allows min(2, 1) = 1 row to
    // go, and the row count below is taken from what is left, 4.
    int32_t gone = std::min(r - n, r - first);
    t->cells.erase(t->cells.begin() + first, t->cells.begin() + first + gone);
    t->rows = static_cast<int32_t>(t->cells.size());
  } else {
    // With 3 rows, n = 5 and row 1 named, two blank rows go in before row 1, and the old row 1
    // becomes row 3.
    int32_t at = (r == 0 || named_row < 0) ? r : std::min(named_row, r);
    t->cells.insert(t->cells.begin() + at, static_cast<size_t>(n - r),
                    std::vector<std::u16string>(static_cast<size_t>(t->columns)));
    t->rows = n;
  }
}

// Zero or fewer columns and a negative position are ignored, so the table keeps its columns. New
// columns go in at the position, or at the end if it lies beyond that.
void set_columns(FakeTable* t, int32_t n, int32_t position, ZelWchar* const* inserted) {
  if (n <= 0 || position < 0) return;
  int32_t c = t->columns;
  if (c < n) {
    int32_t at = std::min(position, c);
    for (int32_t r = 0; r < t->rows; r++) {
      auto& row = t->cells[static_cast<size_t>(r)];
      for (int32_t k = 0; k < n - c; k++) {
        // The inserted texts run row by row with n - c per row. With two new columns, row 1 starts
        // at inserted[2]. Null entries give empty cells.
        const ZelWchar* text = inserted != nullptr ? inserted[r * (n - c) + k] : nullptr;
        row.insert(row.begin() + at + k, text != nullptr ? std::u16string(text) : u"");
      }
    }
  } else if (c > n) {
    // Going from 5 columns to 3 at position 1 removes columns 1 and 2. The position plus the
    // number removed must stay within the row.
    for (auto& row : t->cells) row.erase(row.begin() + position, row.begin() + position + (c - n));
  }
  t->columns = n;
  // The recorded addresses no longer fit the new columns. changed_ever stays set, so a later
  // inquiry gets an empty list, not null.
  t->changed.clear();
}

// A null entry keeps the label already there, and the list only grows, so labels beyond n stay.
void set_labels(FakeTable* t, ZelWchar* const* labels, int32_t n) {
  if (labels == nullptr) return;
  if (static_cast<int32_t>(t->column_labels.size()) < n) t->column_labels.resize(n);
  for (int32_t i = 0; i < n; i++) {
    if (labels[i] != nullptr) t->column_labels[i] = labels[i];
  }
}

// Publishes the cell in s_active while the event runs, so that a handler can inquire it. A handler
// that activates again gets a warning and no second event. A cell outside the table takes the lock
// and releases it without an event.
void dispatch_activate(FakeTable* t, int32_t row, int32_t column) {
  if (s_activating) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Table: (%s,%s): cannot update active cell due to lock",
                          t->component->device->name, t->component->name);
    return;
  }
  s_activating = true;
  s_active = uifCellPos{column, row};
  if (inside(t, row, column)) {
    _uif_dispatch_event(t->component, UIF_REASON_ACTIVATE,
                        t->selection.empty() ? nullptr : selection_list(t));
  }
  s_activating = false;
  s_active = uifCellPos{-1, -1};
}

// The zero-based cell is left in s_edit_row and s_edit_column for the length of the call, so an
// inquiry for the edited cell made from inside it finds the text. The component itself is given
// the one-based address.
void dispatch_edit(FakeTable* t, int32_t row, int32_t column) {
  s_edit_row = row;
  s_edit_column = column;
  uifCellPos cell{column + 1, row + 1};
  _uif_table_edit(t->component, &cell);
  s_edit_row = s_edit_column = -1;
  (void)t;
}

// Applies one attribute. The pointer parameters carry what earlier attributes of the same list
// said, so a cell must come before its value, an item count before the item array, and the column
// position and inserted texts before the new column count.
void modify_one(FakeTable* t, const uifAttribute& a, int32_t* named_row, int32_t* named_column,
                int32_t* item_count, int32_t* position, ZelWchar* const** inserted) {
  int32_t v = static_cast<int32_t>(a.value);
  switch (a.id) {
    case UIF_TA_SENSITIVE:
      t->sensitive = v;
      break;
    case UIF_TA_VALUE:
      if (inside(t, *named_row, *named_column)) {
        t->cells[*named_row][*named_column] = a.value != 0 ? reinterpret_cast<ZelWchar*>(a.value) : u"";
      } else {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Modify Invalid cell in table %d %d\n", *named_column,
                              *named_row);
      }
      break;
    case UIF_TA_SELECTION: {
      // The new selection replaces the old one; a null list simply clears it.
      t->selection.clear();
      const auto* cells = reinterpret_cast<const uifCellPos*>(a.value);
      for (int32_t i = 0; i < count_of(cells); i++) {
        t->selection.push_back({cells[i].column - 1, cells[i].row - 1});
      }
      break;
    }
    case UIF_TA_ACTUAL_COLUMNS:
      set_columns(t, v, *position, *inserted);
      break;
    case UIF_TA_NUM_ROWS:
      set_rows(t, v, *named_row);
      break;
    case UIF_TA_HEADER_ARRAY:
      // A plain array has no length of its own, so it must hold one entry per current column. The
      // two cases below bring their own count.
      set_labels(t, reinterpret_cast<ZelWchar* const*>(a.value), t->columns);
      break;
    case UIF_TA_HEADERS: {
      auto* list = reinterpret_cast<ZelWchar* const*>(a.value);
      set_labels(t, list, count_of(list));
      break;
    }
    case UIF_TA_HEADER_LIST: {
      const auto* list = reinterpret_cast<const uifTableLabelList*>(a.value);
      if (list != nullptr) set_labels(t, list->labels, list->count);
      break;
    }
    case UIF_TA_CELL: {
      const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
      // A null cell leaves the address named earlier in the list in force.
      if (cell == nullptr) break;
      *named_row = cell->row - 1;
      *named_column = cell->column - 1;
      break;
    }
    case UIF_TA_EDITED_CELLS:
      t->changed.clear();
      break;
    case UIF_TA_ITEM_COUNT:
      *item_count = v;
      break;
    case UIF_TA_ITEM_ARRAY: {
      if (*item_count <= 0) break;
      auto* list = reinterpret_cast<ZelWchar* const*>(a.value);
      // Without a named cell both are -1, and the fill starts at the top left.
      int32_t row = std::max(*named_row, 0);
      int32_t column = std::max(*named_column, 0);
      // The whole list must fit, or nothing is written. In a table of 3 columns and 2 rows, a fill
      // from row 1, column 1 starts at offset 4: two items reach 6 and fit, three reach 7 and are
      // refused.
      if (!inside(t, row, column) ||
          t->columns * t->rows < t->columns * row + *item_count + column) {
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Modify Invalid cell in table %d %d\n", column, row);
        break;
      }
      for (int32_t i = 0; i < *item_count; i++) {
        t->cells[row][column] = list[i] != nullptr ? list[i] : u"";
        // Past the last column the fill goes on at the start of the next row.
        if (++column == t->columns) column = 0, row++;
      }
      break;
    }
    case UIF_TA_MARK_EDITED:
      if (inside(t, *named_row, *named_column)) {
        uifCellPos p{*named_column + 1, *named_row + 1};
        // A cell is listed once however often it is marked, in the order of first marking.
        bool known = std::any_of(t->changed.begin(), t->changed.end(),
                                 [&](const uifCellPos& e) { return e.row == p.row && e.column == p.column; });
        if (!known) t->changed.push_back(p);
        t->changed_ever = true;
      }
      break;
    case UIF_TA_ACTIVE_CELL: {
      const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
      if (cell != nullptr) dispatch_activate(t, cell->row - 1, cell->column - 1);
      break;
    }
    case UIF_TA_EDIT_CELL: {
      const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
      if (cell == nullptr) break;
      if (inside(t, cell->row - 1, cell->column - 1)) {
        dispatch_edit(t, cell->row - 1, cell->column - 1);
      } else {
        _uif_print_diagnostic(UIF_DIAG_WARNING, "Table: (%s,%s): cell (%d,%d) does not exist",
                              t->component->device->name, t->component->name, cell->column,
                              cell->row);
      }
      break;
    }
    case UIF_TA_CURRENT_CELL: {
      // The control reports the new current cell back, as TB_SETCURCELL does.
      const auto* nav = reinterpret_cast<const uifNavigateData*>(a.value);
      if (nav == nullptr) break;
      // Stored before the component is told, so the fake already holds the new position when
      // handlers run. Row and column are passed on as they come, without the shift by one used for
      // uifCellPos.
      t->current_row = nav->row;
      t->current_column = nav->column;
      _uif_table_navigate(t->component, nav->row, nav->column, nav->kind == 1);
      break;
    }
    case UIF_TA_INSERT_COLUMN_TEXTS:
      *inserted = reinterpret_cast<ZelWchar* const*>(a.value);
      break;
    case UIF_TA_COLUMN_POSITION:
      *position = v;
      break;
    case UIF_TA_LOCKED_COLUMNS:
      t->locked = v;
      break;
    default:
      break;
  }
}

void* create(void* parent, const char* name, uifComponent* component, uifAttribute* attributes,
             int32_t count) {
  (void)parent;
  s_log.push_back("create " + render_list(attributes, count));
  auto* t = new FakeTable{};
  t->component = component;
  // The size is taken in a first pass, so cells exist before a value is stored, wherever the
  // counts stand in the list. The second pass skips both counts.
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_TA_ACTUAL_COLUMNS) t->columns = static_cast<int32_t>(attributes[i].value);
    if (attributes[i].id == UIF_TA_NUM_ROWS) t->rows = static_cast<int32_t>(attributes[i].value);
  }
  resize(t);
  // Entered before the remaining attributes are applied, because these can call the component, and
  // an inquiry from there must find the table.
  s_tables[component] = t;
  (void)name;
  int32_t named_row = -1, named_column = -1, items = 0, position = 0;
  ZelWchar* const* inserted = nullptr;
  for (int32_t i = 0; i < count; i++) {
    if (attributes[i].id == UIF_TA_ACTUAL_COLUMNS || attributes[i].id == UIF_TA_NUM_ROWS) continue;
    modify_one(t, attributes[i], &named_row, &named_column, &items, &position, &inserted);
  }
  return t;
}

int modify(uifComponent* component, void*, uifAttribute* attributes, int32_t count) {
  if (s_logging) s_log.push_back("modify " + render_list(attributes, count));
  FakeTable* t = fake_table_of(component);
  // A component without a table still reports success here, whereas inquire answers 0.
  if (t == nullptr) return 1;
  int32_t named_row = -1, named_column = -1, items = 0, position = 0;
  ZelWchar* const* inserted = nullptr;
  for (int32_t i = 0; i < count; i++) {
    modify_one(t, attributes[i], &named_row, &named_column, &items, &position, &inserted);
  }
  return 1;
}

// Fills the slot each attribute points to. The result becomes 1 once a value is found, but an
// edited-cell inquiry without a current edit sets it back to 0. Locked columns and item count fill
// their slots and leave the result as it was.
int inquire(uifComponent* component, void*, uifAttribute* attributes, int32_t count) {
  if (s_logging) s_log.push_back("inquire " + render_list(attributes, count));
  FakeTable* t = fake_table_of(component);
  if (t == nullptr) return 0;
  int result = 0;
  int32_t named_row = -1, named_column = -1;
  for (int32_t i = 0; i < count; i++) {
    const uifAttribute& a = attributes[i];
    auto* slot = reinterpret_cast<intptr_t*>(a.value);
    switch (a.id) {
      case UIF_TA_CELL: {
        const auto* cell = reinterpret_cast<const uifCellPos*>(a.value);
        // Names the cell for a value inquiry later in the same list, so it must come first; unlike
        // in modify, the pointer must not be null.
        named_row = cell->row - 1;
        named_column = cell->column - 1;
        break;
      }
      case UIF_TA_VALUE:
        if (inside(t, named_row, named_column)) {
          // The copy keeps the returned pointer good even if the cell changes, until s_text is
          // next overwritten.
          s_text = t->cells[named_row][named_column];
          *slot = reinterpret_cast<intptr_t>(s_text.c_str());
          result = 1;
        }
        break;
      case UIF_TA_NUM_CELLS:
        *slot = t->rows * t->columns;
        result = 1;
        break;
      case UIF_TA_SELECTED_CELLS:
        *slot = t->selection.empty() ? 0 : reinterpret_cast<intptr_t>(selection_list(t));
        result = 1;
        break;
      case UIF_TA_EDITED_CELLS:
        // Once a cell changed the list exists, empty after a reset.
        if (s_list != nullptr) XAR_FREE(&s_list);
        // Built even with nothing to report, so that a table edited before can answer with an
        // empty list.
        s_list = static_cast<uifCellPos*>(xar_alloc(0, sizeof(uifCellPos), 8));
        for (const uifCellPos& p : t->changed) xar_alloc_or_append(&s_list, 1, sizeof p, 8, &p);
        if (!t->changed_ever) {
          *slot = 0;
        } else {
          *slot = reinterpret_cast<intptr_t>(s_list);
        }
        result = 1;
        break;
      case UIF_TA_ACTIVE_CELL:
        static uifCellPos active;
        active = uifCellPos{s_active.column + 1, s_active.row + 1};
        // Outside an activation the answer is 0,0, which is no cell because valid addresses start
        // at 1. The variable is static since its address is handed out.
        if (!s_activating) active = uifCellPos{0, 0};
        *slot = reinterpret_cast<intptr_t>(&active);
        result = 1;
        break;
      case UIF_TA_EDIT_CELL:
        if (s_edit_row >= 0 && inside(t, s_edit_row, s_edit_column)) {
          s_text = t->cells[s_edit_row][s_edit_column];
          // Unlike the other cell answers, this one holds the column and row zero-based.
          s_edit_answer = uifTableEditCell{s_edit_column, s_edit_row,
                                           const_cast<ZelWchar*>(s_text.c_str())};
          *slot = reinterpret_cast<intptr_t>(&s_edit_answer);
          result = 1;
        } else {
          result = 0;
        }
        break;
      case UIF_TA_HEADER_QUERY:
        s_header_texts.clear();
        for (int32_t c = 0; c < t->columns; c++) {
          // The pointers lead into the table's own label strings, with null for a column that has
          // no label yet. They last until the labels change, and the array until the next header
          // inquiry.
          s_header_texts.push_back(c < static_cast<int32_t>(t->column_labels.size())
                                       ? const_cast<ZelWchar*>(t->column_labels[c].c_str())
                                       : nullptr);
        }
        s_header_answer = uifTableLabelList{t->columns, s_header_texts.data()};
        *slot = reinterpret_cast<intptr_t>(&s_header_answer);
        result = 1;
        break;
      case UIF_TA_LOCKED_COLUMNS:
        *slot = t->locked;
        break;
      case UIF_TA_ITEM_COUNT:
        *slot = t->rows;
        break;
      default:
        break;
    }
  }
  return result;
}

int manage(void*, uifComponent*) {
  s_log.push_back("manage");
  return 1;
}
int unmanage(void*, uifComponent*) {
  s_log.push_back("unmanage");
  return 1;
}
int destroy(void*, uifComponent* component) {
  s_log.push_back("destroy");
  auto found = s_tables.find(component);
  if (found != s_tables.end()) {
    delete found->second;
    s_tables.erase(found);
  }
  return 1;
}
int set_sensitive(void*, int32_t sensitive) {
  s_log.push_back("sensitive " + std::to_string(sensitive));
  return 1;
}
int set_navigation(void*, int32_t mode) {
  s_log.push_back("navigation " + std::to_string(mode));
  // Answers 0, where the neighbouring setters answer 1.
  return 0;
}
int set_row_labels(Table_data* data) {
  s_log.push_back("rowlabels " + texts(data->row_labels, count_of(data->row_labels)));
  FakeTable* t = fake_table_of(data->component);
  if (t != nullptr) {
    // Row labels are replaced as a whole, unlike column labels; a null entry becomes an empty
    // label.
    t->row_labels.clear();
    for (int32_t i = 0; i < count_of(data->row_labels); i++) {
      t->row_labels.push_back(data->row_labels[i] != nullptr ? data->row_labels[i] : u"");
    }
  }
  return 1;
}
int show_row_labels(Table_data* data, int32_t shown) {
  s_log.push_back("showrowlabels " + std::to_string(shown));
  FakeTable* t = fake_table_of(data->component);
  if (t != nullptr) t->row_labels_shown = shown != 0;
  return 1;
}

}  // namespace

// Writes an attribute as its number, "=" and a readable value, so logs do not depend on addresses
// for the cases listed. A cell at column 3, row 1 ends in "(3,1)". The default case prints the raw
// value, which for a pointer is its address.
std::string fake_table_render(const uifAttribute& a, int32_t item_count) {
  std::string id = std::to_string(a.id) + "=";
  switch (a.id) {
    case UIF_TA_CELL:
    case UIF_TA_ACTIVE_CELL:
    case UIF_TA_EDIT_CELL:
    case UIF_TA_BEGIN_EDIT_CELL: {
      const auto* p = reinterpret_cast<const uifCellPos*>(a.value);
      return id + (p == nullptr ? "null" : "(" + std::to_string(p->column) + "," + std::to_string(p->row) + ")");
    }
    case UIF_TA_CURRENT_CELL: {
      const auto* n = reinterpret_cast<const uifNavigateData*>(a.value);
      return id + "{" + std::to_string(n->row) + "," + std::to_string(n->column) + "," +
             std::to_string(n->kind) + "}";
    }
    case UIF_TA_VALUE:
      return id + narrow(reinterpret_cast<const ZelWchar*>(a.value));
    case UIF_TA_COLUMN_WIDTHS:
    case UIF_TA_SELECTION:
      return id + (a.value == 0 ? "null" : pairs(reinterpret_cast<const int32_t*>(a.value)));
    case UIF_TA_HEADERS: {
      auto* list = reinterpret_cast<ZelWchar* const*>(a.value);
      return id + texts(list, count_of(list));
    }
    case UIF_TA_ITEM_ARRAY:
      return id + (a.value == 0 ? "null" : texts(reinterpret_cast<ZelWchar* const*>(a.value), item_count));
    case UIF_TA_COLUMN_TYPE:
      // Only the number of entries is shown, not what they hold.
      return id + (a.value == 0 ? "null" : std::to_string(count_of(reinterpret_cast<void*>(a.value))));
    default:
      return id + std::to_string(a.value);
  }
}

uifBackend fake_table_table() {
  uifBackend table = fake_backend_table();
  fake_table_add_entries(&table);
  return table;
}

int32_t fake_table_count() { return static_cast<int32_t>(s_tables.size()); }

// Touches just the table entries, so they can be laid over a back end that already holds another
// fake's functions.
void fake_table_add_entries(uifBackend* entries) {
  uifBackend& table = *entries;
  table.NtTableCreate = create;
  table.NtTableModify = modify;
  table.NtTableInquire = inquire;
  table.NtTableManage = manage;
  table.NtTableUnmanage = unmanage;
  table.NtTableDestroy = destroy;
  table.NtTableSetSensitive = set_sensitive;
  table.NtTableSetEditorNavigationMode = set_navigation;
  table.NtTableSetRowLabels = set_row_labels;
  table.NtTableShowRowLabels = show_row_labels;
}

void fake_table_install() {
  uifBackend table = fake_table_table();
  _uif_set_backend(&table);
  // Log and logging switch start afresh; tables in s_tables stay until they are destroyed.
  s_log.clear();
  s_logging = true;
}

std::vector<std::string>& table_log() { return s_log; }
void fake_table_set_logging(bool on) { s_logging = on; }
void table_log_clear() { s_log.clear(); }
// Returns what follows the entry name, or an empty string for a line that is the bare name. The
// space in the match keeps "row" from finding "rowlabels".
std::vector<std::string> table_log_of(const std::string& entry) {
  std::vector<std::string> lines;
  for (const std::string& line : s_log) {
    if (line.compare(0, entry.size() + 1, entry + " ") == 0) lines.push_back(line.substr(entry.size() + 1));
    else if (line == entry) lines.push_back("");
  }
  return lines;
}

FakeTable* fake_table_of(uifComponent* component) {
  auto found = s_tables.find(component);
  return found != s_tables.end() ? found->second : nullptr;
}

// Acts as a user typing into a cell. An insensitive table or a cell outside it ignores the edit.
// The text and the changed mark are stored before the component is told, so its handlers read the
// new state.
void fake_table_user_edit(uifComponent* table, int32_t row, int32_t column, const char16_t* text) {
  FakeTable* t = fake_table_of(table);
  if (t == nullptr || !t->sensitive || !inside(t, row, column)) return;
  t->cells[row][column] = text;
  uifCellPos p{column + 1, row + 1};
  bool known = std::any_of(t->changed.begin(), t->changed.end(),
                           [&](const uifCellPos& e) { return e.row == p.row && e.column == p.column; });
  if (!known) t->changed.push_back(p);
  t->changed_ever = true;
  dispatch_edit(t, row, column);
}

// Moves without a range check, so a test can also name a cell outside the table. The final 1 is
// the flag that a current-cell change of kind 1 passes.
void fake_table_user_move(uifComponent* table, int32_t row, int32_t column) {
  FakeTable* t = fake_table_of(table);
  if (t == nullptr) return;
  t->current_row = row;
  t->current_column = column;
  _uif_table_navigate(table, row, column, 1);
}

// Activates the cell last moved to; if that lies outside the table, no event goes out.
void fake_table_user_activate(uifComponent* table) {
  FakeTable* t = fake_table_of(table);
  if (t != nullptr) dispatch_activate(t, t->current_row, t->current_column);
}
