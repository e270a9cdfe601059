// The screen image and PNG pictures: the desktop colour, windows back to
// front and cut to their parents, captions following activation, the box
// of what changed, PNG bytes that depend only on the pixels and read back
// as them, failed writes and renames that leave no file, and the names and
// saving of snapshots.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "compose.h"
#include "platform/files.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "ui_support.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// COLORREF keeps red in its low byte while the image holds 0x00RRGGBB, so a colour must pass
// through here before it is compared: kRed is 0x000000FF as a COLORREF and 0x00FF0000 as a pixel.
uint32_t pixel(COLORREF c) { return ui_pixel_from_colorref(c); }

// Asks for the screen image anew at every call, so a check sees the window changes made just
// before it. The null says that the box of changes is not wanted.
uint32_t screen_at(int x, int y) { return ui_surface_get(ui_compose_screen(nullptr), x, y); }

// Fills a window's whole client area through a DC of its own.
void paint(HWND w, COLORREF colour, RECT area = {0, 0, 10000, 10000}) {
  // Draws at once, with no message loop, so a test can read the screen right after it. The default
  // area is far larger than the windows here and relies on the DC to cut it to the client area.
  HDC dc = GetDC(w);
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &area, brush);
  DeleteObject(brush);
  ReleaseDC(w, dc);
}

// Maps client (0, 0) to the screen, which lets the tests find client pixels without knowing how
// thick the frame or how high the caption is.
POINT client_origin(HWND w) {
  POINT p = {0, 0};
  ClientToScreen(w, &p);
  return p;
}

// Binary mode keeps the PNG bytes as they are on disk. A file that cannot be opened reads as an
// empty string, and two of those compare equal, so the saves are asserted before their files are
// compared.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pixels of a PNG file through libpng's own reader, as 0x00RRGGBB.
std::vector<uint32_t> read_png(const std::string& path, int* width, int* height) {
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint32_t> out;
  // On failure the result is empty and width and height stay untouched, which is why the caller
  // starts them at 0.
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // The format must be chosen before PNG_IMAGE_SIZE, which computes the buffer from it: three
  // bytes a pixel, so 200 by 150 needs 90000 bytes.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.push_back((uint32_t{rgb[i]} << 16) | (uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
  }
  return out;
}

// Counts regular files whatever their names, so a temporary file left beside the picture is
// noticed too.
size_t files_in(const std::string& dir) {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.is_regular_file();
  return n;
}

class ComposeTest : public UiTest {};

TEST_F(ComposeTest, DesktopThenWindowsBackToFront) {
  EXPECT_EQ(screen_at(0, 0), pixel(GetSysColor(COLOR_BACKGROUND)));
  HWND lower = top(WS_POPUP | WS_VISIBLE, {10, 10, 110, 110});
  HWND upper = top(WS_POPUP | WS_VISIBLE, {60, 60, 160, 160});
  paint(lower, kRed);
  paint(upper, kBlue);
  EXPECT_EQ(screen_at(20, 20), pixel(kRed));
  // The point (80, 80) lies in both windows, 10 to 110 and 60 to 160, so its colour tells which
  // one is in front.
  EXPECT_EQ(screen_at(80, 80), pixel(kBlue));
  EXPECT_EQ(screen_at(150, 150), pixel(kBlue));
  EXPECT_EQ(screen_at(5, 5), pixel(GetSysColor(COLOR_BACKGROUND)));
  // Nothing is painted again after this: the part of the lower window that was covered has to come
  // back red from pixels the window kept.
  BringWindowToTop(lower);
  EXPECT_EQ(screen_at(80, 80), pixel(kRed));
  ShowWindow(lower, SW_HIDE);
  EXPECT_EQ(screen_at(80, 80), pixel(kBlue));
  EXPECT_EQ(screen_at(20, 20), pixel(GetSysColor(COLOR_BACKGROUND)));
}

TEST_F(ComposeTest, DefaultPaintFillsTheClassBackground) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = DefWindowProcA;
  // A class background may be a system colour index plus one instead of a brush handle; the one
  // keeps index 0 apart from a null brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "ZelFaceClass";
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = top(WS_POPUP | WS_VISIBLE, {10, 10, 60, 60}, "", nullptr, "ZelFaceClass");
  pump();
  EXPECT_EQ(screen_at(30, 30), pixel(GetSysColor(COLOR_BTNFACE)));
  // Nothing left to paint once DefWindowProc has painted.
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, w, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

TEST_F(ComposeTest, ChildrenAreCutToTheirParentsClientArea) {
  HWND parent = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 300, 300});
  HWND kid = child(parent, {50, 50, 400, 400});  // reaches past the parent
  paint(parent, kRed);
  paint(kid, kBlue);
  const POINT o = client_origin(parent);
  RECT client{};
  GetClientRect(parent, &client);
  EXPECT_EQ(screen_at(o.x + 10, o.y + 10), pixel(kRed));
  EXPECT_EQ(screen_at(o.x + 60, o.y + 60), pixel(kBlue));
  // The right and bottom of a client rectangle are exclusive, so the last pixel inside is one less
  // in both directions.
  EXPECT_EQ(screen_at(o.x + client.right - 1, o.y + client.bottom - 1), pixel(kBlue));
  // Beyond the parent's client area: its frame, then the desktop.
  EXPECT_NE(screen_at(o.x + client.right, o.y + client.bottom), pixel(kBlue));
  // Uncut, the child would start at 150 or later and run past 500 on the screen, so (320, 320)
  // would be blue. The parent's window ends at 300.
  EXPECT_EQ(screen_at(320, 320), pixel(GetSysColor(COLOR_BACKGROUND)));
}

TEST_F(ComposeTest, CaptionsFollowActivation) {
  HWND first = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {10, 10, 300, 200}, "First");
  HWND second = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {400, 10, 700, 200}, "Second");
  const int frame = GetSystemMetrics(SM_CXFRAME);
  auto caption_colour = [&](HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    // The caption's top row, right of the title, left of the boxes.
    return screen_at((r.left + r.right) / 2, r.top + frame);
  };
  // No messages are pumped between the activation and the checks, so the captions must be right in
  // the very next image.
  SetActiveWindow(second);
  EXPECT_EQ(caption_colour(second), pixel(GetSysColor(COLOR_ACTIVECAPTION)));
  EXPECT_EQ(caption_colour(first), pixel(GetSysColor(COLOR_INACTIVECAPTION)));
  SetActiveWindow(first);
  EXPECT_EQ(caption_colour(first), pixel(GetSysColor(COLOR_ACTIVECAPTION)));
  EXPECT_EQ(caption_colour(second), pixel(GetSysColor(COLOR_INACTIVECAPTION)));
  // The title's ink is in the caption text colour.
  RECT r{};
  GetWindowRect(first, &r);
  const uint32_t ink = pixel(GetSysColor(COLOR_CAPTIONTEXT));
  int inked = 0;
  for (int y = r.top + frame; y < r.top + frame + GetSystemMetrics(SM_CYCAPTION); y++) {
    // Scans the left half of the caption, x from 10 to 154 here, and counts exact matches. The low
    // threshold below proves that a title is drawn without depending on the shapes of the letters.
    for (int x = r.left; x < (r.left + r.right) / 2; x++) inked += screen_at(x, y) == ink;
  }
  EXPECT_GT(inked, 10);
}

TEST_F(ComposeTest, ChangedBoxIsWhatDiffers) {
  HWND w = top(WS_POPUP | WS_VISIBLE, {100, 100, 200, 200});
  paint(w, kRed);
  UiBox changed{};
  ui_compose_screen(&changed);
  // The box tells what differs from the image composed before. The first call takes in the red
  // paint, so this second one, with nothing done in between, must report an empty box.
  ui_compose_screen(&changed);
  EXPECT_EQ(changed.right - changed.left, 0);
  // This popup has no frame, so its client area starts at (100, 100) and the box is the painted
  // area moved by that: 100 + 10 = 110 to 115 across, 100 + 20 = 120 to 122 down.
  paint(w, kBlue, {10, 20, 15, 22});
  ui_compose_screen(&changed);
  EXPECT_EQ(changed.left, 110);
  EXPECT_EQ(changed.top, 120);
  EXPECT_EQ(changed.right, 115);
  EXPECT_EQ(changed.bottom, 122);
}

TEST_F(ComposeTest, PngBytesDependOnlyOnThePixelsAndReadBack) {
  HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {30, 40, 230, 190}, "Picture");
  paint(w, kRed, {0, 0, 20, 20});
  const std::string a = root_.root() + "/a.png", b = root_.root() + "/b.png";
  ASSERT_TRUE(win_ui_save_png(a.c_str(), w));
  win_clock_advance(5000);  // a later time changes nothing
  ASSERT_TRUE(win_ui_save_png(b.c_str(), w));
  EXPECT_EQ(read_file(a), read_file(b));
  // A tIME chunk would store a modification time, and its type stands in a PNG file as these four
  // plain letters.
  EXPECT_EQ(read_file(a).find("tIME"), std::string::npos);
  int width = 0, height = 0;
  const std::vector<uint32_t> pixels = read_png(a, &width, &height);
  // The picture covers the whole window, frame and caption included: 230 - 30 = 200 wide and 190 -
  // 40 = 150 high.
  ASSERT_EQ(width, 200);
  ASSERT_EQ(height, 150);
  // The surface belongs to the caller, who frees it after the comparison.
  UiSurface* expected = ui_compose_window(ui_window_peek(w));
  ASSERT_NE(expected, nullptr);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      ASSERT_EQ(pixels[static_cast<size_t>(y) * width + x], ui_surface_get(expected, x, y)) << x << "," << y;
    }
  }
  ui_surface_free(expected);
  const POINT o = client_origin(w);
  // The window's picture starts at the window's corner (30, 40), so that is subtracted from the
  // screen position. The screen picture further down is indexed with the screen position itself.
  EXPECT_EQ(pixels[static_cast<size_t>(o.y - 40) * width + (o.x - 30)], pixel(kRed));
  // The screen: its size, and the same pixels as the screen image.
  const std::string s = root_.root() + "/screen.png";
  ASSERT_TRUE(win_ui_save_png(s.c_str(), nullptr));
  const std::vector<uint32_t> screen = read_png(s, &width, &height);
  EXPECT_EQ(width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(height, GetSystemMetrics(SM_CYSCREEN));
  // Asserted rather than expected, because the lines after it index the vector with this width.
  ASSERT_EQ(screen.size(), static_cast<size_t>(width) * height);
  EXPECT_EQ(screen[static_cast<size_t>(o.y) * width + o.x], pixel(kRed));
  EXPECT_EQ(screen[0], pixel(GetSysColor(COLOR_BACKGROUND)));
}

TEST_F(ComposeTest, FailedWriteOrRenameLeavesNoFile) {
  HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {30, 40, 230, 190}, "Picture");
  const std::string dir = root_.root() + "/pictures";
  std::filesystem::create_directory(dir);
  const std::string path = dir + "/p.png";
  struct Case {
    // The operation made to fail through ZEL_FAULT. The other field says whether a file already
    // stands at the path, since a failed save must leave an old picture as it was.
    const char* fault;
    bool old_file;
  } cases[] = {{"write:1", false}, {"rename:1", false}, {"write:1", true}, {"rename:1", true}};
  for (const Case& c : cases) {
    std::filesystem::remove(path);
    if (c.old_file) std::ofstream(path) << "old";
    setenv("ZEL_FAULT", c.fault, 1);
    win_fault_reset();
    // Cleared first, so that a code other than 0 afterwards must come from the failed save.
    SetLastError(0);
    EXPECT_FALSE(win_ui_save_png(path.c_str(), w)) << c.fault;
    EXPECT_NE(GetLastError(), 0u) << c.fault;
    unsetenv("ZEL_FAULT");
    win_fault_reset();
    // Counting the directory covers both duties: no new picture appears, and no partly written
    // file stays next to an old one.
    EXPECT_EQ(files_in(dir), c.old_file ? 1u : 0u) << c.fault;
    if (c.old_file) {
      EXPECT_EQ(read_file(path), "old");
    }
  }
  // Bad arguments.
  EXPECT_FALSE(win_ui_save_png(nullptr, w));
  EXPECT_FALSE(win_ui_save_png("", w));
  EXPECT_FALSE(win_ui_save_png(path.c_str(), reinterpret_cast<HWND>(0x7777)));
  EXPECT_FALSE(win_ui_save_png((dir + "/missing/p.png").c_str(), w));
  // The one file is the "old" picture of the last case; none of the four refused calls added
  // another.
  EXPECT_EQ(files_in(dir), 1u);
}

TEST(SnapshotName, HostileTitlesStayInTheDirectory) {
  struct Case {
    const char* title;
    const char* name;
  } cases[] = {
      {"Setup", "1-Setup.png"},
      {"..\\..\\x", "1-.._.._x.png"},
      {"/etc/y", "1-_etc_y.png"},
      {"a b:c*?", "1-a_b_c__.png"},
      {"", "1-.png"},
      {"\xE9t\xE9", "1-_t_.png"},
  };
  // Separators and other unusual bytes become underscores one for one, while dots stay. Without a
  // separator, and with the number in front, the dots of "..\\..\\x" are just part of a file name.
  for (const Case& c : cases) EXPECT_EQ(ui_snapshot_name(1, c.title), c.name) << c.title;
  const std::string name = ui_snapshot_name(12, std::string(200, 'x'));
  // The title alone is cut to 64 characters; the number, the dash and the extension come on top,
  // 71 characters in this case.
  EXPECT_EQ(name, "12-" + std::string(64, 'x') + ".png");
}

TEST(Cursors, SystemCursorsAndTheOneShown) {
  struct Case {
    const char* name;
    UiCursorShape shape;
  } cases[] = {{IDC_ARROW, UiCursorShape::arrow},
               {IDC_WAIT, UiCursorShape::wait},
               {IDC_SIZEWE, UiCursorShape::size_we}};
  // The current cursor outlives the test, so it is remembered here and put back at the end.
  const HCURSOR before = GetCursor();
  for (const Case& c : cases) {
    HCURSOR cursor = LoadCursorA(nullptr, c.name);
    ASSERT_NE(cursor, nullptr);
    // Loading the same system cursor twice must give the same handle, so handles can be compared.
    EXPECT_EQ(LoadCursorA(nullptr, c.name), cursor);
    const HCURSOR previous = GetCursor();
    EXPECT_EQ(SetCursor(cursor), previous);
    EXPECT_EQ(GetCursor(), cursor);
    EXPECT_EQ(ui_cursor_shape(), c.shape);
  }
  SetCursor(nullptr);
  EXPECT_EQ(ui_cursor_shape(), UiCursorShape::none);
  SetLastError(0);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(32513)), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_EQ(LoadCursorA(reinterpret_cast<HINSTANCE>(0x1000), IDC_ARROW), nullptr);
  SetCursor(before);
}

// Ends the GetMessageA loops below: once the queue is idle the hook posts a quit message,
// GetMessageA returns 0 and the loop stops. Without it they would wait for more input.
void quit_when_idle(void*) { PostQuitMessage(0); }

TEST_F(ComposeTest, SnapshotsOfCaptionedWindowsWhenFirstShown) {
  const std::string dir = root_.root() + "/snaps";
  std::filesystem::create_directory(dir);
  setenv("ZEL_UI_SNAPSHOTS", dir.c_str(), 1);
  win_ui_set_idle_hook(quit_when_idle, nullptr);
  HWND w = top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {30, 40, 230, 190}, "../Setup/x");
  top(WS_POPUP | WS_VISIBLE, {300, 300, 350, 350}, "No caption");
  MSG msg;
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  EXPECT_TRUE(std::filesystem::exists(dir + "/1-.._Setup_x.png"));
  // The popup has no caption and so gets no picture, which leaves the one file of the captioned
  // window.
  EXPECT_EQ(files_in(dir), 1u);
  // Shown again: saved again, under the next number.
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  // Running the loop again without hiding the window saves nothing; it takes the hide and show
  // below to make the second picture.
  EXPECT_EQ(files_in(dir), 1u);
  ShowWindow(w, SW_HIDE);
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  ShowWindow(w, SW_SHOW);
  while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
  EXPECT_TRUE(std::filesystem::exists(dir + "/2-.._Setup_x.png"));
  // The environment belongs to the whole process, so later tests would save pictures as well if
  // this stayed set.
  unsetenv("ZEL_UI_SNAPSHOTS");
}

}  // namespace
