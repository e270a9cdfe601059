// The main frame and the MDI Client windows of the application.
#include "uif/nt/ntmain.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/print.h"
#include "platform/base.h"
#include "platform/toplevel.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntargs.h"
#include "uif/nt/ntfocus.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntformsize.h"
#include "uif/nt/ntpopup.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/nt/ntwndproc.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifhelpmenu.h"
#include "uif/uifsrc/uifmenu.h"
#include "uif/uifsrc/uifmode.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// Null when messages are off or the box could not be made. Layout and message output test this
// handle rather than the attribute.
HWND g_message_list = nullptr;
// The slots hold pointers to bars owned elsewhere; side_index gives the slot for a side, and
// NtLayoutDockedToolBars reads the slots by fixed number.
NtWidget* g_docked[4] = {nullptr, nullptr, nullptr, nullptr};  // left, right, top, bottom
int32_t g_client_count = 0;
// Where the last Client was first placed; -1 means none yet, so the next one goes to the corner.
int32_t g_next_x = -1, g_next_y = -1;
std::vector<HWND> g_hidden;  // windows hidden with the application
// The focus at the time the application was hidden, given back when it is shown again.
HWND g_app_focus = nullptr;
// The message list, MDI client and status line records. They live as long
// as the frame's windows, which a program keeps until it exits: the list is
// never destroyed, so it still holds them while exit handlers run.
std::vector<NtWidget*>& frame_parts() {
  static auto* parts = new std::vector<NtWidget*>;
  return *parts;
}

NtWidget* record_of(HWND window) {
  // Null for a window whose record has not been stored, such as an MDI child still being created.
  return reinterpret_cast<NtWidget*>(GetWindowLongPtr(window, GWL_USERDATA));
}

HMENU id_menu(int32_t id) { return reinterpret_cast<HMENU>(static_cast<intptr_t>(id)); }

int32_t outer_height(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  return r.bottom - r.top;
}

// ---- frame geometry ----

struct Position {
  // Each sign tells from which edge the percentage counts; 'D' marks a position that was not given
  // or not valid, and leaves the placing to the system.
  char xs, ys;
  int32_t px, py;
};

Position parse_position(const ZelWchar* text) {
  Position p{'D', 'D', 0, 0};
  if (text == nullptr) return p;
  char xs = 0, ys = 0;
  int px = 0, py = 0;
  // "+10-20" yields '+', 10, '-', 20. Fewer than four parts or another sign gives the default with
  // a warning, while a null text gives it silently. Percentages are clamped, so "+150+5" becomes
  // 100 and 5.
  int n = zel_wsscanf(text, "%c%d%c%d", &xs, &px, &ys, &py);
  if (n != 4 || (xs != '+' && xs != '-') || (ys != '+' && ys != '-')) {
    _uif_print_diagnostic(UIF_DIAG_WARNING, "Invalid position string");
    return p;
  }
  p.xs = xs;
  p.ys = ys;
  p.px = std::clamp(px, 0, 100);
  p.py = std::clamp(py, 0, 100);
  return p;
}

}  // namespace

NtFrameGeometry NtMainFrameGeometry(int32_t sw, int32_t sh, const uifAttribute* a, int32_t n) {
  NtFrameGeometry g{CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, 0, NT_DEFAULT_MESSAGE_LINES};
  if (sw <= 0 || sh <= 0) return g;
  // The default aspect is the screen's own height as a percentage of its width. On 1920 by 1080
  // that is 56 after truncation, so the default 75 percent gives a frame 1440 wide and 806 high,
  // below the limits of 1728 and 972.
  int64_t size = 75, aspect = static_cast<int64_t>(sh) * 100 / sw;
  Position pos{'D', 'D', 0, 0};
  for (int32_t i = 0; i < n; ++i) {
    intptr_t v = a[i].value;
    switch (a[i].id) {
      case NT_ATTR_SCREEN_SIZE:
        // An out-of-range value leaves the earlier or default one in place; when an attribute is
        // repeated, the last valid one wins.
        if (v >= 1 && v <= 100) size = v;
        break;
      case NT_ATTR_ASPECT_RATIO:
        if (v > 0) aspect = v;
        break;
      case NT_ATTR_POSITION: pos = parse_position(reinterpret_cast<const ZelWchar*>(v)); break;
      case NT_ATTR_MESSAGES_OFF: g.messages_off = v != 0; break;
      case NT_ATTR_VISIBLE_ITEM_COUNT:
        // Limited before the conversion, so a huge value cannot wrap when it is narrowed to 32
        // bits.
        if (v > 0) g.lines = static_cast<int32_t>(std::min<intptr_t>(v, 1000));
        break;
      default: break;
    }
  }
  // Narrow screens get a larger share, which may pass 100 until the limit below cuts it. On 1024
  // by 768, 75 becomes 93 and the width 952, then limited to 921; the height is worked out from
  // the unlimited width as 714 and limited to 691.
  if (sw < 1280) size = size * 1280 / sw;
  double width = static_cast<double>(sw) * static_cast<double>(size) / 100.0;
  int64_t w = static_cast<int64_t>(width);
  int64_t h = static_cast<int64_t>(width * static_cast<double>(aspect) / 100.0);
  // The height follows the width before the width is limited.
  g.width = static_cast<int32_t>(std::min<int64_t>(w, static_cast<int64_t>(sw) * 9 / 10));
  g.height = static_cast<int32_t>(std::min<int64_t>(h, static_cast<int64_t>(sh) * 9 / 10));
  // Without two valid signs, x and y stay at CW_USEDEFAULT.
  bool signs = (pos.xs == '+' || pos.xs == '-') && (pos.ys == '+' || pos.ys == '-');
  if (signs) {
    int32_t dx = static_cast<int32_t>(static_cast<int64_t>(pos.px) * sw / 100);
    int32_t dy = static_cast<int32_t>(static_cast<int64_t>(pos.py) * sh / 100);
    // '+' measures from the left or top edge to the frame's near side, '-' from the right or
    // bottom edge to its far side. With '-' and 10 percent on a 1920 screen, a frame 1440 wide
    // starts at 1920 - 192 - 1440 = 288.
    g.x = pos.xs == '+' ? dx : sw - dx - g.width;
    g.y = pos.ys == '+' ? dy : sh - dy - g.height;
  }
  return g;
}

HWND NtGetMessageList() { return g_message_list; }

// The line height of a list box in the system font.
static int32_t list_line_height(HWND frame) {
  // The probe is a box that is never shown and is destroyed once measured. It is needed even with
  // messages off, because the status line takes its height from the same figure. A failure falls
  // back to 16.
  HWND probe = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0,
                               0, 100, 100, frame, nullptr, NtGetInstanceHandle(), nullptr);
  if (probe == nullptr) return 16;
  int32_t h = static_cast<int32_t>(SendMessage(probe, LB_GETITEMHEIGHT, 0, 0));
  DestroyWindow(probe);
  return h > 0 ? h : 16;
}

// Must match add_frame_handlers pair by pair, since a callback is removed by its reason and
// function.
static void remove_frame_handlers(NtWidget* frame) {
  NtRemoveCallbackQuiet(frame, 6, NtQuit_CB, 0);
  NtRemoveCallbackQuiet(frame, 3, NtQuit_CB, 0);
  NtRemoveCallbackQuiet(frame, 11, NtFrameSize_CB, 0);
  NtRemoveCallbackQuiet(frame, 47, NtFrameFocus_CB, 0);
  NtRemoveCallbackQuiet(frame, 12, NtFrameSysCommand_CB, 0);
}

// Also clears up after NtCreateMainWindow fails part way, so it copes with a frame record without
// a window and with children that were not made. The child windows die with the frame; their
// records are freed after that, and the shared handles are then cleared so that later calls find
// no frame.
void NtReleaseMainWindow() {
  NtWidget* frame = NtGetMainWidget();
  if (frame != nullptr) {
    remove_frame_handlers(frame);
    // The window's own WM_DESTROY must not quit: its handlers are gone.
    if (frame->window != nullptr && IsWindow(frame->window)) DestroyWindow(frame->window);
    NtFreeWidget(frame);
  }
  for (NtWidget* part : frame_parts()) NtFreeWidget(part);
  frame_parts().clear();
  if (HMENU menu = NtGetWindowMenu()) DestroyMenu(menu);
  NtSetWindowMenu(nullptr);
  NtSetMainWidget(nullptr);
  NtSetMdiClient(nullptr);
  NtSetStatusWindow(nullptr);
  g_message_list = nullptr;
}

static void add_frame_handlers(NtWidget* frame) {
  NtAddCallback(frame, 6, NtQuit_CB, 0);
  NtAddCallback(frame, 3, NtQuit_CB, 0);
  NtAddCallback(frame, 11, NtFrameSize_CB, 0);
  NtAddCallback(frame, 47, NtFrameFocus_CB, 0);
  NtAddCallback(frame, 12, NtFrameSysCommand_CB, 0);
}

// A record of kind 2 holding a child window of the frame; none on failure.
static NtWidget* frame_child(HWND frame, const char* cls, DWORD style) {
  // The record joins frame_parts only once its window exists. From then on NtReleaseMainWindow
  // frees it; before that, this function does.
  NtWidget* w = NtNewWidget(NT_KIND_MESSAGE_LIST, nullptr);
  if (w == nullptr) return nullptr;
  w->window = CreateWindowExA(0, cls, "", style, 0, 0, 100, 100, frame, id_menu(w->id),
                              NtGetInstanceHandle(), nullptr);
  if (w->window == nullptr) {
    NtFreeWidget(w);
    return nullptr;
  }
  frame_parts().push_back(w);
  return w;
}

void* NtCreateMainWindow(void*, const char*, uifComponent* component, uifAttribute* attributes,
                         int32_t count) {
  int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  NtFrameGeometry g = NtMainFrameGeometry(sw, sh, attributes, count);
  NtWidget* frame = NtNewWidget(NT_KIND_MAIN_FRAME, component);
  if (frame == nullptr) return nullptr;
  // Registered before the window is created, because NtReleaseMainWindow finds the frame through
  // it if a later step fails.
  NtSetMainWidget(frame);
  // The slots may still point at bars of an earlier frame.
  NtClearDockedToolBars();
  add_frame_handlers(frame);
  const char* title = NtApplicationTitle() != nullptr ? NtApplicationTitle() : "";
  frame->window = CreateWindowExA(0, "UifFrameClass", title, WS_OVERLAPPEDWINDOW, g.x, g.y,
                                  g.width, g.height, nullptr, nullptr, NtGetInstanceHandle(),
                                  nullptr);
  if (frame->window == nullptr) {
    NtReleaseMainWindow();
    return nullptr;
  }
  SetWindowLongPtr(frame->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(frame));
  g_message_list = nullptr;
  if (!g.messages_off) {
    NtWidget* list = frame_child(frame->window, "LISTBOX",
                                 WS_CHILD | WS_BORDER | WS_VSCROLL | LBS_NOTIFY);
    // A missing message list is not fatal: g_message_list stays null and the layout leaves it no
    // room. A missing MDI client or status line, by contrast, undoes the whole frame.
    if (list != nullptr) {
      g_message_list = list->window;
      ShowWindow(list->window, SW_SHOW);
      UpdateWindow(list->window);
    }
  }
  NtWidget* mdi = NtNewWidget(NT_KIND_WINDOW, nullptr);
  if (mdi == nullptr) {
    NtReleaseMainWindow();
    return nullptr;
  }
  HMENU window_menu = CreatePopupMenu();
  NtSetWindowMenu(window_menu);
  // The null menu handle keeps the MDI client from listing its children in a menu by itself; 100
  // is the identifier of the first child window.
  CLIENTCREATESTRUCT ccs{nullptr, 100};
  // MDIS_ALLCHILDSTYLES makes WM_MDICREATE honour the styles passed to it, which NtCreateClient
  // needs for Clients without a caption.
  mdi->window = CreateWindowExA(0, "MDICLIENT", "",
                                WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_BORDER | WS_VSCROLL |
                                    WS_HSCROLL | MDIS_ALLCHILDSTYLES,
                                0, 0, 0, 0, frame->window, id_menu(mdi->id), NtGetInstanceHandle(),
                                &ccs);
  if (mdi->window == nullptr) {
    // Not in frame_parts yet, so NtReleaseMainWindow would miss this record.
    NtFreeWidget(mdi);
    NtReleaseMainWindow();
    return nullptr;
  }
  frame_parts().push_back(mdi);
  NtSetMdiClient(mdi->window);
  int32_t h = list_line_height(frame->window);
  DWORD status_style = WS_CHILD | (g.messages_off ? WS_BORDER : 0);
  NtWidget* status = frame_child(frame->window, "STATIC", status_style);
  if (status == nullptr) {
    NtReleaseMainWindow();
    return nullptr;
  }
  NtSetStatusWindow(status->window);
  RECT c{};
  GetClientRect(frame->window, &c);
  int32_t width = GetSystemMetrics(SM_CXBORDER) + c.right - c.left + 1;
  // The status line sits at the bottom with the list directly above it. With a client area 600
  // high, lines of 16, 4 lines and a 1 pixel border, the list is 65 high and starts at 520, and
  // the status line starts at 585. Without a list the status line is 4 pixels taller and starts at
  // 581.
  int32_t lh = g_message_list != nullptr ? h * g.lines + GetSystemMetrics(SM_CYBORDER) : 0;
  int32_t status_h = g_message_list != nullptr ? h : h + 4;
  int32_t list_top = c.bottom - status_h - lh + 1;
  if (g_message_list != nullptr) MoveWindow(g_message_list, -1, list_top, width, lh, 1);
  MoveWindow(status->window, 0, list_top + lh, width, status_h, 1);
  ShowWindow(status->window, SW_SHOW);
  // The MDI client was created with no size. This message has the frame laid out now that its
  // children exist.
  SendMessage(frame->window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
  return frame;
}

// A label is appended to the message list and a help text replaces the status line. The return
// value is the full count, even when an attribute was refused with a diagnostic.
int NtModifyMainWindow(uifComponent*, void*, uifAttribute* attributes, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    intptr_t v = attributes[i].value;
    switch (attributes[i].id) {
      case NT_ATTR_LABEL: {
        // Without a message list the text is dropped.
        if (g_message_list == nullptr || v == 0) break;
        const char* shared = NtWsToStr(nullptr, reinterpret_cast<const ZelWchar*>(v));
        if (shared == nullptr) break;
        // The loop below cuts the text into lines by writing zeros over the newlines, so it works
        // on its own copy of the converted string.
        std::string copy(shared);
        char* text = copy.data();
        const char* start = text;
        for (char* p = text;; ++p) {
          if (*p == '\n' || *p == '\0') {
            bool end = *p == '\0';
            *p = '\0';
            // An empty piece is skipped only at the end: "a\nb\n" adds two lines, "a\n\nb" adds
            // three with a blank one between, and an empty text adds none.
            if (!end || *start != '\0')
              SendMessage(g_message_list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(start));
            if (end) break;
            start = p + 1;
          }
        }
        LRESULT lines = SendMessage(g_message_list, LB_GETCOUNT, 0, 0);
        // Selecting the last line scrolls it into view; the -1 then removes the highlight and
        // leaves the scroll position.
        SendMessage(g_message_list, LB_SETCURSEL, static_cast<WPARAM>(lines - 1), 0);
        SendMessage(g_message_list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        break;
      }
      case NT_ATTR_VISIBLE:
        _uif_print_diagnostic(UIF_DIAG_ERROR, "Main: cannot hide main window");
        break;
      case NT_ATTR_HELP_TEXT: {
        HWND status = NtGetStatusWindow();
        if (status == nullptr) break;
        if (v == 0) {
          NtSetWindowText(status, "");
          break;
        }
        char* narrow = NtWsToStr(nullptr, reinterpret_cast<const ZelWchar*>(v));
        char* crlf = narrow != nullptr ? NtLfToCrLf(narrow) : nullptr;
        NtSetWindowText(status, crlf != nullptr ? crlf : "");
        // The CR LF text belongs to this case and is released here, after the window has been
        // given its text; the converted string it was made from is not released.
        rlsmem(crlf);
        break;
      }
      default:
        _uif_print_diagnostic(UIF_DIAG_WARNING, "NtModifyMainWindow: Unprocessed attribute %%X%x",
                              attributes[i].id);
        break;
    }
  }
  return count;
}

// ---- frame handlers ----

int32_t NtQuit_CB(NtWidget*, intptr_t, NtEventData*) {
  // Puts a WM_QUIT with exit code 0 in the queue. NtReleaseMainWindow removes this handler before
  // destroying the window, so taking down a half-built frame does not end the program.
  PostQuitMessage(0);
  return 0;
}

int32_t NtFrameSysCommand_CB(NtWidget* owner, intptr_t, NtEventData* event) {
  // The system may use the low four bits of the command, so they are masked off. A close is passed
  // to the core as an activate event on the frame's component; the window is not destroyed here.
  if ((event->wparam & 0xFFF0) == SC_CLOSE && owner != nullptr && owner->component != nullptr)
    _uif_dispatch_event(owner->component, UIF_REASON_ACTIVATE, nullptr);
  return 0;
}

int32_t NtFrameFocus_CB(NtWidget*, intptr_t, NtEventData* event) {
  // A nonzero low word means that the frame is becoming active and gets back the focus it had;
  // zero means that it is losing activation, and the focus is noted. The saved window may have
  // been destroyed in between, hence the IsWindow test.
  if (LOWORD(event->wparam) != 0) {
    if (HWND saved = NtGetSavedFocus(); saved != nullptr && IsWindow(saved)) SetFocus(saved);
  } else {
    NtSetSavedFocus(GetFocus());
  }
  return 0;
}

// Keeps the status line and message list at the bottom with the heights they have, stretches them
// to the new width, and leaves what remains to the docked bars and the MDI client.
int32_t NtFrameSize_CB(NtWidget* owner, intptr_t, NtEventData* event) {
  if (owner == nullptr || owner->window == nullptr) return 1;
  HWND status = NtGetStatusWindow();
  RECT c{};
  GetClientRect(owner->window, &c);
  int32_t width = GetSystemMetrics(SM_CXBORDER) + c.right - c.left + 1;
  int32_t available = c.bottom - c.top + 1 - GetSystemMetrics(SM_CYBORDER);
  if (status != nullptr) {
    int32_t s = outer_height(status);
    int32_t status_top = c.bottom - s + 1;
    if (g_message_list != nullptr) {
      int32_t lh = outer_height(g_message_list) + 1;
      int32_t list_top = c.bottom - (s + lh) + 1;
      // The windows are moved while hidden and without repainting, so they are drawn once, at the
      // new place, when shown again.
      ShowWindow(g_message_list, SW_HIDE);
      MoveWindow(g_message_list, -1, list_top, width, lh, 0);
      ShowWindow(g_message_list, SW_SHOW);
      status_top = list_top + lh;
    }
    ShowWindow(status, SW_HIDE);
    MoveWindow(status, -1, status_top, width, s, 0);
    ShowWindow(status, SW_SHOW);
    // Measured again after the move, because a list box without LBS_NOINTEGRALHEIGHT may trim its
    // height to whole lines.
    if (g_message_list != nullptr) available -= outer_height(g_message_list) + 1;
    available -= outer_height(status) + 1;
  }
  if (HWND mdi = NtGetMdiClient()) {
    ShowWindow(mdi, SW_HIDE);
    // Moves the MDI client as well as the bars, which is why it is hidden around this call.
    NtLayoutDockedToolBars(c.right - c.left + 1, available);
    ShowWindow(mdi, SW_SHOW);
  }
  // Minimising and restoring form a pair: the first hides the popups and then saves the focus, the
  // second brings the popups back and then returns the focus, so it ends on the saved window.
  // Neither happens while the redraw flag is set.
  if (!NtGetRedrawFlag()) {
    if (event->wparam == SIZE_MINIMIZED) {
      NtHideNonBlockingPopups();
      NtSetSavedFocus(GetFocus());
    } else if (event->wparam == SIZE_RESTORED) {
      NtRestoreNonBlockingPopups();
      if (HWND saved = NtGetSavedFocus(); saved != nullptr && IsWindow(saved)) SetFocus(saved);
    }
  }
  return 1;
}

// ---- docked tool bars ----

static int side_index(int32_t side) {
  // Turns a dock side into a slot from 0 to 3, or -1 for a side outside the range, which the
  // callers treat as not docked.
  return side >= NT_DOCK_LEFT && side <= NT_DOCK_BOTTOM ? side - NT_DOCK_LEFT : -1;
}

NtWidget* NtGetDockedToolBar(int32_t side) {
  int i = side_index(side);
  return i >= 0 ? g_docked[i] : nullptr;
}

int NtSetDockedToolBar(NtWidget* bar) {
  if (bar == nullptr || bar->component == nullptr || bar->component->class_data == nullptr)
    return 0;
  int i = side_index(static_cast<uifToolBarData*>(bar->component->class_data)->dock_side);
  if (i < 0) return 0;
  // A bar already in the slot is replaced without being told or moved. The return value is 0 when
  // the bar has no tool bar data or its side is not a docking side.
  g_docked[i] = bar;
  return 1;
}

void NtClearDockedToolBars() {
  for (NtWidget*& bar : g_docked) bar = nullptr;
}

static bool takes_part(NtWidget* bar) {
  // A bar that fails any of these tests takes no room, and the others are laid out as if its slot
  // were empty.
  return bar != nullptr && bar->window != nullptr && bar->show_state == SW_SHOW && bar->busy;
}

static void place_bar(NtWidget* bar, int32_t x, int32_t y) {
  ShowWindow(bar->window, SW_HIDE);
  MoveWindow(bar->window, x, y, bar->width, bar->height, 0);
  ShowWindow(bar->window, SW_SHOW);
}

// Bars keep their own width and height; only their places are worked out, and the MDI client gets
// the rest. In an area of 800 by 500 with a left bar 40 wide and a later top bar 30 high, the left
// bar goes to 0,0, the top bar to 40,0 and the MDI client to 40,30 with 760 by 470. Had the left
// bar been made later, it would start at 0,30 and the top bar at 0,0.
void NtLayoutDockedToolBars(int32_t w, int32_t h) {
  NtWidget* left = takes_part(g_docked[0]) ? g_docked[0] : nullptr;
  NtWidget* right = takes_part(g_docked[1]) ? g_docked[1] : nullptr;
  NtWidget* top = takes_part(g_docked[2]) ? g_docked[2] : nullptr;
  NtWidget* bottom = takes_part(g_docked[3]) ? g_docked[3] : nullptr;
  int32_t ax = 0, ay = 0, aw = w, ah = h;
  // A side bar made after the top bar starts below it.
  auto below_top = [&](NtWidget* bar) {
    // Because both rules compare the same two creation times strictly, the left and top bars
    // cannot both give way to each other.
    return top != nullptr && bar->creation_time > top->creation_time ? top->height : 0;
  };
  // A top or bottom bar made after the left bar starts right of it.
  auto right_of_left = [&](NtWidget* bar) {
    return left != nullptr && bar->creation_time > left->creation_time ? left->width : 0;
  };
  if (left != nullptr) {
    place_bar(left, 0, below_top(left));
    ax += left->width;
    aw -= left->width;
  }
  if (right != nullptr) {
    place_bar(right, w - right->width, below_top(right));
    aw -= right->width;
  }
  if (top != nullptr) {
    place_bar(top, right_of_left(top), 0);
    ay += top->height;
    ah -= top->height;
  }
  if (bottom != nullptr) {
    place_bar(bottom, right_of_left(bottom), h - bottom->height);
    ah -= bottom->height;
  }
  // The bars may need more room than the frame has, so a negative width or height becomes 0.
  if (HWND mdi = NtGetMdiClient())
    MoveWindow(mdi, ax, ay, std::max(aw, 0), std::max(ah, 0), 0);
}

// ---- showing and hiding the application ----

static BOOL hide_app_window(HWND window, intptr_t) {
  HWND frame = NtGetMainWindow();
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  // Returning 1 keeps the enumeration going, also for windows that are passed over. The frame is
  // left to NtShowAppWindows, which hides it itself.
  if (pid != GetCurrentProcessId() || window == frame) return 1;
  HWND owner = GetWindow(window, GW_OWNER);
  bool ours = owner == nullptr || owner == frame;
  // Windows that were already hidden are not recorded, so showing the application again does not
  // bring them up.
  if (ours && IsWindowVisible(window)) {
    ShowWindow(window, SW_HIDE);
    g_hidden.push_back(window);
  }
  return 1;
}

int NtShowAppWindows(int set) {
  HWND frame = NtGetMainWindow();
  if (!set) {
    // Read before anything is hidden, since hiding the window that holds the focus takes the focus
    // away.
    g_app_focus = GetFocus();
    EnumWindows(hide_app_window, 0);
    if (frame != nullptr && IsWindowVisible(frame)) ShowWindow(frame, SW_HIDE);
    return 0;
  }
  if (frame != nullptr && !IsWindowVisible(frame)) {
    ShowWindow(frame, SW_SHOW);
    SetForegroundWindow(frame);
  }
  for (HWND window : g_hidden) {
    // A window may have been destroyed or shown by other means while the application was hidden.
    if (IsWindow(window) && !IsWindowVisible(window)) {
      ShowWindow(window, SW_SHOW);
      SetForegroundWindow(window);
    }
  }
  g_hidden.clear();
  // Comes last, because bringing windows to the foreground changes the focus.
  if (g_app_focus != nullptr && IsWindow(g_app_focus)) SetFocus(g_app_focus);
  return 1;
}

// ---- Clients ----

uifClientData* NtGetClientData(NtWidget* widget) {
  // The class is checked before the cast, because class_data is a different structure for other
  // classes of component.
  if (widget == nullptr || widget->component == nullptr ||
      widget->component->class_id != UIF_CLIENT)
    return nullptr;
  return static_cast<uifClientData*>(widget->component->class_data);
}

static NtClientOptions* options_of(NtWidget* w) {
  return reinterpret_cast<NtClientOptions*>(w->class_words[NT_CW_CLIENT_OPTIONS]);
}

// Window text = the title (or icon title) when the Client has one.
static void set_title(NtWidget* w, bool icon) {
  uifClientData* d = NtGetClientData(w);
  const ZelWchar* text = d == nullptr ? nullptr : icon ? d->icon_title : d->title;
  // Without a text the window keeps the one it has, so a Client with no icon title goes on showing
  // its title when minimised.
  if (text == nullptr || w->window == nullptr) return;
  if (const char* narrow = NtWsToStr(nullptr, text)) NtSetWindowText(w->window, narrow);
}

// The Window menu's cascade can be used while at least one Client is counted; without a menu bar
// or such a cascade nothing happens.
static void enable_window_cascade(bool on) {
  MenuBar_data* bar = _uif_current_menubar_data();
  if (bar == nullptr) return;
  uifComponent* cascade = bar->standard[UIF_STD_WINDOW].cascade;
  if (cascade == nullptr) return;
  if (on) _uif_entry_sensitive(cascade);
  else _uif_entry_insensitive(cascade);
}

static void count_client(NtWidget* w) {
  // The flag in the widget makes counting repeatable: NtCreateClient counts the Client,
  // NtManageClient finds it counted, NtUnmanageClient takes it off, and managing it again counts
  // it once more.
  if (w->class_words[NT_CW_CLIENT_COUNTED]) return;
  w->class_words[NT_CW_CLIENT_COUNTED] = 1;
  if (++g_client_count > 0) enable_window_cascade(true);
}

static void uncount_client(NtWidget* w) {
  if (!w->class_words[NT_CW_CLIENT_COUNTED]) return;
  w->class_words[NT_CW_CLIENT_COUNTED] = 0;
  // The count can drop below 0 when NtResetClients has zeroed it while a Client still carries its
  // flag; it is then put back to 0.
  if (--g_client_count <= 0) {
    g_client_count = 0;
    enable_window_cascade(false);
  }
}

static int run_geometry_hook(NtWidget* owner, intptr_t, NtEventData*) {
  if (owner->geometry_hook != nullptr) owner->geometry_hook(owner);
  return 1;
}

struct ClientHandler {
  int32_t reason;
  NtCallbackFn fn;
};
// The order matters: NtCreateClient adds entry 0 before the window is made and entries 1 to 5
// afterwards. remove_client_handlers goes through the whole table, so a new handler belongs here.
static const ClientHandler kClientHandlers[6] = {
    {5, run_geometry_hook},       {11, NtFormSize_CB},          {41, NtClientMove_CB},
    {12, NtClientSysCommand_CB},  {42, NtClientNcActivate_CB},  {15, NtClientSetFocus_CB},
};

static void remove_client_handlers(NtWidget* w) {
  for (const ClientHandler& h : kClientHandlers) NtRemoveCallbackQuiet(w, h.reason, h.fn, 0);
}

void* NtCreateClient(void*, const char* name, uifComponent* component, uifAttribute*, int32_t) {
  HWND mdi = NtGetMdiClient();
  if (mdi == nullptr) return nullptr;
  NtWidget* w = NtNewWidget(NT_KIND_WINDOW, component);
  if (w == nullptr) return nullptr;
  auto* options = static_cast<NtClientOptions*>(getmem(sizeof(NtClientOptions)));
  if (options == nullptr) {
    NtFreeWidget(w);
    return nullptr;
  }
  *options = {0, 0, 1};
  // The core holds window options while uif_create_client makes the Client.
  const uifAttribute* core = _uif_get_client_options();
  // The defaults set above stand unless the core's attribute has both an id and a value; the
  // options are copied, so the widget owns its block.
  if (core != nullptr && core->id != 0 && core->value != 0)
    std::memcpy(options, reinterpret_cast<const void*>(core->value), sizeof(NtClientOptions));
  w->class_words[NT_CW_CLIENT_OPTIONS] = reinterpret_cast<intptr_t>(options);
  w->mdi_child = 1;
  NtAddCallback(w, 5, run_geometry_hook, 0);

  uifClientData* d = NtGetClientData(w);
  // Falls back to the component's name when there is no title or it cannot be converted, and to an
  // empty text when there is no name either.
  std::string title = d != nullptr && d->title != nullptr && NtWsToStr(nullptr, d->title) != nullptr
                          ? NtWsToStr(nullptr, d->title)
                          : name != nullptr ? name : "";
  MDICREATESTRUCT mcs{};
  mcs.szClass = "UifApplicationClass";
  // Points into the local title string, which lives until after WM_MDICREATE has been sent.
  mcs.szTitle = options->decorated ? title.c_str() : nullptr;
  mcs.hOwner = NtGetInstanceHandle();
  mcs.x = CW_USEDEFAULT;
  mcs.y = CW_USEDEFAULT;
  mcs.cx = 10;
  mcs.cy = 10;
  // A decorated Client gets a caption, a system menu and sizing borders. An undecorated one has
  // none of these and is created maximised.
  mcs.style = options->decorated
                  ? WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                        WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX
                  : WS_CLIPSIBLINGS | WS_MAXIMIZE | (NtIsVersion4OrLater() ? WS_MAXIMIZEBOX : 0);
  // Redrawing of the MDI client is off while the child is made and hidden again, so it does not
  // flash up. The failure path has to turn it back on too.
  SendMessage(mdi, WM_SETREDRAW, 0, 0);
  w->window = reinterpret_cast<HWND>(SendMessage(mdi, WM_MDICREATE, 0,
                                                 reinterpret_cast<LPARAM>(&mcs)));
  if (w->window == nullptr) {
    SendMessage(mdi, WM_SETREDRAW, 1, 0);
    NtRemoveCallbackQuiet(w, 5, run_geometry_hook, 0);
    rlsmem(options);
    w->class_words[NT_CW_CLIENT_OPTIONS] = 0;
    NtFreeWidget(w);
    return nullptr;
  }
  ShowWindow(w->window, SW_HIDE);
  // The Client stays out of sight until NtManageClient lifts this, after its contents are ready
  // and its place is known.
  NtSetShowSuppressed(w, 1);
  SendMessage(mdi, WM_SETREDRAW, 1, 0);
  InvalidateRect(mdi, nullptr, 1);
  UpdateWindow(mdi);
  // The record is attached before the remaining handlers are added; NtGetActiveClient uses it to
  // get from the active window to the component.
  SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
  for (int i = 1; i < 6; ++i) NtAddCallback(w, kClientHandlers[i].reason, kClientHandlers[i].fn, 0);
  _uif_activate_client(nullptr, component);
  w->layout_hook = NtResizeForm;
  // A widget without a window that stands for the name "cancel", which NtClientSysCommand_CB
  // dispatches when the Client is closed. If the core does not bind it, it is freed at once.
  if (NtWidget* cancel = NtNewWidget(NT_KIND_WINDOW, nullptr)) {
    if (!_uif_bind_cancel_widget(component, "cancel", cancel)) NtFreeWidget(cancel);
  }
  count_client(w);
  w->class_words[NT_CW_CLIENT_PLACED] = 0;
  return w;
}

// Order counts here: title, default button and tab order are set while the window is still
// suppressed, then it is placed, shown, activated and given the focus.
int NtManageClient(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr || w->window == nullptr) return 0;
  set_title(w, false);
  NtSetDefaultButton(w);
  NtBuildTabOrder(w);
  count_client(w);
  bool first = w->class_words[NT_CW_CLIENT_PLACED] == 0;
  if (first) {
    // New Clients are staggered by about a caption's height: with a caption of 23, a border of 1
    // and a frame of 4 the step is 25, giving 0, 25, 50 and so on.
    int32_t step = GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER) +
                   GetSystemMetrics(SM_CYFRAME) - 1;
    int32_t x = g_next_x < 0 ? 0 : g_next_x + step;
    int32_t y = g_next_y < 0 ? 0 : g_next_y + step;
    RECT outer{}, area{};
    GetWindowRect(w->window, &outer);
    GetClientRect(NtGetMdiClient(), &area);
    // A Client that would stick out of the MDI area goes to the corner, and the stagger starts
    // again from there.
    if (outer.right - outer.left + x > area.right - area.left ||
        outer.bottom - outer.top + y > area.bottom - area.top)
      x = y = 0;
    SetWindowPos(w->window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW);
    g_next_x = x;
    g_next_y = y;
    // Placing happens once, so a Client that is unmanaged and managed again stays where the user
    // left it.
    w->class_words[NT_CW_CLIENT_PLACED] = 1;
  }
  NtClientOptions* o = options_of(w);
  // The maximise setting counts only when bit 0 of flags says so.
  bool maximise = o != nullptr && (o->flags & 1) != 0 && o->maximise != 0;
  HWND mdi = NtGetMdiClient();
  if (maximise) SendMessage(mdi, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(w->window), 0);
  // Has to come before ShowWindow, so that the stored show state takes effect.
  NtSetShowSuppressed(w, 0);
  ShowWindow(w->window, w->show_state);
  NtInvalidateWindowTree(w->window);
  SendMessage(mdi, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->window), 0);
  // Sent explicitly so that the caption is drawn active and NtClientNcActivate_CB tells the core,
  // even if the Client was the active child already.
  SendMessage(w->window, WM_NCACTIVATE, 1, 0);
  SetFocus(w->window);
  NtRehideChildren(w);
  // On the first showing under version 4 or later the size is applied once more: by maximising
  // again, or by a WM_SIZE with the present client area so that the form is laid out to it.
  if (first && NtIsVersion4OrLater()) {
    if (maximise) SendMessage(mdi, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(w->window), 0);
    else {
      RECT c{};
      GetClientRect(w->window, &c);
      SendMessage(w->window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(c.right, c.bottom));
    }
  }
  return 1;
}

int NtUnmanageClient(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 1;
  HWND mdi = NtGetMdiClient();
  // If this is the active child, the next one is activated before it is hidden, so the activation
  // does not stay with a hidden window.
  if (mdi != nullptr && w->window != nullptr &&
      reinterpret_cast<HWND>(SendMessage(mdi, WM_MDIGETACTIVE, 0, 0)) == w->window)
    SendMessage(mdi, WM_MDINEXT, reinterpret_cast<WPARAM>(w->window), 0);
  NtClearTabOrder(w);
  uncount_client(w);
  NtUnmanageWidget(w);
  return 1;
}

static void restore_client(NtWidget* w) {
  // The minimised window may be showing its icon title, so the normal title is put back first.
  set_title(w, false);
  if (IsIconic(w->window))
    SendMessage(NtGetMdiClient(), WM_MDIRESTORE, reinterpret_cast<WPARAM>(w->window), 0);
  ShowWindow(w->window, SW_SHOW);
}

// Handles the Client's own attributes and passes each other one singly to Nt_standard_modify,
// whose result is not used; with a widget the answer is 1.
int NtModifyClient(uifComponent* component, void* handle, uifAttribute* attributes,
                   int32_t count) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 0;
  for (int32_t i = 0; i < count; ++i) {
    switch (attributes[i].id) {
      // The attribute's value is not read: set_title takes the text from the Client's data, so the
      // core must have stored the new title before this call.
      case NT_ATTR_TITLE: set_title(w, false); break;
      case NT_ATTR_VISIBLE:
        _uif_print_diagnostic(UIF_DIAG_WARNING, "client: cannot make invisible");
        break;
      // Nothing to do now, because the icon title is read from the data at the next minimise.
      case NT_ATTR_ICON_TITLE: break;
      case NT_ATTR_ACTIVATE_CLIENT:
      case NT_ATTR_RAISE:
        SendMessage(NtGetMdiClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->window), 0);
        InvalidateRect(w->window, nullptr, 1);
        UpdateWindow(w->window);
        break;
      case NT_ATTR_RESTORE_CLIENT: restore_client(w); break;
      case NT_ATTR_WINDOW_EVENT_OPTIONS:
        // The new options overwrite the widget's own block, so the caller keeps its structure.
        // They are next consulted when the Client is managed.
        if (attributes[i].value != 0 && options_of(w) != nullptr)
          std::memcpy(options_of(w), reinterpret_cast<const void*>(attributes[i].value),
                      sizeof(NtClientOptions));
        break;
      default: Nt_standard_modify(component, w, &attributes[i], 1); break;
    }
  }
  return 1;
}

int NtDestroyClient(void* handle, uifComponent*) {
  auto* w = static_cast<NtWidget*>(handle);
  if (w == nullptr) return 1;
  // The handlers go first, so that destroying the window cannot call them after the options are
  // freed.
  remove_client_handlers(w);
  uncount_client(w);
  rlsmem(reinterpret_cast<void*>(w->class_words[NT_CW_CLIENT_OPTIONS]));
  w->class_words[NT_CW_CLIENT_OPTIONS] = 0;
  return Nt_standard_destroy(w);
}

int32_t NtClientMove_CB(NtWidget* w, intptr_t, NtEventData* event) {
  // The coordinates are signed: a Client moved past the left or top edge.
  int32_t cx = static_cast<int16_t>(LOWORD(event->lparam));
  int32_t cy = static_cast<int16_t>(HIWORD(event->lparam));
  // The outer position moves by the same amount as the client area, which keeps the width of the
  // frame between them. With x at 104 and client_x at 108, a move to 208 makes x 204.
  w->x += cx - w->client_x;
  w->y += cy - w->client_y;
  w->client_x = cx;
  w->client_y = cy;
  return 0;
}

int32_t NtClientSysCommand_CB(NtWidget* w, intptr_t, NtEventData* event) {
  WPARAM command = event->wparam & 0xFFF0;
  // The title follows the state the window is about to take: the icon title when minimised, the
  // normal one when maximised or restored.
  if (command == SC_MINIMIZE) set_title(w, true);
  else if (command == SC_MAXIMIZE || command == SC_RESTORE) set_title(w, false);
  else if (command == SC_CLOSE && w->component != nullptr) {
    // Closing is left to the application: "cancel" is activated on the enclosing device, or on the
    // component itself when it has none, and the window is not destroyed here.
    uifComponent* device = w->component->device != nullptr ? w->component->device : w->component;
    _uif_dispatch_by_name(device->name, "cancel", UIF_REASON_ACTIVATE, nullptr);
  }
  return 1;
}

int32_t NtClientNcActivate_CB(NtWidget* w, intptr_t, NtEventData* event) {
  // Losing activation is ignored. In trail mode the core is just told which Client has the focus,
  // and the activation callback is not run.
  if (event->wparam == 0 || w->component == nullptr) return 0;
  if (_uif_get_trail_mode()) _uif_set_focus_client(w->component);
  else _uif_client_activate_cb(w->component, 0, nullptr);
  return 0;
}

int32_t NtClientSetFocus_CB(NtWidget* w, intptr_t, NtEventData*) {
  NtFocusCurrent(w);
  return 0;
}

int NtCascadeClients() {
  return static_cast<int>(SendMessage(NtGetMdiClient(), WM_MDICASCADE, 0, 0));
}
int NtTileClients() { return static_cast<int>(SendMessage(NtGetMdiClient(), WM_MDITILE, 0, 0)); }
int NtArrangeClientIcons() {
  return static_cast<int>(SendMessage(NtGetMdiClient(), WM_MDIICONARRANGE, 0, 0));
}

uifComponent* NtGetActiveClient() {
  HWND mdi = NtGetMdiClient();
  if (mdi == nullptr) return nullptr;
  HWND active = reinterpret_cast<HWND>(SendMessage(mdi, WM_MDIGETACTIVE, 0, 0));
  // The active child is ignored when no Client is counted, and a child whose record is not
  // attached yet gives null.
  if (active == nullptr || g_client_count <= 0) return nullptr;
  NtWidget* w = record_of(active);
  return w != nullptr ? w->component : nullptr;
}

int32_t NtGetClientCount() { return g_client_count; }

int NtIsVersion4OrLater() {
  static double version = [] {
    OSVERSIONINFOA info{};
    // 148 is the size of OSVERSIONINFOA, which GetVersionExA requires before it fills the
    // structure. A failed call counts as version 0, and the result is kept for later calls.
    info.dwOSVersionInfoSize = 148;
    if (!GetVersionExA(&info)) return 0.0;
    return static_cast<double>(info.dwMajorVersion) +
           static_cast<double>(info.dwMinorVersion) / 100.0;
  }();
  return version >= 4.0 ? 1 : 0;
}

// Resets this module's variables only: windows are not destroyed and the Clients' own counted
// flags stay set, a case that uncount_client allows for.
void NtResetClients() {
  g_client_count = 0;
  g_next_x = g_next_y = -1;
  g_hidden.clear();
  g_app_focus = nullptr;
  g_message_list = nullptr;
  NtClearDockedToolBars();
}
