// NtWidget records: making and freeing them, control ids, geometry.
#include "uif/nt/ntwidget.h"

#include <cstdlib>
#include <new>
#include <unordered_set>

#include "foundation/getmem.h"
#include "platform/base.h"
#include "platform/winuser.h"
#include "uif/nt/ntfocus.h"

// Makes and frees the records that tie a component to its window, and keeps control ids unique
// among live records. An id sits in one shared set from NtNewWidget until NtFreeWidget, and
// take_id draws ids from a falling counter checked against that set. A record owns its child list,
// its tab order and the getmem blocks in class words 14 to 16, which go with it; the child records
// themselves are not freed.
static int32_t g_next_id = NT_FIRST_ID;
static std::unordered_set<int32_t>& live_ids() {
  static std::unordered_set<int32_t> ids;
  return ids;
}

// The next id no live record holds; 0 when every id of the range is taken.
static int32_t take_id() {
  // The counter runs 30000, 29999 and so on down to 1000, then returns to 30000. That is 29001
  // ids, and the loop makes 29001 tries, so one full round proves that the range is taken.
  std::unordered_set<int32_t>& live = live_ids();
  for (int32_t tries = 0; tries <= NT_FIRST_ID - NT_ID_FLOOR; ++tries) {
    int32_t id = g_next_id--;
    if (g_next_id < NT_ID_FLOOR) g_next_id = NT_FIRST_ID;
    if (live.insert(id).second) return id;
  }
  return 0;
}

static int default_layout(NtWidget*, int32_t, int32_t, int32_t, int32_t) { return 1; }
static int default_destroy(NtWidget*) { return 1; }

NtWidget* NtNewWidget(int32_t kind, uifComponent* component) {
  NtWidget* w = new (std::nothrow) NtWidget{};
  if (w == nullptr) return nullptr;
  w->managed_children = new (std::nothrow) std::vector<NtWidget*>();
  auto* tabs = new (std::nothrow) std::vector<intptr_t>();
  void* block = getmem(1);  // an empty text
  int32_t id = take_id();
  // The pieces are tested together, so one failure gives back whatever was obtained, the id
  // included; an id left in the set would never be handed out again.
  if (w->managed_children == nullptr || tabs == nullptr || block == nullptr || id == 0) {
    if (id != 0) live_ids().erase(id);
    delete w->managed_children;
    delete tabs;
    rlsmem(block);
    delete w;
    return nullptr;
  }
  w->kind = kind;
  w->id = id;
  w->component = component;
  w->creation_time = GetTickCount();
  w->sensitive = 1;
  w->show_state = SW_SHOW;
  w->geometry_hook = NtGetGeometry;
  w->layout_hook = default_layout;
  w->destroy_hook = default_destroy;
  w->label_position = 140;
  w->class_words[NT_CW_TAB_ORDER] = reinterpret_cast<intptr_t>(tabs);
  w->class_words[NT_CW_FOCUS_INDEX] = -1;
  w->class_words[NT_CW_BLOCK] = reinterpret_cast<intptr_t>(block);
  w->class_words[19] = 1;
  return w;
}

// The nearest Popup or Client above the record's component drops it from
// its tab order (focus index -1 when it was there).
static void leave_tab_order(NtWidget* widget) {
  uifComponent* c = widget->component;
  if (c == nullptr || c->class_id == UIF_POPUP || c->class_id == UIF_CLIENT) return;
  if (widget->kind != NT_KIND_WINDOW && widget->kind != NT_KIND_MESSAGE_LIST &&
      widget->kind != NT_KIND_CASCADE)
    return;
  for (uifComponent* p = c->parent; p != nullptr; p = p->parent) {
    if (p->class_id != UIF_POPUP && p->class_id != UIF_CLIENT) continue;
    // The search ends at the nearest form even when that form has no record or does not list this
    // widget; outer forms are not looked at.
    NtWidget* form = p->widget != nullptr ? static_cast<NtWidget*>(p->widget->handle) : nullptr;
    if (form == nullptr) return;
    auto* tabs = reinterpret_cast<std::vector<intptr_t>*>(form->class_words[NT_CW_TAB_ORDER]);
    if (tabs == nullptr) return;
    for (auto it = tabs->begin(); it != tabs->end(); ++it) {
      if (*it != reinterpret_cast<intptr_t>(widget)) continue;
      tabs->erase(it);
      form->class_words[NT_CW_FOCUS_INDEX] = -1;
      return;
    }
    return;
  }
}

void NtFreeWidget(NtWidget* widget) {
  if (widget == nullptr) return;
  // Reads the component and its parents, so they must still exist when a record is freed.
  leave_tab_order(widget);
  NtFocusForget(widget);
  live_ids().erase(widget->id);
  delete widget->managed_children;
  delete reinterpret_cast<std::vector<intptr_t>*>(widget->class_words[NT_CW_TAB_ORDER]);
  for (int word : {14, 15, 16}) rlsmem(reinterpret_cast<void*>(widget->class_words[word]));
  delete widget;
}

int32_t NtLiveWidgetCount() { return static_cast<int32_t>(live_ids().size()); }

int NtGetGeometry(NtWidget* widget) {
  if (widget == nullptr || widget->window == nullptr) return 1;
  HWND hwnd = widget->window;
  RECT wr{}, cr{};
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  POINT client{0, 0};
  ClientToScreen(hwnd, &client);
  // The origin stays at 0,0 for a top-level window. For a child whose window starts at screen
  // 110,220 in a parent whose client area starts at 100,200, x and y become 10 and 20.
  POINT origin{0, 0};
  bool child = (static_cast<DWORD>(GetWindowLongPtr(hwnd, GWL_STYLE)) & WS_CHILD) != 0;
  HWND parent = child ? GetParent(hwnd) : nullptr;
  if (parent != nullptr) ClientToScreen(parent, &origin);
  widget->x = wr.left - origin.x;
  widget->y = wr.top - origin.y;
  widget->width = wr.right - wr.left;
  widget->height = wr.bottom - wr.top;
  widget->client_x = client.x - origin.x;
  widget->client_y = client.y - origin.y;
  widget->client_width = cr.right - cr.left;
  widget->client_height = cr.bottom - cr.top;
  return 1;
}
