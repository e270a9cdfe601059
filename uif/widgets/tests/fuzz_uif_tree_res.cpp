// libFuzzer target: resource files realised as live devices with the
// tables, trees and graphs registered, on the recording drawing window.
// Each Tree made checks its columns (count, list links, extent); each Tree
// and Graph made checks its node types against the NodeType list it was
// given and its drawing window against the fake's count; every device is
// destroyed again before the next input. Each InputTable made is filled,
// grown and shrunk through the table calls and checked against the
// recording table component.
#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "foundation/wtext.h"
#include "foundation/xarray.h"
#include "messages/search.h"
#include "platform/base.h"
#include "platform/paths.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"
#include "uif/widgets/tests/fake_graph_window.h"
#include "uif/widgets/tests/fake_table.h"
#include "uif/widgets/uifgraph.h"
#include "uif/widgets/uiftable.h"
#include "uif/widgets/uiftableapi.h"
#include "uif/widgets/uiftree.h"
#include "uif/widgets/uifwidgets.h"

namespace {

// Root of the temporary directory tree, set once when the fuzzer starts. It stays empty until
// mkdtemp has succeeded, and finish tests for that before it deletes anything.
std::string g_root;
// Path of the single resource file that every input overwrites; "fz.res" sits in the directory
// searched as C:\res\, so loading "fz" reads it.
std::string g_file;

// Registered with atexit, so it runs on an ordinary exit but not after the abort in fail_hard,
// which leaves the root and the last input on disk. The error_code overload keeps a failed removal
// from throwing during exit.
void finish() {
  _uif_templates_free_all();
  _uif_defaults_reset();
  std::error_code ignored;
  if (!g_root.empty()) std::filesystem::remove_all(g_root, ignored);
}

// Reports on stderr because stdout is sent to /dev/null at start; the abort is what libFuzzer
// records as a crash for the current input.
[[noreturn]] void fail_hard(const char* why) {
  fprintf(stderr, "fuzz_uif_tree_res: %s\n", why);
  abort();
}

// Walks a circular list whose head is the columns member inside the tree itself, so an empty list
// points back to the head and gives count 0 and extent 0. With a character width of 8, visible
// columns of 10 and 5 and a hidden one of 20 give count 3 and extent 120.
void check_tree(uifTreeData* tree) {
  int32_t count = 0, extent = 0;
  for (TreeColumn* c = tree->columns.next; c != &tree->columns; c = c->next) {
    if (c->next->prev != c) fail_hard("column list broken");
    if (c->width < 1) fail_hard("column width below 1");
    if (c->flags & UIF_TC_VISIBLE) extent += c->width * tree->graph->char_width;
    // Bounds the walk if the links form a ring that never comes back to the head.
    if (++count > 100000) fail_hard("column list loops");
  }
  if (count != tree->column_count) fail_hard("column count differs from the list");
  if (extent != tree->column_extent) fail_hard("column extent differs from the columns");
}

// The type names of a NodeType list in the reader's form (create frees it).
std::set<std::string> type_names(const uifAttribute* list, int32_t n) {
  std::set<std::string> names;
  for (int32_t i = 0; i < n; i++) {
    // Entries with value 0 carry no list. Since create clears the entries it takes, names gathered
    // after create would come out empty.
    if (list[i].id != UIF_GA_NODE_TYPES || list[i].value == 0) continue;
    auto** definitions = reinterpret_cast<uifAttribute**>(list[i].value);
    // XAR_COUNT takes the address of the array pointer, hence the local variables here and for
    // each definition.
    int32_t m = XAR_COUNT(&definitions);
    for (int32_t j = 0; j < m; j++) {
      uifAttribute* d = definitions[j];
      int32_t size = d != nullptr ? XAR_COUNT(&d) : 0;
      for (int32_t k = 0; k < size; k++) {
        if (d[k].id == UIF_GA_TYPE_NAME && d[k].value != 0)
          names.insert(reinterpret_cast<const char*>(d[k].value));
      }
    }
  }
  return names;
}

// The graph's types: a sound list of the given names and the default.
void check_types(uifGraphTop* top, std::set<std::string> names) {
  // The set was passed by value, so the extra name does not reach the caller. A given type that is
  // itself called "Default" merges with it and adds nothing to the expected count.
  names.insert("Default");
  int32_t count = 0;
  for (uifGraphNodeType* type = top->types; type != nullptr; type = type->next) {
    if (type->graph != top) fail_hard("node type of another graph");
    if (type->name == nullptr || names.count(type->name) == 0) fail_hard("node type not given");
    // The lookup must return this very record, so two types under one name fail here: the lookup
    // can match only one of them.
    if (_uif_graph_find_node_type(top, type->name) != type) fail_hard("node type not found");
    if (++count > 100000) fail_hard("node type list loops");
  }
  if (count != top->type_count) fail_hard("node type count differs from the list");
  // Each listed type has a given name and no name occurs twice, so equal counts mean that none is
  // missing. Given "A", "B" and "A" again, the set is A, B and Default, and the graph must hold
  // exactly 3 types.
  if (count != static_cast<int32_t>(names.size())) fail_hard("a given node type is missing");
}

// A Tree keeps its graph inside its own data, so that is tried first; a component without tree
// data is asked as a plain Graph.
uifGraphTop* graph_top(uifComponent* component) {
  uifTreeData* tree = _uif_tree_data_of(component);
  return tree != nullptr ? tree->graph : _uif_graph_top_of(component);
}

// Makes the widget of each Tree and Graph the way the framework realises a
// component: the class's create with the component's attribute list, which
// takes the NodeType and TreeColumn lists and clears their entries.
void realise_graphs(uifComponent* component, int depth, int32_t* made) {
  // Stops runaway nesting from a fuzzed file. realise_tables and check_all use the same limit, so
  // what lies deeper is neither made nor checked.
  if (component == nullptr || depth > 64) return;
  int32_t id = component->class_id;
  if (id == UIF_TREE || id == UIF_GRAPH) {
    uifAttribute* list = component->attributes;
    int32_t n = list != nullptr ? XAR_COUNT(&list) : 0;
    // Must come before create, which frees the definitions these names are read from.
    std::set<std::string> names = type_names(list, n);
    if (component->widget == nullptr) component->widget = _uif_new_widget_record(id);
    if (component->widget != nullptr && component->widget->handle == nullptr &&
        component->widget->create != nullptr) {
      int32_t before = fake_graph_windows();
      component->widget->handle =
          component->widget->create(nullptr, component->name, component, list, n);
      // Checked even when create returned no handle. It reads the attribute array again, so create
      // may clear entries but must leave the array itself allocated.
      for (int32_t i = 0; i < n; i++) {
        if ((list[i].id == UIF_GA_NODE_TYPES || (id == UIF_TREE && list[i].id == UIF_TA_TREE_COLUMN)) &&
            list[i].value != 0) {
          fail_hard("create left a list it took in the attributes");
        }
      }
      if (component->widget->handle != nullptr) {
        if (fake_graph_windows() != before + 1) fail_hard("no drawing window recorded");
        uifGraphTop* top = graph_top(component);
        if (top == nullptr) fail_hard("realised without a graph");
        check_types(top, names);
        // Counts successful creates only. The caller compares the sum with the windows recorded,
        // so a failed create that leaves a window behind is noticed there.
        ++*made;
      }
    }
  }
  uifComponent** children = component->children;
  int32_t n = children != nullptr ? XAR_COUNT(&children) : 0;
  for (int32_t i = 0; i < n; i++) realise_graphs(children[i], depth + 1, made);
}

// The model and the recording control must agree on rows and columns.
void check_table_agrees(uifComponent* component) {
  Table_data* d = _uif_table_data(component);
  FakeTable* t = fake_table_of(component);
  if (d == nullptr || t == nullptr) fail_hard("table without model or control");
  if (d->rows != t->rows) fail_hard("row count differs from the control");
  // Columns are compared only while there are rows; an empty table may differ from its control
  // here.
  if (d->rows > 0 && d->columns != t->columns) fail_hard("column count differs from the control");
  // A current row of -1 passes, also with no rows; row 0 of an empty table does not.
  if (d->current_row >= d->rows) fail_hard("current row outside the table");
}

// Fills the table, appends, inserts and deletes rows and reads cells back.
void exercise_table(uifComponent* component) {
  const char* device = component->device->name;
  const char* name = component->name;
  ZelWchar a[] = {u'a', u'/', u'b', 0};
  ZelWchar b[] = {u'c', u':', u'\\', u'x', 0};
  check_table_agrees(component);
  Table_data* d = _uif_table_data(component);
  // Bounds the work for one table. Outside 1 to 1000 columns, the agreement check above is all the
  // table gets.
  if (d->columns <= 0 || d->columns > 1000) return;
  // Enough texts for one row of any width, and 7 for the replacement.
  std::vector<ZelWchar*> words(static_cast<size_t>(d->columns) + 7);
  // All entries share the two local buffers in turn. For 3 columns there are 10 entries: the
  // replacement uses 7, and a new row needs 3.
  for (size_t i = 0; i < words.size(); i++) words[i] = i % 2 ? b : a;
  ZelWchar** texts = words.data();
  uif_set_text_items(device, name, 7, texts, nullptr, 0);
  check_table_agrees(component);
  uif_table_append_rows(device, name, 1, texts, nullptr, 0);
  uif_table_insert_rows(device, name, 1, 1, texts, nullptr, 0);
  check_table_agrees(component);
  // The row count is read again through d after each call, so this is the last row as the append
  // and insert left it.
  uif_table_set_current_cell(device, name, d->rows - 1, 0);
  uif_table_delete_rows(device, name, -1, 1);
  check_table_agrees(component);
  ZelWchar* value = nullptr;
  for (int32_t r = 0; r < d->rows; r++) {
    for (int32_t c = 0; c < d->columns; c++) {
      if (uif_table_query_value(device, name, r, c, &value) != 0 || value == nullptr) {
        fail_hard("a cell of the table cannot be read");
      }
    }
  }
  // Deletes whatever count is left, so the final check compares an emptied model with an emptied
  // control.
  uif_table_delete_rows(device, name, 0, d->rows);
  check_table_agrees(component);
}

void realise_tables(uifComponent* component, int depth, int32_t* made) {
  if (component == nullptr || depth > 64) return;
  // Unlike realise_graphs, this makes no widget record: an InputTable without one is passed over
  // and not counted. The handle test keeps create from running twice on one component.
  if (component->class_id == UIF_INPUT_TABLE && component->widget != nullptr &&
      component->widget->handle == nullptr && component->widget->create != nullptr) {
    uifAttribute* list = component->attributes;
    int32_t n = list != nullptr ? XAR_COUNT(&list) : 0;
    component->widget->handle =
        component->widget->create(nullptr, component->name, component, list, n);
    if (component->widget->handle != nullptr) {
      ++*made;
      exercise_table(component);
    }
  }
  uifComponent** children = component->children;
  int32_t n = children != nullptr ? XAR_COUNT(&children) : 0;
  for (int32_t i = 0; i < n; i++) realise_tables(children[i], depth + 1, made);
}

// Runs once the whole device is realised, so a Tree damaged by the creation of a later component
// is caught too.
void check_all(uifComponent* component, int depth) {
  if (component == nullptr || depth > 64) return;
  uifTreeData* tree = _uif_tree_data_of(component);
  if (tree != nullptr) check_tree(tree);
  uifComponent** children = component->children;
  int32_t n = children != nullptr ? XAR_COUNT(&children) : 0;
  for (int32_t i = 0; i < n; i++) check_all(children[i], depth + 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (freopen("/dev/null", "w", stdout) == nullptr) return 0;
  // mkdtemp writes the chosen name into this array, so it must be writable and not a string
  // literal.
  char pattern[] = "/tmp/zeltreefuzz.XXXXXX";
  const char* made = mkdtemp(pattern);
  if (made == nullptr) fail_hard("no temporary root");
  g_root = made;
  std::error_code error;
  std::filesystem::create_directories(g_root + "/drive_c/res", error);
  if (error) fail_hard("no resource directory");
  g_file = g_root + "/drive_c/res/fz.res";
  setenv("ZEL_PLATFORM_ROOT", g_root.c_str(), 1);
  // Removes ZEL_DRIVE_A to ZEL_DRIVE_Z inherited from the caller's environment, and does so before
  // the platform reset below.
  for (char letter = 'A'; letter <= 'Z'; letter++) {
    const char name[] = {'Z', 'E', 'L', '_', 'D', 'R', 'I', 'V', 'E', '_', letter, 0};
    unsetenv(name);
  }
  win_platform_reset();
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  setenv("UIF_DEBUG_LEVEL", "2", 1);
  _uif_diag_reset_level();
  _uif_register_classes();
  if (uif_widgets_register() != 1) fail_hard("classes not registered");
  uifBackend table = fake_graph_table();
  // Graph and table entries share one back end, so both kinds of control are recorded within the
  // same device.
  fake_table_add_entries(&table);
  _uif_set_backend(&table);
  _uif_defaults_init();
  atexit(finish);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* out = fopen(g_file.c_str(), "wb");
  if (out == nullptr) fail_hard("cannot write the input");
  // An empty input skips the write and leaves an empty file, which is still loaded as a case.
  if (size > 0 && fwrite(data, 1, size, out) != size) fail_hard("short write");
  fclose(out);
  zel_search_store_reset();
  zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\res\\");
  graph_log_clear();
  uifComponent* t = _uif_res_load("fz");
  if (t != nullptr) {
    uifComponent* device = _uif_create_device("fz", "fzdev", UIF_SPACE_LIVE);
    if (device != nullptr) {
      int32_t before = fake_graph_windows();
      int32_t made = 0;
      realise_graphs(device, 0, &made);
      if (fake_graph_windows() != before + made) fail_hard("drawing windows differ from graphs");
      // Trees are checked before any table is made and exercised.
      check_all(device, 0);
      int32_t tables = 0;
      realise_tables(device, 0, &tables);
      // Compared with the absolute count, which works because each input must end with no table
      // control alive.
      if (fake_table_count() != tables) fail_hard("tables differ from the controls made");
      _uif_destroy_device(device, UIF_SPACE_LIVE);
    }
    // Placed outside the device test, so a device creation that fails halfway must not leave
    // windows behind either.
    if (fake_graph_windows() != 0) fail_hard("a drawing window outlived its device");
    if (fake_table_count() != 0) fail_hard("a table control outlived its device");
  }
  // Templates and the two file names outlive a single input; clearing them keeps one input from
  // affecting the next.
  _uif_templates_free_all();
  _uif_set_system_file_name(nullptr);
  _uif_set_defaults_file_name(nullptr);
  return 0;
}
