// Graphics areas, off-screen pixmaps, the drawing colours and the palette.
#include "uif/nt/ntgraphics.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/getmem.h"
#include "platform/base.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntloop.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// Reasons of the dispatch table handled here.
constexpr int32_t REASON_SIZE = 11;
constexpr int32_t REASON_EXPOSE = 32;
constexpr int32_t REASON_MOVE = 33;
// The mouse reasons must stay contiguous: 33 is the move, 34 to 36 and 37 to 39 are two groups of
// three buttons, and on_mouse derives the group and the button from the number alone.
constexpr int32_t REASON_LAST_BUTTON = 39;
constexpr int32_t REASON_PALETTE = 40;

// One converted colour, valid while its index equals the current drawing index. An index of -1
// marks it as not yet filled for colour indexes from 0 up.
struct ColourCache {
  int32_t index;
  COLORREF colour;
};

// The one drawing state of the run.
struct DrawState {
  // RGB values by colour index, filled only when the display has no palette; otherwise the colours
  // live in the palette itself.
  std::vector<COLORREF> table;
  HPALETTE palette;
  // The colours occupy palette slots start to start + entries - 1. When a spare slot was added for
  // centring, slot start + duplicate repeats the colour before it, so later colours sit one slot
  // higher.
  int32_t count, entries, duplicate, start;
  int32_t index, mode;
  ColourCache fill, points, line;
  HPEN pen;
  // Head of the list of live pixmaps, kept so that build_palette can select a new palette into
  // pixmaps made before it.
  NtMemoryDC* pixmaps;
};

DrawState& state() {
  static DrawState s{{}, nullptr, 0, 0, 1, 0, 0, 0, {-1, 0}, {-1, 0}, {-1, 0}, nullptr, nullptr};
  return s;
}

HWND graphics_window(NtWidget* w) { return static_cast<HWND>(w->control); }

uifComponent* component_of(NtWidget* w) { return reinterpret_cast<uifComponent*>(w->class_words[13]); }

// Without a palette display, or before the palette is built, NtGetPalette gives null and nothing
// is done, so handlers can call this unconditionally.
void select_palette(HWND window) {
  HPALETTE p = NtGetPalette();
  if (p == nullptr || window == nullptr) return;
  HDC dc = GetDC(window);
  SelectPalette(dc, p, 0);
  RealizePalette(dc);
  ReleaseDC(window, dc);
}

// The palette is realized before the engine is told to draw, so its colours are in place by then.
// The pending paint that NtManageGraphics registered is cleared last, once the engine has been
// called.
int32_t on_expose(NtWidget* w, intptr_t, NtEventData*) {
  select_palette(graphics_window(w));
  _uif_graphics_expose_event(component_of(w), reinterpret_cast<intptr_t>(graphics_window(w)));
  NtRemovePendingPaint(graphics_window(w));
  return 0;
}

// The size is taken from the client rectangle of the inner window, so its border is not counted.
int32_t on_size(NtWidget* w, intptr_t, NtEventData*) {
  RECT r{};
  GetClientRect(graphics_window(w), &r);
  _uif_graphics_resize_event(component_of(w), r.right - r.left, r.bottom - r.top);
  return 0;
}

// Reduces the held buttons to one code, with right before middle before left: left and right
// together give 4. The codes match the buttons table in on_mouse.
int32_t held_button(WPARAM wp) {
  if (wp & MK_RBUTTON) return 4;
  if (wp & MK_MBUTTON) return 2;
  if (wp & MK_LBUTTON) return 1;
  return 0;
}

// The reason arrives as the callback data given at registration. For example, reason 38 gives k =
// 4, so kind 16 and button buttons[1] = 2, while reason 34 gives k = 0, so kind 8 and button 1.
int32_t on_mouse(NtWidget* w, intptr_t reason, NtEventData* e) {
  static const int32_t buttons[] = {1, 2, 4};
  int32_t kind, button;
  if (reason == REASON_MOVE) {
    button = held_button(e->wparam);
    kind = button != 0 ? 128 : 256;
  } else {
    int32_t k = static_cast<int32_t>(reason) - REASON_MOVE - 1;  // 0..5
    kind = k < 3 ? 8 : 16;
    button = buttons[k % 3];
  }
  // Each half of lparam goes through int16_t to keep its sign: 0xFFFF becomes -1, not 65535, for a
  // position left of or above the window.
  int32_t x = static_cast<int16_t>(e->lparam & 0xFFFF);
  int32_t y = static_cast<int16_t>((e->lparam >> 16) & 0xFFFF);
  int32_t modifiers = ((e->wparam & MK_SHIFT) ? 8 : 0) + ((e->wparam & MK_CONTROL) ? 16 : 0);
  // The two calls bracket the engine's input handler. A return added between them would leave the
  // busy cursor disallowed.
  NtSetBusyCursorAllowed(0);
  _uif_graphics_input_event(component_of(w), kind, button, 0, x, y, modifiers);
  NtSetBusyCursorAllowed(1);
  return 0;
}

int32_t on_palette(NtWidget* w, intptr_t, NtEventData*) {
  select_palette(graphics_window(w));
  return 0;
}

// The ten handlers, as added and removed.
void set_handlers(NtWidget* w, bool add) {
  auto step = [&](int32_t reason, NtCallbackFn fn, intptr_t data) {
    if (add)
      NtAddCallback(w, reason, fn, data);
    else
      NtRemoveCallbackQuiet(w, reason, fn, data);
  };
  step(REASON_EXPOSE, on_expose, 0);
  step(REASON_SIZE, on_size, 0);
  // The reason doubles as callback data here, as it does in NtCreateGraphics, so that removal
  // names the same function and data as the registration did.
  for (int32_t r = REASON_MOVE; r <= REASON_LAST_BUTTON; ++r) step(r, on_mouse, r);
  step(REASON_PALETTE, on_palette, 0);
}

// Turns the current index into a COLORREF and remembers it in the caller's cache. With 5 colours,
// start 115 and duplicate 3, index 2 maps to slot 117 and index 3 to slot 119, since slot 118
// repeats colour 2. Without a palette, an index outside the table gives black. A cache cannot
// notice a changed palette or table, so NtInitColors has to reset it.
COLORREF convert(ColourCache& cache, HDC target) {
  DrawState& s = state();
  if (cache.index == s.index) return cache.colour;
  cache.index = s.index;
  if (s.palette != nullptr) {
    int32_t i = s.index;
    cache.colour = PALETTEINDEX(static_cast<WORD>(i < s.duplicate ? s.start + i : s.start + i + 1));
  } else {
    COLORREF c = s.index >= 0 && static_cast<size_t>(s.index) < s.table.size()
                     ? s.table[static_cast<size_t>(s.index)]
                     : 0;
    cache.colour = GetNearestColor(target, c);
  }
  return cache.colour;
}

// Maps 0 to 100 onto 0 to 255, rounding down: 50 gives 127. Values outside that range do not fit
// the byte.
BYTE scale(int32_t percent) { return static_cast<BYTE>(percent * 255 / 100); }

// A failed selection is reported but realization is still tried. The select message takes one
// number, the realize message two: the status and then the extended error.
void report_select(HDC dc, HPALETTE p, const char* select_error, const char* realize_error) {
  if (SelectPalette(dc, p, 0) == nullptr)
    _uif_print_diagnostic(UIF_DIAG_ERROR, select_error, static_cast<int>(GetLastError()));
  UINT r = RealizePalette(dc);
  if (r == static_cast<UINT>(-1))
    _uif_print_diagnostic(UIF_DIAG_ERROR, realize_error, static_cast<int>(r),
                          static_cast<int>(GetLastError()));
}

// Builds the logical palette centred in the free part of the system palette.
void build_palette(HDC dc, int32_t n, const NtColorSpec* colors) {
  DrawState& s = state();
  int32_t reserved = GetDeviceCaps(dc, NUMRESERVED);
  // The reserved entries are the system's static colours, half at each end of the system palette.
  // With 256 entries and 20 reserved, 236 are free.
  int32_t free = GetDeviceCaps(dc, SIZEPALETTE) - reserved;
  // Makes free - entries even so that the block can be centred exactly. With 236 free, 6 colours
  // use 6 slots and duplicate = 7 is never reached. 5 colours use 6 slots with duplicate = 3,
  // holding colours 0, 1, 2, 2, 3, 4. Either way start is 115.
  if ((free + n) % 2 == 0) {
    s.entries = n;
    s.duplicate = n + 1;
  } else {
    s.entries = n + 1;
    s.duplicate = (n + 1) / 2;
  }
  s.start = (free - s.entries) / 2;
  if (free - 2 < n)
    _uif_print_diagnostic(UIF_DIAG_ERROR, "More colors specified (%d) that in system palette (%d)",
                          n, free);
  // With more colours than free entries the difference is negative; 240 colours and 236 free give
  // -2. The block then begins at slot 0 and building goes on after the diagnostic.
  if (s.start < 0) s.start = 0;
  int32_t total = s.start + s.entries;
  // LOGPALETTE already contains one entry, so this holds one more than total.
  size_t bytes = sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * static_cast<size_t>(total);
  auto* lp = static_cast<LOGPALETTE*>(getmem(bytes));
  if (lp == nullptr) return;
  std::memset(lp, 0, bytes);  // entries the system palette does not fill stay black
  lp->palVersion = 0x300;
  lp->palNumEntries = static_cast<WORD>(total);
  // Reading starts after the lower half of the static colours, so slot i of the logical palette
  // begins as a copy of system entry reserved / 2 + i.
  UINT got = GetSystemPaletteEntries(dc, static_cast<UINT>(reserved / 2),
                                     static_cast<UINT>(total), lp->palPalEntry);
  if (got < static_cast<UINT>(total))
    _uif_print_diagnostic(UIF_DIAG_ERROR, "GetSystemPaletteEntries: Failed to retrieve all entries");
  // PC_NOCOLLAPSE asks for each entry to get a free system slot of its own instead of being
  // matched to an equal colour, which would upset the one-to-one layout.
  for (int32_t i = 0; i < total; ++i) lp->palPalEntry[i].peFlags = PC_NOCOLLAPSE;
  s.palette = CreatePalette(lp);
  rlsmem(lp);
  // The palette stays null on failure, so a later NtInitColors call tries again.
  if (s.palette == nullptr) {
    _uif_print_diagnostic(UIF_DIAG_ERROR, "CreatePalette: Failed, extended error = %d",
                          static_cast<int>(GetLastError()));
    return;
  }
  std::vector<PALETTEENTRY> part(static_cast<size_t>(s.entries));
  for (int32_t k = 0; k < s.entries; ++k) {
    // This must mirror the slot choice in convert: slots from duplicate on take the colour one
    // index lower.
    const NtColorSpec& c = colors[k < s.duplicate ? k : k - 1];
    part[static_cast<size_t>(k)] = {scale(c.red), scale(c.green), scale(c.blue), PC_RESERVED};
  }
  UINT set = SetPaletteEntries(s.palette, static_cast<UINT>(s.start),
                               static_cast<UINT>(s.entries), part.data());
  if (set != static_cast<UINT>(s.entries))
    _uif_print_diagnostic(UIF_DIAG_ERROR, "SetPaletteEntries(1): Failed, extended error = %d",
                          static_cast<int>(GetLastError()));
  // Pixmaps made before the palette existed get it here; NtCreateMemoryDC selects it into those
  // made later.
  for (NtMemoryDC* m = s.pixmaps; m != nullptr; m = m->next)
    report_select(m->dc, s.palette, "SelectPalette(1): Extended error = %d\n",
                  "RealizePalette(1):status = %d, Extended error = %d\n");
  if (HWND active = GetActiveWindow()) SendMessage(active, WM_QUERYNEWPALETTE, 0, 0);
  report_select(dc, s.palette, "SelectPalette(2): Extended error = %d\n",
                "RealizePalette(2): status = %d, Extended error = %d\n");
}

}  // namespace

void* NtCreateGraphics(void* parent_handle, const char*, uifComponent* component, int32_t width,
                       int32_t height) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr) return nullptr;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  // Set before any handler is added, because the handlers find their component through this word.
  w->class_words[13] = reinterpret_cast<intptr_t>(component);
  NtAddCallback(w, REASON_EXPOSE, on_expose, 0);
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, width, height,
                              parent->window,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)),
                              NtGetInstanceHandle(), nullptr);
  w->control_width = width;
  w->control_height = height;
  HWND g = w->window == nullptr
               ? nullptr
               : CreateWindowExA(0, "UifGraphicsClass", "", WS_CHILD | WS_BORDER, 0, 0, width,
                                 height, w->window, reinterpret_cast<HMENU>(1),
                                 NtGetInstanceHandle(), nullptr);
  // Covers failure of either window. Only the expose handler has been added by now, so it is the
  // only one to remove before the widget is destroyed.
  if (g == nullptr) {
    NtRemoveCallbackQuiet(w, REASON_EXPOSE, on_expose, 0);
    Nt_standard_destroy(w);
    return nullptr;
  }
  w->control = g;
  // The remaining handlers wait until the control is stored, since on_size measures that window.
  NtAddCallback(w, REASON_SIZE, on_size, 0);
  for (int32_t r = REASON_MOVE; r <= REASON_LAST_BUTTON; ++r) NtAddCallback(w, r, on_mouse, r);
  NtAddCallback(w, REASON_PALETTE, on_palette, 0);
  NtPlaceLabelAndControl(w);
  w->layout_hook = NtResizeLabeledWidget;
  return w;
}

int NtModifyGraphics(uifComponent* component, void* handle, uifAttribute* attributes,
                     int32_t count) {
  Nt_standard_modify(component, static_cast<NtWidget*>(handle), attributes, count);
  return 1;
}

int NtResizeGraphics(void* handle, uifComponent*, int32_t width, int32_t height) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 1;
  w->control_width = width;
  w->control_height = height;
  NtPlaceLabelAndControl(w);
  NtRelayoutDevice(w);
  return 1;
}

int NtManageGraphics(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 0;
  // Registered before the widget is managed, so that an expose raised while it is being shown
  // finds the entry to remove.
  NtAddPendingPaint(graphics_window(w));
  return NtManageWidget(w);
}

int NtUnmanageGraphics(void*, uifComponent*) { return 1; }

int NtDestroyGraphics(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 1;
  // A graphics area that never painted must not keep the replay loops
  // waiting, and its record and windows go with it.
  NtRemovePendingPaint(graphics_window(w));
  // The handlers go before the windows, so messages sent during destruction no longer reach the
  // engine through them.
  set_handlers(w, false);
  Nt_standard_destroy(w);
  return 1;
}

void* NtCreateMemoryDC(int32_t width, int32_t height) {
  HWND frame = NtGetMainWindow();
  HDC fdc = GetDC(frame);
  auto* m = static_cast<NtMemoryDC*>(getmem(sizeof(NtMemoryDC)));
  if (m == nullptr) {
    ReleaseDC(frame, fdc);
    return nullptr;
  }
  m->dc = CreateCompatibleDC(fdc);
  // The bitmap is made compatible with the window's DC, not with the new memory DC, which starts
  // with a monochrome bitmap and would yield a monochrome one.
  m->bitmap = CreateCompatibleBitmap(fdc, width, height);
  SelectObject(m->dc, m->bitmap);
  SetMapMode(m->dc, GetMapMode(fdc));
  m->width = width;
  m->height = height;
  DrawState& s = state();
  m->next = s.pixmaps;
  s.pixmaps = m;
  if (HPALETTE p = NtGetPalette()) {
    if (SelectPalette(m->dc, p, 0) == nullptr)
      _uif_print_diagnostic(UIF_DIAG_ERROR, "SelectPalette(0): Extended error = %d\n",
                            static_cast<int>(GetLastError()));
    else if (RealizePalette(m->dc) == static_cast<UINT>(-1))
      _uif_print_diagnostic(UIF_DIAG_ERROR, "RealizePalette(0): Extended error = %d\n",
                            static_cast<int>(GetLastError()));
  }
  ReleaseDC(frame, fdc);
  return m;
}

void NtFreeMemoryDC(void* pixmap) {
  auto* m = static_cast<NtMemoryDC*>(pixmap);
  if (m == nullptr) return;
  // Walks the links rather than the records, so the head needs no special case. The record must
  // leave the list before it is freed, because build_palette walks it.
  for (NtMemoryDC** p = &state().pixmaps; *p != nullptr; p = &(*p)->next)
    if (*p == m) {
      *p = m->next;
      break;
    }
  // The DC goes first because GDI does not delete a bitmap that is still selected into one.
  DeleteDC(m->dc);
  DeleteObject(m->bitmap);
  rlsmem(m);
}

int32_t NtInitColors(int32_t n, const NtColorSpec* colors) {
  DrawState& s = state();
  // Once a palette exists, further calls change nothing and just return n. On a display without
  // palettes, each call replaces the table.
  if (s.palette != nullptr) return n;
  if (colors == nullptr || n < 0) n = 0;
  HWND frame = NtGetMainWindow();
  HDC dc = GetDC(frame);
  s.count = n;
  if (!NtIsPaletteDisplay()) {
    _uif_print_diagnostic(UIF_DIAG_WARNING,
                          "Display device does not support palette based operations");
    s.table.clear();
    for (int32_t i = 0; i < n; ++i)
      s.table.push_back(RGB(scale(colors[i].red), scale(colors[i].green), scale(colors[i].blue)));
  } else {
    build_palette(dc, n, colors);
  }
  // Colours converted earlier refer to the old table or palette, so all three caches are emptied.
  s.fill.index = s.points.index = s.line.index = -1;
  ReleaseDC(frame, dc);
  return n;
}

// Index and mode are shared by every window and pixmap, and stay in force until the next call.
int NtSetDrawColorAndMode(int32_t index, int32_t mode) {
  state().index = index;
  state().mode = mode;
  return 1;
}

int NtPixmapFillRect(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* m = static_cast<NtMemoryDC*>(pixmap);
  if (m == nullptr) return 1;
  COLORREF c = convert(state().fill, m->dc);
  // Intersect with the pixmap: what is cut off the left or top comes off
  // the width or height too.
  int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  // The sums are 64-bit so that x + width cannot wrap. With x = -10 and width 30 the filled
  // columns are 0 to 19.
  int64_t right = std::min<int64_t>(int64_t{x} + width, m->width);
  int64_t bottom = std::min<int64_t>(int64_t{y} + height, m->height);
  if (right <= left || bottom <= top) return 1;
  RECT r{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
         static_cast<LONG>(bottom)};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(m->dc, &r, brush);
  DeleteObject(brush);
  return 1;
}

// Clears with the current drawing colour, not a fixed background, so the index must be set first.
int NtPixmapClear(void* pixmap) {
  auto* m = static_cast<NtMemoryDC*>(pixmap);
  return m == nullptr ? 1 : NtPixmapFillRect(m, 0, 0, m->width, m->height);
}

int NtPixmapSetPoints(void* pixmap, int32_t count, const NtPixmapPoint* points) {
  auto* m = static_cast<NtMemoryDC*>(pixmap);
  if (m == nullptr || points == nullptr) return 1;
  COLORREF c = convert(state().points, m->dc);
  for (int32_t i = 0; i < count; ++i) SetPixelV(m->dc, points[i].x, points[i].y, c);
  return 1;
}

int NtPixmapCopyToWindow(void* pixmap, int32_t x, int32_t y, int32_t width, int32_t height,
                         intptr_t window, int32_t to_x, int32_t to_y) {
  auto* m = static_cast<NtMemoryDC*>(pixmap);
  HWND target = reinterpret_cast<HWND>(window);
  if (m == nullptr || target == nullptr) return 1;
  HDC dc = GetDC(target);
  // In mode 2 the destination rectangle is inverted and the pixmap's pixels have no influence on
  // the result.
  BitBlt(dc, to_x, to_y, width, height, m->dc, x, y, state().mode == 2 ? DSTINVERT : SRCCOPY);
  ReleaseDC(target, dc);
  return 1;
}

int NtDrawLine(intptr_t window, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  HWND target = reinterpret_cast<HWND>(window);
  if (target == nullptr) return 1;
  DrawState& s = state();
  HDC dc = GetDC(target);
  // The test has to come before convert, which brings line.index up to date and would hide the
  // colour change.
  if (s.line.index != s.index || s.pen == nullptr) {
    COLORREF c = convert(s.line, dc);
    HPEN pen = CreatePen(PS_SOLID, 1, c);
    SelectObject(dc, pen);
    if (s.pen != nullptr) DeleteObject(s.pen);
    s.pen = pen;
  }
  NtSetDrawMode(dc, s.mode);
  POINT p[2] = {{x1, y1}, {x2, y2}};
  Polyline(dc, p, 2);
  ReleaseDC(target, dc);
  return 1;
}

void NtSetDrawMode(HDC dc, int32_t mode) {
  // R2_NOT inverts what is on the screen whatever the pen colour, so drawing the same line twice
  // restores it.
  SetROP2(dc, mode == 1 || mode == 2 ? R2_NOT : R2_COPYPEN);
}

HPALETTE NtGetPalette() { return NtIsPaletteDisplay() ? state().palette : nullptr; }

// Builds a monochrome bitmap from one byte per pixel. A zero byte sets the bit; other bytes, and
// pixels beyond the rows or row length supplied, leave it clear. The result is a bitmap handle as
// an integer, 0 for an unusable image.
intptr_t NtCreateBitmapFromImage(void*, const NtPixmapImage* image) {
  if (image == nullptr || image->width <= 0 || image->height <= 0 || image->pixels == nullptr)
    return 0;
  // CreateBitmap expects rows aligned to 16 bits: a width of 17 pads to 32 pixels, a stride of 4
  // bytes.
  int32_t padded = (image->width + 15) / 16 * 16;
  size_t stride = static_cast<size_t>(padded / 8);
  std::vector<uint8_t> bits(stride * static_cast<size_t>(image->height), 0);
  // Only the rows and row length the image holds are read.
  int32_t rows = std::min(image->height, image->rows);
  for (int32_t i = 0; i < rows && image->row_length > 0; ++i) {
    const uint8_t* row = image->pixels + static_cast<size_t>(i) * static_cast<size_t>(image->row_length);
    // The leftmost pixel is the highest bit: column 10 lands in byte 1 under mask 0x20. Columns
    // between the width and the padded width may be set too, but are not part of the bitmap.
    for (int32_t j = 0; j < padded && j < image->row_length; ++j)
      if (row[j] == 0) bits[static_cast<size_t>(i) * stride + static_cast<size_t>(j / 8)] |=
                           static_cast<uint8_t>(0x80 >> (j % 8));
  }
  HBITMAP b = CreateBitmap(image->width, image->height, 1, 1, bits.data());
  return reinterpret_cast<intptr_t>(b);
}

void NtResetDrawing() {
  DrawState& s = state();
  if (s.palette != nullptr) DeleteObject(s.palette);
  if (s.pen != nullptr) DeleteObject(s.pen);
  // The pixmap list survives the reset because callers still hold those records and NtFreeMemoryDC
  // must be able to unlink them.
  NtMemoryDC* pixmaps = s.pixmaps;
  s = DrawState{{}, nullptr, 0, 0, 1, 0, 0, 0, {-1, 0}, {-1, 0}, {-1, 0}, nullptr, pixmaps};
}
