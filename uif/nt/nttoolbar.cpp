// Tool bars and tool buttons: the bar lines up its PushButtons along its
// side of the main frame; a tool button is a flat self-drawn button that
// tracks the mouse under capture and works as a momentary button or a toggle.
#include "uif/nt/nttoolbar.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntmain.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntwndproc.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"

namespace {

// The loops over the sides count from NT_DOCK_LEFT to NT_DOCK_BOTTOM, so the four side constants
// must stay consecutive, with these two as the ends.
bool is_side(int32_t side) { return side >= NT_DOCK_LEFT && side <= NT_DOCK_BOTTOM; }
bool is_row(int32_t side) { return side == NT_DOCK_TOP || side == NT_DOCK_BOTTOM; }

using ToolList = std::vector<NtWidget*>;

// The list pointer is kept in a class word of the bar as an integer. The bar owns it;
// NtManageToolBar stores it and release_list frees it.
ToolList* list_of(NtWidget* bar) { return reinterpret_cast<ToolList*>(bar->class_words[NT_CW_TOOL_LIST]); }

// The word is zeroed after the delete, so a second call deletes a null pointer, which does
// nothing. Both a new manage and the destroy hook rely on this.
void release_list(NtWidget* bar) {
  delete list_of(bar);
  bar->class_words[NT_CW_TOOL_LIST] = 0;
}

// A bar that goes leaves its side; the other bars stay docked.
int bar_destroy_hook(NtWidget* bar) {
  // The list goes first, on every path, because a bar that is not docked returns early below.
  release_list(bar);
  // One slot per side, indexed by side minus NT_DOCK_LEFT. The bar's own slot stays null, so the
  // loop at the end passes over it.
  NtWidget* others[4] = {nullptr, nullptr, nullptr, nullptr};
  bool docked = false;
  for (int32_t side = NT_DOCK_LEFT; side <= NT_DOCK_BOTTOM; side++) {
    NtWidget* b = NtGetDockedToolBar(side);
    if (b == bar) docked = true;
    else others[side - NT_DOCK_LEFT] = b;
  }
  if (!docked) return 1;
  // The docked bars are cleared as a whole, which is why the others were collected beforehand and
  // are docked again one by one.
  NtClearDockedToolBars();
  for (NtWidget* b : others)
    if (b != nullptr) NtSetDockedToolBar(b);
  return 1;
}

// The class id is tested before the cast, because class_data has this type for tool bars alone. A
// null or foreign component gives null, which item_count turns into zero items.
uifToolBarData* data_of(uifComponent* bar) {
  return bar != nullptr && bar->class_id == UIF_TOOL_BAR
             ? static_cast<uifToolBarData*>(bar->class_data)
             : nullptr;
}

int32_t item_count(uifToolBarData* d) { return d != nullptr && d->items != nullptr ? XAR_COUNT(&d->items) : 0; }

uifComponent* bound_target(const uifToolItem& item) {
  return item.command != nullptr ? item.command->target : nullptr;
}

bool is_toggle_command(uifComponent* c) {
  return c != nullptr && (c->class_id == UIF_CHECK_BUTTON || c->class_id == UIF_RADIO_BUTTON);
}

// Asks the command component itself, not the tool button, so the answer is the state the button
// has to mirror. The attribute carries the address of value; if the inquiry writes nothing, the
// preset 0 reads as off.
bool state_set(uifComponent* command) {
  intptr_t value = 0;
  uifAttribute a{NT_ATTR_SET_STATE, reinterpret_cast<intptr_t>(&value), 0};
  Nt_standard_inquire(command, NtRecordOf(command), &a, 1);
  return value != 0;
}

HWND button_control(NtWidget* w) { return w != nullptr ? static_cast<HWND>(w->control) : nullptr; }

// Calls fn for every tool item of the docked bars.
template <typename Fn>
bool each_docked_item(Fn fn) {
  // Walks the sides in order and stops as soon as fn returns true, passing that on as the result.
  // An fn that wants to see all items must return false. A side without a bar counts as having no
  // items.
  for (int32_t side = NT_DOCK_LEFT; side <= NT_DOCK_BOTTOM; side++) {
    NtWidget* bar = NtGetDockedToolBar(side);
    uifToolBarData* d = bar != nullptr ? data_of(bar->component) : nullptr;
    for (int32_t i = 0; i < item_count(d); i++)
      if (fn(d->items[i])) return true;
  }
  return false;
}

}  // namespace

// ---- tool bar operations ----

void* NtCreateToolBar(void*, const char*, uifComponent* component, uifAttribute*, int32_t) {
  // The side comes from the component's class data, not from the attributes. A component that is
  // no tool bar ends up with side 0, and a side outside the valid range creates nothing.
  uifToolBarData* d = data_of(component);
  int32_t side = d != nullptr ? d->dock_side : 0;
  if (!is_side(side)) return nullptr;
  NtWidget* bar = NtNewWidget(NT_KIND_WINDOW, component);
  if (bar == nullptr) return nullptr;
  // The window starts hidden and with no size. NtManageToolBar works out the size once the buttons
  // exist.
  bar->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0,
                                NtGetMainWindow(),
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(bar->id)), nullptr,
                                nullptr);
  bar->destroy_hook = bar_destroy_hook;
  NtSetDockedToolBar(bar);
  return bar;
}

int NtManageToolBar(void* handle, int32_t side) {
  auto* bar = static_cast<NtWidget*>(handle);
  if (bar == nullptr) return 1;
  // A bar that is already managed and shown is left as it is. NtUnmanageToolBar clears both
  // fields, so the next manage lays the bar out afresh.
  if (bar->busy && bar->show_state == SW_SHOW) return 1;
  release_list(bar);  // the list of an earlier manage
  auto* list = new ToolList();
  int32_t width = 0, height = 0;
  uifToolBarData* d = data_of(bar->component);
  uifComponent** children = nullptr;
  int32_t n = _uif_get_children(bar->component, &children);
  for (int32_t i = 0; i < n; i++) {
    uifComponent* child = children[i];
    // Width and height double as the running position. In a row, a 24 wide button, a separator and
    // another button put the second button at x = 24 + NT_TOOL_SEPARATOR_GAP; in a column the same
    // sum runs down y.
    if (child->class_id == UIF_SEPARATOR) {
      (is_row(side) ? width : height) += NT_TOOL_SEPARATOR_GAP;
      continue;
    }
    if (child->class_id != UIF_PUSH_BUTTON) continue;
    NtWidget* button = NtRecordOf(child);
    if (button == nullptr) continue;
    list->push_back(button);
    for (int32_t k = 0; k < item_count(d); k++) {
      uifComponent* target = bound_target(d->items[k]);
      if (d->items[k].button != child || !is_toggle_command(target)) continue;
      // The style has to change before the state is set, since a ToolButton window ignores
      // TBTN_SETSTATE unless it is a toggle. TBTN_TOGGLE alone leaves the text or bitmap choice
      // untouched.
      SendMessage(button_control(button), TBTN_SETSTYLE, TBTN_TOGGLE, 0);
      if (state_set(target)) {
        uifAttribute on{NT_ATTR_SET_STATE, 1, 0};
        Nt_standard_modify(child, button, &on, 1);
      }
    }
    // Buttons add up along the bar, while across it the largest one counts: in a row, heights 22
    // and 26 give a bar height of 26.
    if (is_row(side)) {
      button->x = width;
      button->y = 0;
      width += button->width;
      if (button->height > height) height = button->height;
    } else {
      button->x = 0;
      button->y = height;
      height += button->height;
      if (button->width > width) width = button->width;
    }
  }
  // The buttons go to their places in the bar; the frame moves only the bar.
  // Tool buttons are made hidden; they show once placed.
  for (NtWidget* button : *list) {
    if (button->window == nullptr) continue;
    MoveWindow(button->window, button->x, button->y, button->width, button->height, 0);
    if (HWND control = button_control(button)) ShowWindow(control, SW_SHOW);
    ShowWindow(button->window, SW_SHOW);
  }
  bar->width = width;
  bar->height = height;
  SetWindowPos(bar->window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOREDRAW);
  // The record is brought up to date before the frame gets WM_SIZE, because SendMessage runs the
  // frame's handler at once, before this function returns.
  bar->busy = 1;
  bar->show_state = SW_SHOW;
  bar->class_words[NT_CW_TOOL_LIST] = reinterpret_cast<intptr_t>(list);
  if (HWND frame = NtGetMainWindow()) SendMessage(frame, WM_SIZE, SIZE_RESTORED, 0);
  return 1;
}

int NtUnmanageToolBar(void* handle, int32_t) {
  auto* bar = static_cast<NtWidget*>(handle);
  if (bar == nullptr) return 1;
  // The tool list stays with the bar here; the next manage or the destroy hook frees it.
  bar->busy = 0;
  bar->show_state = SW_HIDE;
  ShowWindow(bar->window, SW_HIDE);
  if (HWND frame = NtGetMainWindow()) SendMessage(frame, WM_SIZE, SIZE_RESTORED, 0);
  return 1;
}

int NtModifyToolBar(uifComponent*, void*, uifAttribute*, int32_t) { return 0; }
int NtInquireToolBar(uifComponent*, void*, uifAttribute*, int32_t) { return 0; }

// Releases the bar's record, window and tool list, which nothing else
// would release; answers 0 as the core expects.
int NtDestroyToolBar(void* handle, uifComponent*) {
  if (handle != nullptr) Nt_standard_destroy(static_cast<NtWidget*>(handle));
  return 0;
}

uifComponent* NtToolBarGetComponent(NtWidget* bar) { return bar != nullptr ? bar->component : nullptr; }

int NtInitToolButton(void*) { return 1; }
int NtGetToolButtonStateValues(uifComponent*, intptr_t*, intptr_t*) { return 1; }
int NtSetToolButtonStateValue(void*, intptr_t, int32_t) { return 1; }

// Passes a command's new state to the tool buttons bound to it. The callback returns false even
// after a match, so several buttons for one command, on one bar or on different ones, are all
// updated. Momentary buttons ignore the message.
void NtSetToolButtonsForCommand(uifComponent* command, int32_t state) {
  if (command == nullptr) return;
  each_docked_item([&](const uifToolItem& item) {
    if (bound_target(item) == command)
      SendMessage(button_control(NtRecordOf(item.button)), TBTN_SETSTATE, state, 0);
    return false;
  });
}

// A click on a toggle that is on switches it off in button_up, but a radio button that is set must
// stay on. If the bound radio command is still set, the button is switched on again and the answer
// is 1; otherwise nothing changes and the answer is 0.
int NtToolButtonKeepRadioOn(NtWidget* button) {
  if (button == nullptr) return 0;
  return each_docked_item([&](const uifToolItem& item) {
    uifComponent* target = bound_target(item);
    if (item.button != button->component || target == nullptr ||
        target->class_id != UIF_RADIO_BUTTON || !state_set(target))
      return false;
    SendMessage(button_control(button), TBTN_SETSTATE, 1, 0);
    return true;
  }) ? 1 : 0;
}

// ---- the "ToolButton" window ----

namespace {

// The record pointer lies at offset 0 of the window's extra bytes. It is null before WM_CREATE has
// stored it and after WM_DESTROY has cleared it.
NtToolButtonRecord* record_of(HWND hwnd) {
  return reinterpret_cast<NtToolButtonRecord*>(GetWindowLongPtr(hwnd, 0));
}

// Text longer than the record's buffer is cut and still ends in a null character; a null pointer
// becomes an empty text.
void copy_text(NtToolButtonRecord* r, const char* text) {
  std::snprintf(r->text, sizeof r->text, "%s", text != nullptr ? text : "");
}

// Painting happens at once instead of waiting for the message queue. The invalidation must come
// first, because BeginPaint clips drawing to the invalid region.
void redraw(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, 1);
  SendMessage(hwnd, WM_PAINT, 0, 0);
}

// Push and toggle exclude each other, as do text and bitmap. Having neither of a pair is no
// contradiction: on_create fills in a default and set_style keeps the present choice.
bool contradicts(int32_t bits) {
  return ((bits & TBTN_PUSH) && (bits & TBTN_TOGGLE)) ||
         ((bits & TBTN_TEXT) && (bits & TBTN_BITMAP));
}

// The point of a mouse message inside the client rectangle, left and top
// exclusive, right and bottom inclusive.
bool inside(HWND hwnd, LPARAM lp) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // Under capture the mouse can be left of or above the window. Such negative coordinates are read
  // as unsigned words, so -1 becomes 65535 and falls beyond the right or bottom edge, which still
  // counts as outside.
  int x = static_cast<int>(lp & 0xFFFF);
  int y = static_cast<int>((lp >> 16) & 0xFFFF);
  return x > rc.left && x <= rc.right && y > rc.top && y <= rc.bottom;
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void draw_bitmap(HDC dc, NtToolButtonRecord* r, const RECT& face) {
  BITMAP bm{};
  if (r->bitmap == nullptr || GetObjectA(r->bitmap, sizeof bm, &bm) == 0) return;
  int fw = face.right - face.left, fh = face.bottom - face.top;
  // A bitmap that fits is centred whole, a larger one is cropped to its middle. With a face 20
  // wide, a 16 wide bitmap is drawn at offset (20 - 16 + 1) / 2 = 2; a 31 wide one is drawn at
  // offset 0, 20 wide, from source column (31 - 20 - 1) / 2 = 5.
  int cw = fw + 1 >= bm.bmWidth ? bm.bmWidth : fw;
  int ch = fh + 1 >= bm.bmHeight ? bm.bmHeight : fh;
  POINT src{fw + 1 < bm.bmWidth ? (bm.bmWidth - fw - 1) / 2 : 0,
            fh + 1 < bm.bmHeight ? (bm.bmHeight - fh - 1) / 2 : 0};
  DPtoLP(dc, &src, 1);
  HDC memory = CreateCompatibleDC(dc);
  SetMapMode(memory, GetMapMode(dc));
  HGDIOBJ old = SelectObject(memory, r->bitmap);
  BitBlt(dc, face.left + (fw - cw + 1) / 2, face.top + (fh - ch + 1) / 2, cw, ch, memory, src.x,
         src.y, r->raster_op);
  // The bitmap is taken out of the memory DC before that is deleted; a bitmap can be selected into
  // one DC at a time, and the next paint selects it again.
  SelectObject(memory, old);
  DeleteDC(memory);
}

void paint(HWND hwnd, NtToolButtonRecord* r) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  int w = rc.right, h = rc.bottom;
  auto frame_pen = reinterpret_cast<HPEN>(GetClassLongPtr(hwnd, NT_TOOL_CLS_FRAME_PEN));
  auto shadow_pen = reinterpret_cast<HPEN>(GetClassLongPtr(hwnd, NT_TOOL_CLS_SHADOW_PEN));
  auto face_brush = reinterpret_cast<HBRUSH>(GetClassLongPtr(hwnd, NT_TOOL_CLS_FACE_BRUSH));
  HGDIOBJ old_pen = SelectObject(dc, frame_pen);
  // LineTo leaves out its end point, so the four frame lines stop short of the corners. With w =
  // 24 the top line covers x = 1 to 22, and the corner pixels stay undrawn, which rounds the
  // frame.
  line(dc, 1, 0, w - 1, 0);
  line(dc, w - 1, 1, w - 1, h - 1);
  line(dc, w - 2, h - 1, 0, h - 1);
  line(dc, 0, h - 2, 0, 0);
  SelectObject(dc, shadow_pen);
  RECT face{};
  // Pressed, the shadow lies along the left and top edges; released, it lies along the bottom and
  // right. Each LineTo carries on from where the preceding line ended.
  if (r->pressed_look) {
    line(dc, 1, h - 2, 1, 1);
    LineTo(dc, w - 1, 1);
    line(dc, 2, h - 2, 2, 2);
    LineTo(dc, w - 1, 2);
    face = {3, 3, w - 1, h - 1};
  } else {
    line(dc, 1, h - 2, w - 2, h - 2);
    LineTo(dc, w - 2, 0);
    line(dc, 2, h - 3, w - 3, h - 3);
    LineTo(dc, w - 3, 1);
    face = {3, 3, w - 3, h - 3};
  }
  SelectObject(dc, old_pen);
  FillRect(dc, &face, face_brush);
  if ((r->style & TBTN_TEXT) && r->text[0] != '\0') {
    SetBkMode(dc, TRANSPARENT);
    DrawTextA(dc, r->text, -1, &face, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  } else if (r->style & TBTN_BITMAP) {
    // The bitmap shifts with the pressed look by moving the left and top of the face one pixel,
    // which also makes the area for centring smaller.
    if (r->pressed_look) {
      face.left += 1;
      face.top += 1;
    }
    draw_bitmap(dc, r, face);
  }
  EndPaint(hwnd, &ps);
}

// Returning -1 makes Windows give up the window, so the creating call yields null. The record is
// not stored until the checks have passed.
LRESULT on_create(HWND hwnd, const CREATESTRUCTA* cs) {
  int32_t style = static_cast<int32_t>(cs->style & 0xF);
  if (contradicts(style)) return -1;
  auto* r = static_cast<NtToolButtonRecord*>(getmem(sizeof(NtToolButtonRecord)));
  if (r == nullptr) return -1;
  std::memset(r, 0, sizeof *r);
  r->window = hwnd;
  // Missing choices are filled in: a style with none of these bits becomes a momentary text
  // button. From here on the record has one bit of each pair.
  if (!(style & (TBTN_TEXT | TBTN_BITMAP))) style |= TBTN_TEXT;
  if (!(style & (TBTN_PUSH | TBTN_TOGGLE))) style |= TBTN_PUSH;
  r->style = style;
  if (style & TBTN_TEXT) {
    copy_text(r, cs->lpszName);
  } else if (cs->lpCreateParams != nullptr) {
    auto* p = static_cast<const NtToolButtonBitmap*>(cs->lpCreateParams);
    r->bitmap = p->bitmap;
    r->raster_op = static_cast<DWORD>(p->raster_op);
  }
  SetWindowLongPtr(hwnd, 0, reinterpret_cast<LONG_PTR>(r));
  // The pens and the brush belong to the window class. The first button creates them with the
  // system colours of that moment, and later buttons find them there, so no single button may
  // delete them.
  if (GetClassLongPtr(hwnd, NT_TOOL_CLS_FRAME_PEN) == 0) {
    SetClassLongPtr(hwnd, NT_TOOL_CLS_FRAME_PEN,
                    reinterpret_cast<LONG_PTR>(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME))));
    SetClassLongPtr(hwnd, NT_TOOL_CLS_SHADOW_PEN,
                    reinterpret_cast<LONG_PTR>(CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW))));
    SetClassLongPtr(hwnd, NT_TOOL_CLS_FACE_BRUSH,
                    reinterpret_cast<LONG_PTR>(CreateSolidBrush(GetSysColor(COLOR_BTNFACE))));
  }
  return 0;
}

LRESULT set_style(HWND hwnd, NtToolButtonRecord* r, int32_t bits) {
  if (contradicts(bits)) return 0;
  int32_t previous = r->style;
  // Each pair is replaced only if bits names one of its members, so a caller can change the
  // behaviour without knowing what the button shows, and the reverse.
  if (bits & (TBTN_PUSH | TBTN_TOGGLE)) r->style = (r->style & ~(TBTN_PUSH | TBTN_TOGGLE)) | (bits & (TBTN_PUSH | TBTN_TOGGLE));
  if (bits & (TBTN_TEXT | TBTN_BITMAP)) r->style = (r->style & ~(TBTN_TEXT | TBTN_BITMAP)) | (bits & (TBTN_TEXT | TBTN_BITMAP));
  // A momentary button has no lasting on state, so a toggle that is on is switched off when it
  // turns momentary. That redraw also covers a change between text and bitmap.
  if ((previous & TBTN_TOGGLE) && (r->style & TBTN_PUSH) && r->state) {
    r->state = 0;
    r->pressed_look = 0;
    redraw(hwnd);
  } else if ((previous & (TBTN_TEXT | TBTN_BITMAP)) != (r->style & (TBTN_TEXT | TBTN_BITMAP))) {
    redraw(hwnd);
  }
  return previous;
}

void mouse_move(HWND hwnd, NtToolButtonRecord* r, LPARAM lp) {
  bool momentary = (r->style & TBTN_PUSH) != 0;
  bool movable = momentary || r->state == 0;  // a toggle that is on keeps its look
  if (!movable) return;
  // The button pops up when the mouse is dragged off it and goes down again when it returns.
  // Redrawing only on a change of look avoids a repaint for every mouse message.
  if (!inside(hwnd, lp)) {
    if (r->pressed_look) {
      r->pressed_look = 0;
      redraw(hwnd);
    }
  } else if (!r->pressed_look) {
    r->pressed_look = 1;
    redraw(hwnd);
  }
}

void button_up(HWND hwnd, NtToolButtonRecord* r, LPARAM lp) {
  ReleaseCapture();
  r->tracking = 0;
  // A release outside cancels the click: the state stays as it was and the parent hears nothing.
  if (!inside(hwnd, lp)) return;
  if (r->style & TBTN_PUSH) {
    r->pressed_look = 0;
    redraw(hwnd);
  } else if (r->state) {
    r->state = 0;
    r->pressed_look = 0;
    redraw(hwnd);
  } else {
    // No redraw is needed, since the pressed look shown during tracking simply remains as the look
    // of the on state.
    r->state = 1;
  }
  WPARAM wp = (static_cast<WPARAM>(TBTN_CLICKED) << 16) |
              (static_cast<WPARAM>(GetWindowLongPtr(hwnd, GWL_ID)) & 0xFFFF);
  // The state has changed before the parent is told, so its handler can read the new one with
  // TBTN_GETSTATE. The record must not be used after this call, as a handler may destroy the
  // button and free it.
  SendMessage(GetParent(hwnd), WM_COMMAND, wp, reinterpret_cast<LPARAM>(hwnd));
}

}  // namespace

LRESULT NtToolButtonWndProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_CREATE) return on_create(hwnd, reinterpret_cast<const CREATESTRUCTA*>(lp));
  NtToolButtonRecord* r = record_of(hwnd);
  // Messages reach the window before WM_CREATE and after WM_DESTROY, when there is no record;
  // these get the default handling.
  if (r == nullptr) return DefWindowProc(hwnd, m, wp, lp);
  switch (m) {
    case WM_DESTROY:
      // The pointer is cleared before the record is freed, so messages still to come, such as
      // WM_NCDESTROY, do not find freed memory.
      SetWindowLongPtr(hwnd, 0, 0);
      rlsmem(r);
      return 0;
    case WM_SETTEXT:
      if (!(r->style & TBTN_TEXT)) return 0;
      copy_text(r, reinterpret_cast<const char*>(lp));
      redraw(hwnd);
      // The default handling keeps Windows' own copy of the text in step, which WM_GETTEXT and the
      // length of a text button are answered from.
      return DefWindowProc(hwnd, m, wp, lp);
    case WM_GETTEXTLENGTH:
      if (r->style & TBTN_BITMAP) return 4;
      return DefWindowProc(hwnd, m, wp, lp);
    case WM_PAINT: paint(hwnd, r); return 0;
    case WM_LBUTTONDOWN:
      r->tracking = 1;
      if (!r->pressed_look) {
        r->pressed_look = 1;
        redraw(hwnd);
      }
      // Capture keeps the mouse messages coming when the pointer leaves the button, so the release
      // is seen wherever it happens; button_up gives it back.
      SetCapture(hwnd);
      return 0;
    case WM_MOUSEMOVE:
      if (r->tracking) mouse_move(hwnd, r, lp);
      return 0;
    case WM_LBUTTONUP:
      if (r->tracking) button_up(hwnd, r, lp);
      return 0;
    case TBTN_GETSTATE: return r->state;
    case TBTN_SETSTATE: {
      int32_t previous = r->state;
      int32_t next = wp != 0 ? 1 : 0;
      // A momentary button ignores the request. No WM_COMMAND is sent, so a command that updates
      // its tool buttons does not set itself off again.
      if ((r->style & TBTN_TOGGLE) && next != r->state) {
        r->state = next;
        r->pressed_look = next;
        redraw(hwnd);
      }
      return previous;
    }
    case TBTN_GETSTYLE: return r->style;
    case TBTN_SETSTYLE: return set_style(hwnd, r, static_cast<int32_t>(wp));
    case TBTN_GETBITMAP:
      if (r->style & TBTN_TEXT) return 0;
      if (lp != 0) *reinterpret_cast<HBITMAP*>(lp) = r->bitmap;
      return 1;
    case TBTN_SETBITMAP: {
      if (r->style & TBTN_TEXT) return 0;
      HBITMAP previous = r->bitmap;
      // The old handle is returned, not deleted; the button merely uses bitmaps and leaves their
      // release to others.
      r->bitmap = reinterpret_cast<HBITMAP>(lp);
      redraw(hwnd);
      return reinterpret_cast<LRESULT>(previous);
    }
    default: return DefWindowProc(hwnd, m, wp, lp);
  }
}

int NtRegisterToolButtonClass() {
  WNDCLASSA wc{};
  // A change of size repaints the whole button, because the frame, the shadow and the centred
  // contents depend on the client size.
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = NtToolButtonWndProc;
  // Windows fills the extra bytes of class and window with zeros. on_create relies on this to see
  // that the pens are not made yet, and record_of to return null before there is a record.
  wc.cbClsExtra = NT_TOOL_CLASS_EXTRA;
  wc.cbWndExtra = NT_TOOL_WINDOW_EXTRA;
  wc.hInstance = NtGetInstanceHandle();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = "ToolButton";
  return RegisterClassA(&wc) != 0 ? 1 : 0;
}
