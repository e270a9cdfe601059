// MDI: child ids and creation, activation, maximising, destruction with
// renumbering, the frame's and the children's default procedures, and the
// arrangement rules.
#include <vector>

#include "compose.h"
#include "platform/winctl.h"
#include "ui_support.h"

namespace {

// Handed to the client as the id of its first child, and later children count up from it.
constexpr UINT kFirst = 500;

// Logs a message before anything can answer it, so the log also holds those a test's reaction
// claims. A reaction that returns true replaces the default procedure with its own answer;
// otherwise DefMDIChildProcA does the MDI work, such as passing activation and closing on to the
// client.
LRESULT child_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  ui_log().push_back({hwnd, message, wparam, lparam});
  LRESULT answer = 0;
  if (ui_reaction() && ui_reaction()(hwnd, message, wparam, lparam, &answer)) return answer;
  return DefMDIChildProcA(hwnd, message, wparam, lparam);
}

// Builds a frame, an MDI client in it and a class for the documents, but no child, so each test
// decides how many there are. The tests drive the client with messages and read results from ids,
// from place() and from the log.
class MdiTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    WNDCLASSA wc = {};
    wc.lpfnWndProc = child_proc;
    wc.lpszClassName = "MdiDoc";
    // Registering a class name twice fails with 0, so each test has to start without "MdiDoc"
    // registered.
    ASSERT_NE(RegisterClassA(&wc), 0);
    frame_ = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {0, 0, 800, 600});
    // There is no window menu to list the children in, just the first child id.
    CLIENTCREATESTRUCT ccs = {nullptr, kFirst};
    client_ = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL,
                              0, 0, 600, 400, frame_, nullptr, nullptr, &ccs);
    ASSERT_NE(client_, nullptr);
  }

  // The structure can live on the stack because SendMessageA returns after the child is made. With
  // the defaults the client picks place, size and style; param comes back to the child in
  // WM_CREATE.
  HWND create(LPARAM param = 0, int x = CW_USEDEFAULT, int y = CW_USEDEFAULT, DWORD style = 0) {
    MDICREATESTRUCTA mc = {"MdiDoc", "doc", nullptr, x, y, CW_USEDEFAULT, CW_USEDEFAULT, style, param};
    return reinterpret_cast<HWND>(SendMessageA(client_, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mc)));
  }

  HWND active(BOOL* maximized = nullptr) {
    return reinterpret_cast<HWND>(SendMessageA(client_, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
  }

  // The child's window rectangle, frame included, moved from screen to client coordinates by its
  // two corners. The result can be compared with the client area directly.
  RECT place(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, client_, p, 2);
    return {p[0].x, p[0].y, p[1].x, p[1].y};
  }

  HWND frame_ = nullptr;
  HWND client_ = nullptr;
};

TEST_F(MdiTest, ClientAreaOfAnEmptyClientIsItsWindowLessTheBorder) {
  char name[32];
  GetClassNameA(client_, name, sizeof name);
  // Created as "MDICLIENT" but answered as "MDIClient": the class is found regardless of case, and
  // the name comes back as registered.
  EXPECT_STREQ(name, "MDIClient");
  RECT r;
  GetClientRect(client_, &r);
  EXPECT_EQ(r.right, 600);  // no bars while nothing needs them
  EXPECT_EQ(r.bottom, 400);
}

TEST_F(MdiTest, CreateGivesIdsFromTheFirstAndPassesTheCreateStruct) {
  LPARAM seen = 0;
  ui_reaction() = [&](HWND, UINT message, WPARAM, LPARAM lparam, LRESULT*) {
    // WM_CREATE carries a CREATESTRUCT whose lpCreateParams points to the MDICREATESTRUCT, and the
    // caller's value is inside that. Once 1234 has been seen the second child is skipped.
    // Returning false lets the creation go on.
    if (message == WM_CREATE && seen == 0) {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lparam);
      seen = static_cast<const MDICREATESTRUCTA*>(cs->lpCreateParams)->lParam;
    }
    return false;
  };
  HWND a = create(1234);
  HWND b = create();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(seen, 1234);
  EXPECT_EQ(GetWindowLongA(a, GWL_ID), static_cast<LONG>(kFirst));
  EXPECT_EQ(GetWindowLongA(b, GWL_ID), static_cast<LONG>(kFirst + 1));
  EXPECT_TRUE(GetWindowLongA(a, GWL_EXSTYLE) & WS_EX_MDICHILD);
  // create() passed the style 0, so the caption was added by the client.
  EXPECT_TRUE(GetWindowLongA(a, GWL_STYLE) & WS_CAPTION);
  // The default places cascade by one step.
  const int s = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(place(b).left - place(a).left, s);
  EXPECT_EQ(place(b).top - place(a).top, s);
}

TEST_F(MdiTest, AllChildStylesKeepsTheStyleAsGiven) {
  // The flag is added to the live client and must be heeded for children created from then on. The
  // child asks for a border and must not be given the sizing frame.
  SetWindowLongA(client_, GWL_STYLE, GetWindowLongA(client_, GWL_STYLE) | static_cast<LONG>(MDIS_ALLCHILDSTYLES));
  HWND a = create(0, 0, 0, WS_VISIBLE | WS_BORDER);
  EXPECT_FALSE(GetWindowLongA(a, GWL_STYLE) & WS_THICKFRAME);
}

TEST_F(MdiTest, ActivationSendsItsMessagesInOrder) {
  HWND a = create();
  HWND b = create();
  // Creation activates the children and logs that too, so the log is cleared to leave the one
  // switch from b to a.
  ui_log().clear();
  SendMessageA(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);
  std::vector<std::pair<HWND, UINT>> seen;
  for (const Logged& l : ui_log()) {
    if (l.message == WM_NCACTIVATE || l.message == WM_MDIACTIVATE || l.message == WM_SETFOCUS) {
      seen.push_back({l.hwnd, l.message});
    }
  }
  // The old child is told first and the new one after it. The frame is redrawn before
  // WM_MDIACTIVATE for the child that loses, but after it for the one that gains, and the focus
  // comes last.
  const std::vector<std::pair<HWND, UINT>> want = {
      {b, WM_NCACTIVATE}, {b, WM_MDIACTIVATE}, {a, WM_MDIACTIVATE}, {a, WM_NCACTIVATE}, {a, WM_SETFOCUS}};
  EXPECT_EQ(seen, want);
  EXPECT_EQ(active(), a);
  EXPECT_EQ(GetFocus(), a);
  // With no child named, the step starts from the active one. With two children the next after a
  // is b.
  SendMessageA(client_, WM_MDINEXT, 0, 0);
  EXPECT_EQ(active(), b);
}

TEST_F(MdiTest, MaximizeAndRestoreWithTheirSizeCodes) {
  HWND a = create();
  ui_log().clear();
  SendMessageA(client_, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(a), 0);
  BOOL maximized = 0;
  EXPECT_EQ(active(&maximized), a);
  EXPECT_TRUE(maximized);
  RECT r;
  GetClientRect(a, &r);
  RECT area;
  GetClientRect(client_, &area);
  // A maximised child's client area, not its window, matches the client, so its frame lies outside
  // the visible part.
  EXPECT_EQ(r.right, area.right);
  EXPECT_EQ(r.bottom, area.bottom);
  SendMessageA(client_, WM_MDIRESTORE, reinterpret_cast<WPARAM>(a), 0);
  std::vector<WPARAM> sizes;
  for (const Logged& l : ui_log()) {
    if (l.hwnd == a && l.message == WM_SIZE) sizes.push_back(l.wparam);
  }
  // Exactly two sizes, in this order, so maximising must not send a further WM_SIZE to the child.
  EXPECT_EQ(sizes, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_RESTORED}));
  EXPECT_EQ(GetMenu(frame_), nullptr);  // nothing of the child's goes into the frame's bar
}

TEST_F(MdiTest, CloseBecomesDestroyAndTheLastChildTakesTheFreedId) {
  HWND a = create();
  HWND b = create();
  HWND c = create();
  // Activation moves a in front of c and b. Without it c would already be active, and closing a
  // would not show who comes next.
  SendMessageA(client_, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(a), 0);  // z-order: a, c, b
  SendMessageA(a, WM_SYSCOMMAND, SC_CLOSE, 0);  // SC_CLOSE -> WM_CLOSE -> WM_MDIDESTROY
  EXPECT_FALSE(IsWindow(a));
  // The ids were a 500, b 501 and c 502. Closing a leaves a gap at 500, which c fills as the
  // highest, while b keeps 501. The ids stay without gaps, so the next child gets 502.
  EXPECT_EQ(GetWindowLongA(c, GWL_ID), static_cast<LONG>(kFirst));
  EXPECT_EQ(GetWindowLongA(b, GWL_ID), static_cast<LONG>(kFirst + 1));
  EXPECT_EQ(active(), c);  // the next in the z-order
  HWND d = create();
  EXPECT_EQ(GetWindowLongA(d, GWL_ID), static_cast<LONG>(kFirst + 2));
}

TEST_F(MdiTest, FrameCommandWithAChildIdActivatesThatChild) {
  HWND a = create();
  create();
  // The id 500 belongs to a while b is active. The frame's default procedure takes the command as
  // a choice of that child and answers 0.
  LRESULT r = DefFrameProcA(frame_, client_, WM_COMMAND, MAKEWPARAM(kFirst, 0), 0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(active(), a);
}

TEST_F(MdiTest, SetMenuAnswersTheOldMenu) {
  HMENU one = CreateMenu();
  HMENU two = CreateMenu();
  AppendMenuA(one, MF_STRING, 1, "One");
  AppendMenuA(two, MF_STRING, 2, "Two");
  // The first menu is put on the frame directly, so that the message has an old menu to answer
  // with.
  SetMenu(frame_, one);
  EXPECT_EQ(reinterpret_cast<HMENU>(SendMessageA(client_, WM_MDISETMENU, reinterpret_cast<WPARAM>(two), 0)), one);
  EXPECT_EQ(GetMenu(frame_), two);
}

TEST_F(MdiTest, CascadeAndTileByTheirRules) {
  HWND a = create();
  HWND b = create();
  HWND c = create();
  RECT area;
  GetClientRect(client_, &area);
  SendMessageA(client_, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  // The last child takes what the division leaves over: in a height of 400 each is 133, the tops
  // are 0, 133 and 266, and the third reaches 400 with 134 rows.
  const int each = area.bottom / 3;
  EXPECT_EQ(place(a).top, 0);
  EXPECT_EQ(place(b).top, each);
  EXPECT_EQ(place(c).top, 2 * each);
  EXPECT_EQ(place(c).bottom, area.bottom);
  EXPECT_EQ(place(a).right - place(a).left, area.right);
  SendMessageA(client_, WM_MDITILE, MDITILE_VERTICAL, 0);
  EXPECT_EQ(place(b).left, area.right / 3);
  EXPECT_EQ(place(b).bottom - place(b).top, area.bottom);
  SendMessageA(client_, WM_MDICASCADE, 0, 0);
  const int s = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(place(c).left - place(a).left, 2 * s);
  // The cascaded children are sized so that the last one, two steps in, ends exactly at the
  // client's right and bottom edges.
  EXPECT_EQ(place(c).right, area.right);
  EXPECT_EQ(place(c).bottom, area.bottom);
}

// Reads the composed screen and not a window's own client surface, because frames, captions and
// icon titles lie outside a child's client area. Values are raw surface pixels, so colours to
// compare with come from sys_value().
uint32_t screen_at(POINT p) { return ui_surface_get(ui_compose_screen(nullptr), p.x, p.y); }
uint32_t sys_value(int index) { return ui_pixel_from_colorref(GetSysColor(index)); }

TEST_F(MdiTest, ChildrenShowTheirFramesAndMinimisedOnesAnIconWithTheTitle) {
  HWND doc = create();
  ASSERT_NE(doc, nullptr);
  SetWindowTextA(doc, "Report");
  pump();
  // A shown child: its caption inside the client, in the caption colour
  // while its frame is active.
  RECT r;
  GetWindowRect(doc, &r);
  const int border = GetSystemMetrics(SM_CXFRAME);
  // The point is counted from the window's corner: past the frame, then 40 pixels along and 3 down
  // into the caption.
  EXPECT_EQ(screen_at({r.left + border + 40, r.top + border + 3}), sys_value(COLOR_ACTIVECAPTION));
  ShowWindow(doc, SW_MINIMIZE);
  // Minimising alone need not leave the icon at its arranged place, so the client is told to
  // arrange before positions are read.
  SendMessageA(client_, WM_MDIICONARRANGE, 0, 0);
  pump();
  ASSERT_TRUE(IsIconic(doc));
  GetWindowRect(doc, &r);
  const int side = GetSystemMetrics(SM_CXICON);
  const int cell = GetSystemMetrics(SM_CXICONSPACING);
  // The icon's pixels differ from the workspace; its title band follows it.
  int drawn = 0;
  // The icon is centred in its cell: with a side of 32 and a cell of 75 it starts 21 pixels in.
  const POINT icon = {r.left + (cell - side) / 2, r.top + 2};
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      if (screen_at({icon.x + x, icon.y + y}) != sys_value(COLOR_APPWORKSPACE)) drawn++;
    }
  }
  // Parts of an icon may let the workspace show through, so a quarter of its square is enough: 256
  // pixels for a side of 32.
  EXPECT_GT(drawn, side * side / 4);
  EXPECT_EQ(screen_at({r.left + cell / 2, icon.y + side + 3}), sys_value(COLOR_ACTIVECAPTION));
  // Nothing of its old frame: beside the cell the workspace shows.
  EXPECT_EQ(screen_at({r.left + cell + 20, r.top + 5}), sys_value(COLOR_APPWORKSPACE));
  ShowWindow(doc, SW_RESTORE);
  pump();
  // The rectangle is read again, since the one from the minimised state no longer applies.
  GetWindowRect(doc, &r);
  EXPECT_FALSE(IsIconic(doc));
  EXPECT_EQ(screen_at({r.left + border + 40, r.top + border + 3}), sys_value(COLOR_ACTIVECAPTION));
}

}  // namespace
