// The component database: 3 name spaces of 32 buckets with a three-slot
// cache of the latest registrations, children lists, destruction children
// first, the last-error code and the dump of a tree.
#include "uif/uifsrc/uifdb.h"

#include <cstdio>
#include <string>

#include "foundation/getmem.h"
#include "foundation/strutil.h"
#include "foundation/wstring.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcallback.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// _uif_db_bucket masks its sum with 0x1F, which yields 0 to 31, so this count and that mask have
// to change together.
constexpr int32_t kBuckets = 32;
constexpr int32_t kCacheSlots = 3;
constexpr int32_t kMaxListeners = 16;

struct DbNode {
  DbNode* next;
  uifComponent* component;
};

struct CacheSlot {
  int32_t space;
  uifComponent* component;
};

// The chains do not own their components. An entry is found through the component's current name,
// so renaming a registered component would leave it in a bucket that look-ups of the new name may
// never search.
DbNode* s_buckets[UIF_SPACE_COUNT][kBuckets];
// Used slots stay packed at the front with the newest first, and every scan stops at the first
// empty slot. Whatever removes an entry must close the gap, or the entries behind it go unseen.
CacheSlot s_cache[kCacheSlots];
int32_t s_error_code = 0;
int32_t s_error_value = 0;
// Slots may be empty anywhere in this array, because removal only clears its slot. Scans therefore
// run over the full length and skip nulls.
uifDestroyListener s_listeners[kMaxListeners];

// The index is the error code, so the order matters. The last two texts are printf formats with
// four names each, and _uif_last_error_message hands them out unfilled.
const char* const kErrorMessages[] = {
    "No error.",
    "Top-level already exists.",
    "Non-unique entity name.",
    "Resource name not unique.",
    "Named resource not found.",
    "Illegal resource type.",
    "Unexpected null pointer.",
    "Attempt to update component list.",
    "Circular reference.",
    "Unexpected instance.",
    "Warning: Component %s@%s cannot contain component %s@%s.",
    "Warning: Component %s@%s cannot contain other components (%s@%s).",
};

bool valid_space(int32_t space) { return space >= 0 && space < UIF_SPACE_COUNT; }

// Names are equal ignoring ASCII letter case. Done here rather than with
// the locale's case mapping: every look-up compares many names.
char fold_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool names_equal(const char* a, const char* b) {
  for (;; a++, b++) {
    if (fold_ascii(*a) != fold_ascii(*b)) return false;
    // The terminators take part in the comparison: "ab" against "abc" fails at '\0' versus 'c',
    // and only names that end together reach this return.
    if (*a == '\0') return true;
  }
}

// A null name matches nothing, not even another null name, so look-ups with a null name fall
// through to not found.
bool same_name(const uifComponent* component, const char* name) {
  return component->name != nullptr && name != nullptr && names_equal(component->name, name);
}

void notify(uifComponent* component, int32_t event) {
  for (uifDestroyListener listener : s_listeners) {
    if (listener != nullptr) listener(component, event);
  }
}

// Asks the cache first, then the one bucket the name can be in. The space indexes the table
// unchecked here, so callers test it with valid_space beforehand. A hit in a bucket is not moved
// into the cache.
uifComponent* find_in(int32_t space, const char* name) {
  for (const CacheSlot& slot : s_cache) {
    if (slot.component == nullptr) break;
    if (slot.space == space && same_name(slot.component, name)) return slot.component;
  }
  for (DbNode* node = s_buckets[space][_uif_db_bucket(name)]; node != nullptr; node = node->next) {
    if (same_name(node->component, name)) return node->component;
  }
  return nullptr;
}

void cache_add(int32_t space, uifComponent* component) {
  for (const CacheSlot& slot : s_cache) {
    if (slot.component == nullptr) break;
    if (slot.space == space && same_name(slot.component, component->name)) return;
  }
  // Shifts from the back so that no slot is overwritten before it is copied. With A, B, C held,
  // adding D gives D, A, B; C is then reachable only through its bucket.
  for (int32_t k = kCacheSlots - 1; k > 0; k--) s_cache[k] = s_cache[k - 1];
  s_cache[0] = {space, component};
}

void cache_remove(int32_t space, const char* name) {
  for (int32_t k = 0; k < kCacheSlots; k++) {
    if (s_cache[k].component == nullptr) return;
    if (s_cache[k].space != space || !same_name(s_cache[k].component, name)) continue;
    // Closes the gap: removing A from A, B, C leaves B, C, empty. The freed last slot is not
    // refilled from the buckets.
    for (int32_t j = k; j < kCacheSlots - 1; j++) s_cache[j] = s_cache[j + 1];
    s_cache[kCacheSlots - 1] = {0, nullptr};
    return;
  }
}

void free_widget(uifComponent* component) {
  uifWidgetRecord* widget = component->widget;
  if (widget == nullptr) return;
  // The destroy function runs only for a record that has a handle. It receives the component while
  // its names are still allocated, since _uif_destroy_tree frees those later.
  if (widget->handle != nullptr && widget->destroy != nullptr) {
    widget->destroy(widget->handle, component);
  }
  rlsmem_and_null(&component->widget);
}

// Step 5 of "Dump": one attribute's line after its identifier.
void dump_value(const uifAttribute& attribute) {
  switch (_uif_attr_kind(attribute.id)) {
    case UIF_KIND_FLAG:
      std::printf("(none)\n");
      break;
    case UIF_KIND_STRING: {
      const auto* text = reinterpret_cast<const ZelWchar*>(attribute.value);
      std::printf("%s\n", text == nullptr ? "(null)" : wstostr_static(text));
      break;
    }
    case UIF_KIND_INTEGER:
      std::printf("%d\n", static_cast<int>(attribute.value));
      break;
    case UIF_KIND_KEYWORD:
      std::printf("->%p\n", reinterpret_cast<void*>(attribute.value));
      break;
    case UIF_KIND_PAIR: {
      // A pair value is the address of two adjacent 32-bit integers, not the numbers packed into
      // the value itself.
      const auto* pair = reinterpret_cast<const int32_t*>(attribute.value);
      if (pair == nullptr) {
        std::printf(" (nil)\n");
      } else {
        std::printf(" (%d , %d )\n", pair[0], pair[1]);
      }
      break;
    }
    case UIF_KIND_LIST: {
      // The value is the xarray pointer itself, and XAR_COUNT wants the address of such a pointer,
      // hence the local copy.
      void* list = reinterpret_cast<void*>(attribute.value);
      std::printf(" (%d elements)\n", list == nullptr ? 0 : XAR_COUNT(&list));
      break;
    }
    default:
      break;
  }
}

// Prints one component in full before going down to its children. The prefix is one string shared
// by the whole recursion, holding the names of the ancestors, each followed by a dot.
void dump_tree(uifComponent* component, std::string& prefix) {
  const char* name = component->name != nullptr && component->name[0] != '\0' ? component->name
                                                                              : "[nul]";
  std::printf("NAME: %s%s\nType: %d  ", prefix.c_str(), name, component->class_id);
  switch (component->visibility) {
    case UIF_NOT_SHOWN: std::printf("[NON-visible]\n"); break;
    case UIF_SHOWN: std::printf("[visible]\n"); break;
    case UIF_DEFAULT_AREA: std::printf("[Default Area]\n"); break;
    default: break;
  }
  std::printf("Resource List:\n");
  int32_t n = component->attributes == nullptr ? 0 : XAR_COUNT(&component->attributes);
  if (n == 0) std::printf("\t\tnil\n");
  for (int32_t i = 0; i < n; i++) {
    const uifAttribute& attribute = component->attributes[i];
    // The inherit bit is carried inside the identifier. It is masked off to print the plain number
    // and shown as a star instead.
    std::printf("\t\t[%d%s] ", attribute.id & ~UIF_INHERIT_BIT,
                (attribute.id & UIF_INHERIT_BIT) != 0 ? "*" : "");
    dump_value(attribute);
  }
  std::printf("Contents:\n");
  uifComponent** children = nullptr;
  int32_t count = _uif_get_children(component, &children);
  if (count == 0) {
    std::printf("\t\tnil\n\n");
    return;
  }
  for (int32_t i = 0; i < count; i++) {
    std::printf("\t\t%s\n", children[i]->name != nullptr ? children[i]->name : "[nul]");
  }
  std::printf("\n");
  // Remembers the length so the prefix can be cut back after the children. Under "main" the prefix
  // becomes "main.", a child "ok" prints as "main.ok", and the caller gets its own prefix back
  // unchanged.
  size_t cut = prefix.size();
  prefix += name;
  prefix += '.';
  for (int32_t i = 0; i < count; i++) dump_tree(children[i], prefix);
  prefix.resize(cut);
}

}  // namespace

int32_t _uif_db_bucket(const char* name) {
  // The sum of the letters folded to lower case, so that every spelling of
  // a name lands in the bucket its look-ups search.
  uint8_t sum = 0;
  for (const char* p = name; p != nullptr && *p != '\0'; p++) {
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(fold_ascii(*p)));
  }
  // The 8-bit sum may wrap without harm, as 256 is a multiple of 32 and the low five bits survive.
  // "Ab" gives 97 + 98 = 195, and 195 & 0x1F is bucket 3. A null or empty name gives bucket 0.
  return sum & 0x1F;
}

uifComponent* _uif_db_cache_slot(int32_t slot, int32_t* space) {
  // An index out of range leaves the caller's space untouched, while an empty slot writes 0 there
  // and returns null.
  if (slot < 0 || slot >= kCacheSlots) return nullptr;
  if (space != nullptr) *space = s_cache[slot].space;
  return s_cache[slot].component;
}

int _uif_db_register(int32_t space, uifComponent* component) {
  if (!valid_space(space)) return 0;
  if (component == nullptr) {
    _uif_print_diagnostic(1, "%s%s", "Database: Request to add NULL component ",
                          "received (ignored)");
    return 0;
  }
  if (component->name == nullptr || component->name[0] == '\0') {
    _uif_print_diagnostic(1, "Database: Component name is NULL/zero length");
    return 0;
  }
  // Names are unique per space, ignoring case, so "Main" is refused once "main" is registered. The
  // same name may still exist in another space.
  if (find_in(space, component->name) != nullptr) {
    _uif_print_diagnostic(1, "Database: Component name <%s> has already been used",
                          component->name);
    return 0;
  }
  // The node is allocated before anything is linked, so a failed allocation leaves both the bucket
  // and the cache as they were.
  auto* node = static_cast<DbNode*>(getmem(sizeof(DbNode)));
  if (node == nullptr) return 0;
  int32_t bucket = _uif_db_bucket(component->name);
  node->component = component;
  node->next = s_buckets[space][bucket];
  s_buckets[space][bucket] = node;
  cache_add(space, component);
  return 1;
}

uifComponent* _uif_db_find(int32_t space, const char* name) {
  if (!valid_space(space)) return nullptr;
  return find_in(space, name);
}

uifComponent* _uif_db_find_flag(int32_t space, const char* name, int* found) {
  uifComponent* component = _uif_db_find(space, name);
  if (found != nullptr) *found = component != nullptr;
  return component;
}

int _uif_db_unregister(int32_t space, const char* name) {
  if (!valid_space(space) || name == nullptr) return 0;
  // Walks the address of each link rather than the node, so the head of a bucket and a node
  // further on are unlinked by the same assignment.
  DbNode** link = &s_buckets[space][_uif_db_bucket(name)];
  while (*link != nullptr && !same_name((*link)->component, name)) link = &(*link)->next;
  if (*link == nullptr) return 0;
  // find_in trusts the cache before the buckets, so a slot left behind here would keep returning
  // the component after it was unregistered. The component itself is not freed.
  cache_remove(space, name);
  DbNode* node = *link;
  *link = node->next;
  rlsmem(node);
  return 1;
}

void _uif_db_reset() {
  for (auto& space : s_buckets) {
    for (DbNode*& head : space) head = nullptr;
  }
  // The cache has to be emptied with the buckets, as look-ups would otherwise still find the
  // latest registrations. Components are not touched.
  for (CacheSlot& slot : s_cache) slot = {0, nullptr};
}

uifComponent* _uif_find_component(const char* device, const char* component, int32_t space) {
  uifComponent* top = _uif_db_find(space, device);
  if (top == nullptr) {
    // Both failures use code 4, and the value tells them apart: 0 when the device is not
    // registered, 1 when the device exists but holds no such component. Success leaves an earlier
    // error in place.
    _uif_set_last_error(4, 0);
    return nullptr;
  }
  uifComponent* found = _uif_find_descendant(top, component);
  if (found == nullptr) _uif_set_last_error(4, 1);
  return found;
}

// Depth-first search in child order that tests the component itself before its children, so the
// first match in that order wins when names repeat. A component without a name ends the search of
// its whole subtree.
uifComponent* _uif_find_descendant(uifComponent* component, const char* name) {
  if (component == nullptr || name == nullptr || name[0] == '\0' || component->name == nullptr) {
    return nullptr;
  }
  if (names_equal(component->name, name)) return component;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(component, &children);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* found = _uif_find_descendant(children[i], name);
    if (found != nullptr) return found;
  }
  return nullptr;
}

int _uif_find_sibling_instance(uifComponent* component, const char* name,
                               uifWidgetRecord** widget) {
  if (component == nullptr || name == nullptr) {
    _uif_set_last_error(6, -1);
    return 0;
  }
  // Starting at the parent covers the parent, all siblings and everything below them. A top-level
  // component has no parent and is searched from itself.
  uifComponent* from = component->parent != nullptr ? component->parent : component;
  uifComponent* found = _uif_find_descendant(from, name);
  if (found == nullptr) {
    _uif_set_last_error(4, -1);
    return 0;
  }
  // Success means the component was found; its widget record may still be null, so callers have to
  // test it.
  if (widget != nullptr) *widget = found->widget;
  return 1;
}

// The list handed out is the component's own array, not a copy. It must not be freed, and it goes
// stale once children are added or removed. With no children the list is null and the count 0.
int32_t _uif_get_children(uifComponent* component, uifComponent*** list) {
  if (component == nullptr || component->children == nullptr) {
    if (list != nullptr) *list = nullptr;
    return 0;
  }
  int32_t n = XAR_COUNT(&component->children);
  if (list != nullptr) *list = n > 0 ? component->children : nullptr;
  return n;
}

int _uif_add_children(uifComponent* component, uifComponent* const* array, int32_t n) {
  if (component == nullptr || array == nullptr || n <= 0) return 0;
  for (int32_t i = 0; i < n; i++) {
    if (array[i] == nullptr) continue;
    // Only the pointer is appended. The child's parent field is not set here, and a child already
    // in the list is added again.
    xar_alloc_or_append(&component->children, 1, sizeof(uifComponent*), 1, &array[i]);
  }
  return 1;
}

int _uif_remove_child(uifComponent* component, uifComponent* child) {
  if (component == nullptr || child == nullptr) return 0;
  int32_t n = _uif_get_children(component, nullptr);
  for (int32_t i = 0; i < n; i++) {
    if (component->children[i] != child) continue;
    // Stops after the first match, so the shifted indexes are never used by the loop. A child that
    // is not in the list still gives 1; 0 is only for null arguments.
    xar_remove(&component->children, i, 1);
    if (XAR_COUNT(&component->children) == 0) XAR_FREE(&component->children);
    break;
  }
  return 1;
}

void _uif_free_children(uifComponent* component) {
  if (component != nullptr && component->children != nullptr) XAR_FREE(&component->children);
}

uifComponent* _uif_get_parent(uifComponent* component) {
  return component == nullptr ? nullptr : component->parent;
}

int32_t _uif_get_class(uifComponent* component) {
  return component == nullptr ? 0 : component->class_id;
}

// Frees a component and all below it, then clears the caller's pointer. It unlinks neither from
// the database nor from the parent's list, so _uif_destroy_device does both before calling it.
void _uif_destroy_tree(uifComponent** holder) {
  uifComponent* component = holder == nullptr ? nullptr : *holder;
  if (component == nullptr) return;
  // Recursion clears only the local copy of the pointer, so the array keeps its length and the
  // index stays valid until the array is freed after the loop.
  for (int32_t i = _uif_get_children(component, nullptr) - 1; i >= 0; i--) {
    uifComponent* child = component->children[i];
    _uif_destroy_tree(&child);
  }
  _uif_free_children(component);
  _uif_attr_list_free(&component->attributes);
  if (component->callbacks != nullptr) uif_id_reset_callbacks(component);
  free_widget(component);
  // Listeners run after children, attributes and widget are gone but before the names are freed,
  // so they can still identify the component by address, class or name.
  notify(component, UIF_DESTROY_COMPONENT);  // panel data types, the current window...
  rlsmem(component->name);
  rlsmem(component->trail_name);
  rlsmem(component->template_name);
  rlsmem(component->alias);
  rlsmem(component);
  *holder = nullptr;
}

int _uif_destroy_device(uifComponent* component, int32_t space) {
  const char* name = component == nullptr ? nullptr : component->name;
  // Another record of the same name is not this one: unlinking it would
  // leave that record registered nowhere and this one registered freed.
  if (component == nullptr || _uif_db_find(space, name) != component) {
    _uif_print_diagnostic(1, "Database: Failed to destroy component %s (not found)",
                          name != nullptr ? name : "(null)");
    return 0;
  }
  // This event comes first, while the device is still registered and its tree is complete.
  // Listeners also get UIF_DESTROY_COMPONENT later for each component of the tree, the device
  // included.
  notify(component, UIF_DESTROY_DEVICE);  // the trail recorder and playback let go of it
  // The name belongs to the component, so unregistering must come before the tree is freed.
  _uif_db_unregister(space, name);
  if (component->parent != nullptr) _uif_remove_child(component->parent, component);
  // Clears only this function's parameter; the caller's own pointer keeps its old value and must
  // not be used after a return of 1.
  _uif_destroy_tree(&component);
  return 1;
}

int _uif_hide_device(const char* name, int32_t space) {
  uifComponent* component = _uif_db_find(space, name);
  if (component == nullptr) {
    _uif_print_diagnostic(1, "Database: Failed to hide component %s (not found)",
                          name != nullptr ? name : "(null)");
    return 0;
  }
  // Registering in the hidden space comes first, so if that name is already taken there, the
  // device stays registered and attached where it was.
  if (!_uif_db_register(UIF_SPACE_HIDDEN, component)) return 0;
  _uif_db_unregister(space, name);
  if (component->parent != nullptr) _uif_remove_child(component->parent, component);
  return 1;
}

int _uif_add_destroy_listener(uifDestroyListener listener) {
  if (listener == nullptr) return 0;
  for (uifDestroyListener held : s_listeners) {
    // Adding a listener twice holds it once and still reports success, so one removal is enough to
    // drop it. The result is 0 for null or when all 16 slots are taken.
    if (held == listener) return 1;
  }
  for (uifDestroyListener& slot : s_listeners) {
    if (slot == nullptr) {
      slot = listener;
      return 1;
    }
  }
  return 0;
}

int _uif_remove_destroy_listener(uifDestroyListener listener) {
  for (uifDestroyListener& slot : s_listeners) {
    if (slot == listener && listener != nullptr) {
      slot = nullptr;
      return 1;
    }
  }
  return 0;
}

const char* _uif_last_error_message(int32_t code) {
  constexpr int32_t n = sizeof kErrorMessages / sizeof kErrorMessages[0];
  return code >= 0 && code < n ? kErrorMessages[code] : "";
}

int32_t _uif_get_last_error(int32_t* value, const char** message) {
  // Reading does not reset the error; it stays until the next _uif_set_last_error.
  if (value != nullptr) *value = s_error_value;
  if (message != nullptr) *message = _uif_last_error_message(s_error_code);
  return s_error_code;
}

void _uif_set_last_error(int32_t code, int32_t value) {
  s_error_code = code;
  s_error_value = value;
}

void _uif_dump_component(uifComponent* component) {
  if (component == nullptr) return;
  std::string prefix;
  // One string serves the whole walk; dump_tree extends and shortens it in place.
  dump_tree(component, prefix);
  std::fflush(stdout);
}

int32_t _uif_panel_data_type(uifComponent* component) {
  intptr_t value = 0;
  if (component == nullptr || !_uif_attr_list_first(&component->attributes, UIF_ATTR_DATA_TYPE,
                                                    &value)) {
    // 3 is the answer both for a null component and for one without the data type attribute.
    return 3;
  }
  return static_cast<int32_t>(value);
}

int _uif_is_kept_popup(uifComponent* component) {
  if (component == nullptr || component->class_id != UIF_POPUP) return 0;
  // Starts at 0 so that a popup without the attribute counts as kept; only the value 2 makes the
  // result 0.
  intptr_t blocking = 0;
  _uif_attr_list_first(&component->attributes, UIF_ATTR_BLOCKING, &blocking);
  return blocking != 2;
}

uifComponent* _uif_find_child_by_label(uifComponent* component, const ZelWchar* text) {
  if (text == nullptr) return nullptr;
  int32_t length = zel_wstrlen(text);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(component, &children);
  for (int32_t i = 0; i < n; i++) {
    intptr_t label = 0;
    if (!_uif_attr_list_first(&children[i]->attributes, UIF_ATTR_LABEL, &label) || label == 0) {
      continue;
    }
    // Compares only as many characters as the text has, so "Sav" finds a child labelled "Save".
    // The first such child in list order wins, and deeper levels are not searched.
    if (zel_wstrnicmp(reinterpret_cast<const ZelWchar*>(label), text, length) == 0) {
      return children[i];
    }
  }
  return nullptr;
}

uifComponent* _uif_find_menu_item_by_alias(const char* menu, const char* alias, int32_t space) {
  uifComponent* device = _uif_db_find(space, menu);
  if (device == nullptr || device->class_id != UIF_MENU || alias == nullptr) return nullptr;
  uifComponent** children = nullptr;
  // Only direct children of the menu are compared, so an item inside a submenu is not found
  // through the outer menu's name.
  int32_t n = _uif_get_children(device, &children);
  for (int32_t i = 0; i < n; i++) {
    if (children[i]->alias != nullptr && zel_stricmp(children[i]->alias, alias) == 0) {
      return children[i];
    }
  }
  return nullptr;
}

int _uif_is_first_radio(uifComponent* component) {
  if (component == nullptr || component->class_id != UIF_RADIO_BUTTON) return 0;
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(component->parent, &children);
  for (int32_t i = 0; i < n; i++) {
    // The first radio button in the parent's list settles the answer. With children label, radio
    // A, radio B, A gives 1 and B gives 0. Without a parent the list is empty and the result is 0.
    if (children[i]->class_id == UIF_RADIO_BUTTON) return children[i] == component;
  }
  return 0;
}

int _uif_bind_cancel_widget(uifComponent* component, const char* name, void* handle) {
  // This test is case-sensitive, unlike the search below it, which would also find a component
  // named "Cancel".
  if (name == nullptr || std::string(name) != "cancel") return 0;
  uifComponent* cancel = _uif_find_descendant(component, "cancel");
  if (cancel == nullptr || cancel->visibility != UIF_NOT_SHOWN) return 0;
  if (cancel->widget == nullptr) cancel->widget = _uif_new_widget_record(cancel->class_id);
  if (cancel->widget == nullptr) return 0;
  // A handle already present is kept, and the result is still 1. A component that is shown never
  // gets this far.
  if (cancel->widget->handle == nullptr) cancel->widget->handle = handle;
  return 1;
}
