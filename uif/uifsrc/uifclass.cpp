// The class registry: the framework's 39 classes in registration order,
// their operations gathered from the back end, the core-side class modules
// and the outside class records, and the stand-by operations answered for
// classes that are not registered.
#include "uif/uifsrc/uifclass.h"

#include <cstdio>
#include <cstring>

#include "foundation/getmem.h"
#include "foundation/strlist.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifbackend.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"

namespace {

// Where each of the six operations (create, modify, inquire, manage,
// unmanage, destroy) comes from: 'S' the back end's standard operation,
// 'B' the back end's own entry named in the row, 'C' a core-side class
// module, 'X' an outside class record, 'W' no window, 'N' none.
using BeCreate = uifCreateOp uifBackend::*;
using BeModify = uifModifyOp uifBackend::*;
using BeManage = uifManageOp uifBackend::*;

// One row ties a class's id and flags to the source of its operations. The six letters of sources
// stand in the order create, modify, inquire, manage, unmanage, destroy, and row_ops turns each
// into a function pointer. A be_ member counts only where its letter is 'B'. Label, for instance,
// has "BBSSSS": NtCreateLabel, then NtModifyButton, then four standard operations.
struct ClassRow {
  const char* name;
  int32_t id;
  int32_t widget, references_entity, entity_file;
  const char* sources;
  BeCreate be_create;
  BeModify be_modify;
  BeModify be_inquire;
  BeManage be_unmanage;
  BeManage be_destroy;
  // A row may fill all five places and then has no closing 0, as InputTable does, so a reader must
  // stop at the array's end as well as at 0.
  int32_t reasons[5];  // 0 ends the list
};

using B = uifBackend;

// The order here is the order of registration and so of the indexes _uif_class_entry takes; the
// ids are not sorted. The row count must match UIF_CLASS_ROWS: with fewer rows the rest would be
// zero-filled, and row_ops would read their null sources.
const ClassRow kRows[UIF_CLASS_ROWS] = {
    {"Separator", 14, 1, 0, 0, "BSSSBS", &B::NtCreateSeparator, nullptr, nullptr,
     &B::NtUnmanageSeparator, nullptr, {0}},
    {"Sash", 15, 1, 0, 0, "BSSSSS", &B::NtCreateSeparator, nullptr, nullptr, nullptr, nullptr,
     {0}},
    {"Label", 16, 1, 0, 0, "BBSSSS", &B::NtCreateLabel, &B::NtModifyButton, nullptr, nullptr,
     nullptr, {0}},
    {"PushButton", 17, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr,
     {1, 256, 257}},
    {"PopupDefer", 44, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"ToggleButton", 18, 1, 0, 0, "BBSSSB", &B::NtCreateCheckButton, &B::NtModifyButton, nullptr,
     nullptr, &B::NtDestroyCheckButton, {1}},
    {"CheckButton", 19, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {1}},
    {"RadioButton", 20, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {1, 258}},
    {"CascadeButton", 21, 1, 1, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {1}},
    {"OptionButton", 22, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {5, 1}},
    {"PopupButton", 23, 1, 1, 0, "BSSSSB", &B::NtCreatePopupButton, nullptr, nullptr, nullptr,
     &B::NtDestroyPopupButton, {1, 256, 257}},
    {"InputPanel", 24, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {6}},
    {"DisplayPanel", 45, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"TextArea", 42, 1, 0, 0, "BBBSSB", &B::NtCreateTextArea, &B::NtModifyTextArea,
     &B::NtInquireTextArea, nullptr, &B::NtDestroyTextArea, {0}},
    {"InputTable", 25, 1, 0, 0, "XXXXXX", nullptr, nullptr, nullptr, nullptr, nullptr,
     {1, 3, 8, 9, 10}},
    {"List", 26, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {1, 3}},
    {"Prompt", 27, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {6}},
    {"Message", 28, 1, 0, 0, "BBSSSS", &B::NtCreateMessage, &B::NtModifyMessageArea, nullptr,
     nullptr, nullptr, {0}},
    {"Error", 29, 1, 0, 0, "BBSSSS", &B::NtCreateError, &B::NtModifyMessageArea, nullptr, nullptr,
     nullptr, {0}},
    {"Info", 30, 1, 0, 0, "WSSSSS", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Question", 31, 1, 0, 0, "WSSSSS", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Warning", 32, 1, 0, 0, "BBSSSS", &B::NtCreateWarning, &B::NtModifyMessageArea, nullptr,
     nullptr, nullptr, {0}},
    {"Working", 33, 1, 0, 0, "WSSSSS", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Menu", 34, 0, 0, 1, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"MenuBar", 35, 0, 0, 1, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Command", 48, 0, 0, 0, "CNNNNC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"ToolBar", 36, 0, 0, 1, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Layout", 37, 0, 0, 1, "BSSSSS", &B::NtCreateLayout, nullptr, nullptr, nullptr, nullptr,
     {0}},
    {"Scrollbar", 47, 1, 0, 0, "CCCSSC", nullptr, nullptr, nullptr, nullptr, nullptr, {1}},
    {"Main", 38, 0, 0, 1, "BBSSSS", &B::NtCreateMainWindow, &B::NtModifyMainWindow, nullptr,
     nullptr, nullptr, {1}},
    {"Dialog", 39, 0, 0, 0, "WSSSSS", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Popup", 40, 0, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {1}},
    {"Client", 41, 0, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {1}},
    {"Graphics", 46, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {260, 261}},
    {"Pixmap", 50, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {260}},
    {"Notify", 49, 0, 0, 0, "NNNNNN", nullptr, nullptr, nullptr, nullptr, nullptr, {259}},
    {"Gauge", 51, 1, 0, 0, "CCCCCC", nullptr, nullptr, nullptr, nullptr, nullptr, {0}},
    {"Tree", 53, 1, 0, 0, "XXXXXX", nullptr, nullptr, nullptr, nullptr, nullptr, {1, 3}},
    {"Graph", 52, 1, 0, 0, "XXXXXX", nullptr, nullptr, nullptr, nullptr, nullptr, {1, 3}},
};

// Each entry owns its two name copies, which _uif_classes_reset releases. Appending is given the
// address of this pointer, so a pointer to an entry should not be held across a registration.
uifComponentClass* s_registry = nullptr;  // xarray

// Core-side operations by class; shared classes read their owner's slot.
struct CoreSlot {
  // An id of 0 marks a free slot, so no class may use 0 as its id.
  int32_t id;
  uifClassOps ops;
};
// There are as many slots as rows in kRows, enough for each framework class to have one of its
// own.
CoreSlot s_core[UIF_CLASS_ROWS];

// Maps a class to the one whose slot it shares. Because lookups go through this map, operations
// stored under PopupDefer, DisplayPanel, Prompt or Pixmap themselves are not read by core_ops.
int32_t core_owner(int32_t id) {
  switch (id) {
    case UIF_POPUP_DEFER: return UIF_PUSH_BUTTON;
    case UIF_DISPLAY_PANEL:
    case UIF_PROMPT: return UIF_INPUT_PANEL;
    case UIF_PIXMAP: return UIF_GRAPHICS;
    default: return id;
  }
}

// Null means that no module has set the owner's operations; row_ops then treats all six as none.
const uifClassOps* core_ops(int32_t id) {
  int32_t owner = core_owner(id);
  for (const CoreSlot& slot : s_core) {
    if (slot.id == owner) return &slot.ops;
  }
  return nullptr;
}

// Linear search by id. Registration does not reject duplicates, so if an id was registered twice
// the earlier entry answers.
const uifComponentClass* find_class(int32_t id) {
  int32_t n = _uif_class_count();
  for (int32_t i = 0; i < n; i++) {
    if (s_registry[i].id == id) return &s_registry[i];
  }
  return nullptr;
}

// Reads a back-end entry through a member pointer, so the table can name entries before a back end
// exists. The result is null when there is no back end or the row names no entry.
template <typename Op>
Op be_entry(Op uifBackend::*member) {
  const uifBackend* backend = _uif_backend();
  return backend == nullptr || member == nullptr ? nullptr : backend->*member;
}

// The six operations of a row as they stand now.
uifClassOps row_ops(const ClassRow& row) {
  const uifBackend* backend = _uif_backend();
  const uifClassOps* core = core_ops(row.id);
  const uifExtClassRecord* ext = _uif_ext_class(row.id);
  uifClassOps none{};
  const uifClassOps* from_core = core != nullptr ? core : &none;
  // The outside record is copied into the same shape as the core operations so that pick can treat
  // both alike.
  uifClassOps from_ext = ext == nullptr ? none
                                        : uifClassOps{ext->create, ext->modify, ext->inquire,
                                                      ext->manage, ext->unmanage, ext->destroy};
  uifClassOps ops{};
  // Chooses one operation by its letter. Every return is cast to the type of core_op, because a
  // lambda with a deduced return type needs the same type on each path. For TextArea, "BBBSSB",
  // index 2 is 'B' and gives NtInquireTextArea, while index 3 is 'S' and gives Nt_standard_manage.
  auto pick = [&](int index, auto standard, auto own, auto core_op, auto ext_op) {
    using Op = decltype(core_op);
    switch (row.sources[index]) {
      case 'S': return Op(backend == nullptr ? nullptr : standard);
      case 'B': return Op(own);
      case 'C': return core_op;
      case 'X': return ext_op;
      // 'N' ends here, and so would an unknown letter or a 'W' outside the first place.
      default: return Op(nullptr);
    }
  };
  // There is no standard create to offer, so an 'S' in the first place would give none. No row has
  // one there.
  uifCreateOp no_standard_create = nullptr;
  // 'W' is settled before pick because its function belongs to the registry and not to one of the
  // four sources. It needs no back end.
  ops.create = row.sources[0] == 'W'
                   ? &_uif_no_window_create
                   : pick(0, no_standard_create, be_entry(row.be_create), from_core->create,
                          from_ext.create);
  ops.modify = pick(1, backend ? backend->Nt_standard_modify : nullptr, be_entry(row.be_modify),
                    from_core->modify, from_ext.modify);
  ops.inquire = pick(2, backend ? backend->Nt_standard_inquire : nullptr,
                     be_entry(row.be_inquire), from_core->inquire, from_ext.inquire);
  // A row has no back-end member for manage, so null is passed as the own entry and a 'B' in the
  // fourth place would give none.
  ops.manage = pick(3, backend ? backend->Nt_standard_manage : nullptr, uifManageOp(nullptr),
                    from_core->manage, from_ext.manage);
  ops.unmanage = pick(4, backend ? backend->Nt_standard_unmanage : nullptr,
                      be_entry(row.be_unmanage), from_core->unmanage, from_ext.unmanage);
  ops.destroy = pick(5, backend ? backend->Nt_standard_destroy : nullptr,
                     be_entry(row.be_destroy), from_core->destroy, from_ext.destroy);
  return ops;
}

// Replaces the six operations and leaves name, id and flags alone, which lets a refill work on
// entries already registered.
void store_ops(uifComponentClass* entry, const uifClassOps& ops) {
  entry->create = ops.create;
  entry->modify = ops.modify;
  entry->inquire = ops.inquire;
  entry->manage = ops.manage;
  entry->unmanage = ops.unmanage;
  entry->destroy = ops.destroy;
}

// Flushed at once so that the line is not left in the buffer if the process stops soon after.
void standby_line(const char* what) {
  std::printf("****************\n**********************DUMMY DEP %s FUNC CALLED\n", what);
  std::fflush(stdout);
}

void* standby_create(void*, const char*, uifComponent*, uifAttribute*, int32_t) {
  standby_line("CREATE");
  return nullptr;
}
// The stand-bys answer -1, which a caller can tell from the 0 that the core-side operations give
// when the back end lacks an entry.
int standby_modify(uifComponent*, void*, uifAttribute*, int32_t) {
  standby_line("MODIFY");
  return -1;
}
int standby_inquire(uifComponent*, void*, uifAttribute*, int32_t) {
  standby_line("INQUIRE");
  return -1;
}
int standby_manage(void*, uifComponent*) {
  standby_line("MANAGE");
  return -1;
}
int standby_unmanage(void*, uifComponent*) {
  standby_line("UNMANAGE");
  return -1;
}
int standby_destroy(void*, uifComponent*) {
  standby_line("DESTROY");
  return -1;
}

}  // namespace

// Appends a class and answers 1, or 0 when the append fails. The name is copied in narrow and wide
// form, so the caller keeps its own string. An id or name already present is not refused; the new
// entry is added after the old one.
int _uif_register_class(const char* name, int32_t id, int32_t widget, int32_t references_entity,
                        int32_t entity_file, uifCreateOp create, uifModifyOp modify,
                        uifInquireOp inquire, uifManageOp manage, uifUnmanageOp unmanage,
                        uifDestroyOp destroy) {
  // Zeroed first, so wide_name stays null when there is no name or its allocation fails;
  // _uif_class_id skips such entries.
  uifComponentClass entry{};
  entry.name = zel_strdup(name);
  if (name != nullptr) {
    // One wide character for each byte plus the terminator: "List" takes five.
    entry.wide_name = static_cast<ZelWchar*>(getmem((std::strlen(name) + 1) * sizeof(ZelWchar)));
    if (entry.wide_name != nullptr) strtows(entry.wide_name, name);
  }
  entry.id = id;
  entry.widget = widget;
  entry.references_entity = references_entity;
  entry.entity_file = entity_file;
  store_ops(&entry, {create, modify, inquire, manage, unmanage, destroy});
  if (s_registry == nullptr) {
    s_registry = static_cast<uifComponentClass*>(xar_alloc(0, sizeof(uifComponentClass), 10));
  }
  return xar_alloc_or_append(&s_registry, 1, sizeof(uifComponentClass), 10, &entry) != nullptr;
}

// The core modules go in first so that row_ops finds operations for the 'C' rows. A second call
// without _uif_classes_reset in between would append the whole table again.
void _uif_register_classes() {
  _uif_core_classes_install();
  for (const ClassRow& row : kRows) {
    uifClassOps ops = row_ops(row);
    _uif_register_class(row.name, row.id, row.widget, row.references_entity, row.entity_file,
                        ops.create, ops.modify, ops.inquire, ops.manage, ops.unmanage,
                        ops.destroy);
    for (int32_t reason : row.reasons) {
      if (reason == 0) break;
      _uif_add_callback_reason(row.id, reason);
    }
  }
}

// The names are released while the array can still be read, then the array itself. The core slots
// are emptied too, including those a module set itself, so the next _uif_register_classes installs
// the defaults there.
void _uif_classes_reset() {
  int32_t n = _uif_class_count();
  for (int32_t i = 0; i < n; i++) {
    rlsmem(s_registry[i].name);
    rlsmem(s_registry[i].wide_name);
  }
  if (s_registry != nullptr) XAR_FREE(&s_registry);
  for (CoreSlot& slot : s_core) slot = CoreSlot{};
  _uif_reasons_reset();
}

// Stores a copy of the operations under id, or frees the slot when ops is null.
void _uif_set_core_class_ops(int32_t id, const uifClassOps* ops) {
  CoreSlot* free_slot = nullptr;
  // The search runs on past the first free slot, because the id may sit in a later one. Stopping
  // early would leave two slots for one class once an earlier slot had been freed.
  for (CoreSlot& slot : s_core) {
    if (slot.id == id) {
      free_slot = &slot;
      break;
    }
    if (slot.id == 0 && free_slot == nullptr) free_slot = &slot;
  }
  // With every slot taken by other ids the call is dropped, and no refill takes place.
  if (free_slot == nullptr) return;
  free_slot->id = ops == nullptr ? 0 : id;
  free_slot->ops = ops == nullptr ? uifClassOps{} : *ops;
  // Rows registered earlier hold copies of their operations, so they must be refilled, as must
  // those of the classes that share this slot.
  _uif_refill_class_operations();
}

// Tests the exact id and not its owner: Prompt answers 0 even while InputPanel's operations are
// set.
int _uif_core_class_ops_set(int32_t id) {
  for (const CoreSlot& slot : s_core) {
    if (slot.id == id) return 1;
  }
  return 0;
}

// Entries whose id is not in kRows keep the operations they were registered with. For the others,
// whatever was passed at registration is overwritten by what the row yields now.
void _uif_refill_class_operations() {
  int32_t n = _uif_class_count();
  for (int32_t i = 0; i < n; i++) {
    for (const ClassRow& row : kRows) {
      if (row.id == s_registry[i].id) {
        store_ops(&s_registry[i], row_ops(row));
        break;
      }
    }
  }
}

int32_t _uif_class_count() { return s_registry == nullptr ? 0 : XAR_COUNT(&s_registry); }

const uifComponentClass* _uif_class_entry(int32_t index) {
  return index >= 0 && index < _uif_class_count() ? &s_registry[index] : nullptr;
}

// Answers the id of the first entry whose wide name matches under zel_wstricmp, or -1 for a null
// or unknown name.
int32_t _uif_class_id(const ZelWchar* name) {
  if (name == nullptr) return -1;
  int32_t n = _uif_class_count();
  for (int32_t i = 0; i < n; i++) {
    if (s_registry[i].wide_name != nullptr && zel_wstricmp(s_registry[i].wide_name, name) == 0) {
      return s_registry[i].id;
    }
  }
  return -1;
}

const char* _uif_class_name(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? nullptr : entry->name;
}

// An id that is not registered answers 1 here and for the two flags below, so a 1 does not prove
// that the class exists.
int32_t _uif_class_is_widget(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? 1 : entry->widget;
}

int32_t _uif_class_references_entity(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? 1 : entry->references_entity;
}

int32_t _uif_class_needs_entity_file(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? 1 : entry->entity_file;
}

uifCreateOp _uif_class_create(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? &standby_create : entry->create;
}

// A registered class can still answer null, as Command does for modify with its 'N', so the result
// must be tested before it is called.
uifModifyOp _uif_class_modify(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? &standby_modify : entry->modify;
}

uifInquireOp _uif_class_inquire(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? &standby_inquire : entry->inquire;
}

uifManageOp _uif_class_manage(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? &standby_manage : entry->manage;
}

uifUnmanageOp _uif_class_unmanage(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? &standby_unmanage : entry->unmanage;
}

uifDestroyOp _uif_class_destroy(int32_t id) {
  const uifComponentClass* entry = find_class(id);
  return entry == nullptr ? &standby_destroy : entry->destroy;
}

// The record takes copies of the operations as they stand now. A later refill changes the registry
// but not records already made. Only the six operations are set here, and the result is null when
// memory runs out.
uifWidgetRecord* _uif_new_widget_record(int32_t id) {
  auto* record = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
  if (record == nullptr) return nullptr;
  record->create = _uif_class_create(id);
  record->modify = _uif_class_modify(id);
  record->inquire = _uif_class_inquire(id);
  record->manage = _uif_class_manage(id);
  record->unmanage = _uif_class_unmanage(id);
  record->destroy = _uif_class_destroy(id);
  return record;
}

// The number printed in parentheses is the parent handle. The null answer reads to the caller as a
// failed create.
void* _uif_no_window_create(void* parent_handle, const char* name, uifComponent*, uifAttribute*,
                            int32_t) {
  _uif_print_diagnostic(0, "Trying to create %s (%ld) - No create function\n",
                        name != nullptr ? name : "(null)",
                        static_cast<long>(reinterpret_cast<intptr_t>(parent_handle)));
  return nullptr;
}
