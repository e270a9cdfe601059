// The gauge: a bar filled black over its position in percent.
#include "uif/nt/ntgauge.h"

#include "foundation/getmem.h"
#include "platform/wingdi.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/uifsrc/uifclasses.h"
#include "uif/uifsrc/uifdiag.h"

namespace {

// What the window paints from: its two brushes and the component's data.
struct GaugePaint {
  // Paints a percentage as a black bar on white and wraps that window in a widget with an optional
  // label. NtCreateGauge makes a container, puts the gauge window inside it and sends it a pointer
  // to the component's data. The window keeps that pointer with its brushes in a record held in
  // its extra bytes, and reads the position afresh at each paint. A change of position therefore
  // needs no more than an invalidation, and the data has to outlive the window.
  HBRUSH filled;
  HBRUSH empty;
  const uifGaugeData* data;
};

GaugePaint* paint_of(HWND window) {
  return reinterpret_cast<GaugePaint*>(GetWindowLongPtr(window, 0));
}

LRESULT paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  GaugePaint* g = paint_of(window);
  if (g != nullptr) {
    RECT c{};
    GetClientRect(window, &c);
    int p = g->data != nullptr ? g->data->position : 0;
    if (p < 0) p = 0;
    if (p > 100) p = 100;
    bool vertical = g->data != nullptr && g->data->orientation == 1;
    HGDIOBJ old_brush = SelectObject(dc, g->filled);
    if (vertical) {
      // The bar grows from the bottom, so the split moves up as the position rises. With a client
      // height of 102 and a position of 25, e is 1 + 100 * 75 / 100 = 76 and rows 76 to 100 are
      // black.
      int e = c.top + 1 + (c.bottom - c.top - 2) * (100 - p) / 100;
      Rectangle(dc, c.left + 1, e, c.right - 1, c.bottom - 1);
      // Without a pen, Rectangle fills one pixel less at the right and bottom. The white part
      // therefore passes edges one larger than the black part does, and the two meet at e without
      // a gap.
      HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
      SelectObject(dc, g->empty);
      Rectangle(dc, c.left + 1, c.top + 1, c.right, e + 1);
      SelectObject(dc, old_pen);
    } else {
      // With a client width of 202 and a position of 25, e is 1 + 200 * 25 / 100 = 51.
      int e = c.left + 1 + (c.right - c.left - 2) * p / 100;
      Rectangle(dc, c.left + 1, c.top + 1, e, c.bottom - 1);
      HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
      SelectObject(dc, g->empty);
      Rectangle(dc, e, c.top + 1, c.right, c.bottom);
      SelectObject(dc, old_pen);
    }
    // The class has its own DC, which keeps its selections after EndPaint. A brush left selected
    // here could not be deleted in WM_DESTROY.
    SelectObject(dc, old_brush);
  }
  EndPaint(window, &ps);
  return 0;
}

}  // namespace

LRESULT NtGaugeWndProc(HWND window, UINT m, WPARAM wp, LPARAM lp) {
  switch (m) {
    case WM_CREATE: {
      auto* g = static_cast<GaugePaint*>(getmem(sizeof(GaugePaint)));
      // Returning -1 makes CreateWindowExA fail, which NtCreateGauge sees as a null window.
      if (g == nullptr) return -1;
      g->filled = CreateSolidBrush(RGB(0, 0, 0));
      g->empty = CreateSolidBrush(RGB(255, 255, 255));
      g->data = nullptr;
      SetWindowLongPtr(window, 0, reinterpret_cast<LONG_PTR>(g));
      return 0;
    }
    case WM_DESTROY: {
      GaugePaint* g = paint_of(window);
      if (g != nullptr) {
        DeleteObject(g->filled);
        DeleteObject(g->empty);
        rlsmem(g);
        SetWindowLongPtr(window, 0, 0);
      }
      return 1;
    }
    case WM_PAINT: return paint(window);
    case NT_GAUGE_SET_DATA:
      if (GaugePaint* g = paint_of(window))
        g->data = reinterpret_cast<const uifGaugeData*>(wp);
      return 0;
    default: return DefWindowProc(window, m, wp, lp);
  }
}

int NtRegisterGaugeClass() {
  WNDCLASSA wc{};
  // The split depends on the whole width or height, so a change of either repaints the full
  // window.
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = NtGaugeWndProc;
  wc.cbWndExtra = static_cast<int>(sizeof(void*));  // the paint record
  wc.hInstance = NtGetInstanceHandle();
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = "GaugeWindowClass";
  return RegisterClassA(&wc) != 0 ? 1 : 0;
}

void* NtCreateGauge(void* parent_handle, const char*, uifComponent* component, uifAttribute*,
                    int32_t) {
  auto* parent = static_cast<NtWidget*>(parent_handle);
  if (parent == nullptr || parent->kind != NT_KIND_WINDOW) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Parent of gauge is unsupported type (%d)",
                          parent != nullptr ? parent->kind : -1);
    return nullptr;
  }
  auto* data = component != nullptr ? static_cast<uifGaugeData*>(component->class_data) : nullptr;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD, 0, 0, 0, 0,
                              parent->window, nullptr, NtGetInstanceHandle(), nullptr);
  bool vertical = data != nullptr && data->orientation == 1;
  HWND gauge = w->window == nullptr
                   ? nullptr
                   : CreateWindowExA(0, "GaugeWindowClass", "",
                                     WS_CHILD | WS_BORDER | (vertical ? 2u : 1u), 0, 0, 0, 0,
                                     w->window,
                                     reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)),
                                     NtGetInstanceHandle(), nullptr);
  if (gauge == nullptr) {
    Nt_standard_destroy(w);
    return nullptr;
  }
  w->control = gauge;
  SendMessage(gauge, NT_GAUGE_SET_DATA, reinterpret_cast<WPARAM>(data), 0);
  win_ui_echo_gauge(gauge, -1);  // its window becomes a progress window
  HDC dc = GetDC(gauge);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(gauge, dc);
  // Rows and columns below 1 count as 1. With 2 rows, 20 columns and characters 16 high and 14
  // wide, the gauge is 280 by 32.
  int32_t rows = data != nullptr && data->rows > 0 ? data->rows : 1;
  int32_t columns = data != nullptr && data->columns > 0 ? data->columns : 1;
  w->control_height = rows * tm.tmHeight;
  w->control_width = columns * tm.tmMaxCharWidth;
  MoveWindow(gauge, 5, 5, w->control_width, w->control_height, 0);
  ShowWindow(gauge, SW_SHOW);
  // The gauge sits 5 pixels in from each edge, hence 10 more in both directions: 290 by 42 for a
  // gauge of 280 by 32.
  MoveWindow(w->window, 0, 0, w->control_width + 10, w->control_height + 10, 0);
  w->layout_hook = NtResizeLabeledWidget;
  NtGetGeometry(w);
  return w;
}

int NtModifyGauge(uifComponent* component, void* handle, uifAttribute* attributes,
                  int32_t count) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 0;
  // No background erase is asked for, because paint() covers both the black and the white part
  // itself.
  int repainted = InvalidateRect(static_cast<HWND>(w->control), nullptr, 0);
  const auto* data =
      component != nullptr ? static_cast<uifGaugeData*>(component->class_data) : nullptr;
  if (data != nullptr) win_ui_echo_gauge(static_cast<HWND>(w->control), data->position);
  return count > 0 ? Nt_standard_modify(component, w, attributes, count) : repainted;
}

int NtDestroyGauge(void* handle, uifComponent*) {
  // The container and the gauge go now: the gauge must not paint from the
  // data the core frees next.
  return Nt_standard_destroy(static_cast<NtWidget*>(handle));
}

uifComponent* NtGaugeGetComponent(NtWidget* w) { return w != nullptr ? w->component : nullptr; }
