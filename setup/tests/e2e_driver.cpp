// A person at the keyboard for zelsetup: linked into a second build of the
// program, it reads a steps file (ZEL_E2E_STEPS) and plays one step each time
// the program's queue runs empty, through the windowing layer's test driver,
// on the real back end. Run with "-uiflog" it records a trail of the session.
//
// Steps, one a line ("#" starts a comment; words may be double-quoted):
//   wait DEVICE                 the dialog DEVICE is shown
//   click DEVICE COMPONENT      a click on the component's control
//   text DEVICE COMPONENT TEXT  a click into the field, then TEXT pasted over it
//   row DEVICE COMPONENT N      a click on row N (from 0) of a table
//   ctrlrow DEVICE COMPONENT N  the same with Control held: the row joins
//                               (or leaves) the rows chosen so far
//   press LABEL                 a click on the topmost shown button so labelled
//                               (the buttons of message boxes)
//   key NAME                    RETURN, TAB, ESCAPE, SPACE, DOWN or UP
//   dump                        the window tree on standard error
//   result                      the result the run showed, on standard error:
//                               "e2e result: TITLE", then "e2e message: TEXT"
//                               for each of its messages
// A step that cannot be played is reported with the window tree; the program
// then ends, as nothing more can arrive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/uidriver.h"
#include "platform/winctl.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"
#include "setup/config/zsperform.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntwidget.h"
#include "uif/uifsrc/uif.h"
#include "uif/uifsrc/uifdb.h"

namespace {

struct Step {
  int line;
  std::vector<std::string> words;
};

struct Driver {
  std::vector<Step> steps;
  size_t next = 0;
  size_t reported = static_cast<size_t>(-1);
};

Driver& driver() {
  static Driver d;
  return d;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    if (line[i] == '"') {
      for (i++; i < line.size() && line[i] != '"'; i++) word += line[i];
      i++;
    } else {
      for (; i < line.size() && line[i] != ' ' && line[i] != '\t'; i++) word += line[i];
    }
    words.push_back(word);
  }
  return words;
}

bool read_steps(const char* path, std::vector<Step>* out) {
  FILE* file = fopen(path, "re");
  if (file == nullptr) return false;
  char buffer[1024];
  int number = 0;
  while (fgets(buffer, sizeof buffer, file) != nullptr) {
    number++;
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::string> words = split_words(line);
    if (!words.empty()) out->push_back({number, words});
  }
  fclose(file);
  return true;
}

// The window a person would aim at: the component's control, else its own.
HWND window_of(const std::string& device, const std::string& name) {
  uifComponent* c = _uif_find_component(device.c_str(), name.c_str(), UIF_SPACE_LIVE);
  NtWidget* w = c != nullptr ? NtRecordOf(c) : nullptr;
  if (w == nullptr) return nullptr;
  if (w->control != nullptr && w->kind == NT_KIND_WINDOW && IsWindow(static_cast<HWND>(w->control)))
    return static_cast<HWND>(w->control);
  return w->window;
}

bool shown(HWND window) { return window != nullptr && IsWindowVisible(window); }

// A click where the window can be seen: the first point of a coarse grid
// over it, centre first, that hit-testing gives to it. A window wholly under
// another one (a form placing two buttons on the same spot) gets the click
// delivered straight to it, with a note, since no person could reach it.
bool click_centre(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  const int centre[2] = {w / 2, h / 2};
  for (int i = -1; i < 25; i++) {
    POINT p = i < 0 ? POINT{centre[0], centre[1]} : POINT{w * (1 + i % 5) / 6, h * (1 + i / 5) / 6};
    POINT screen = p;
    ClientToScreen(window, &screen);
    if (WindowFromPoint(screen) == window) return win_driver_click(window, p.x, p.y) != 0;
  }
  fprintf(stderr, "e2e driver: the window is covered; the click is delivered to it\n");
  const LPARAM at = MAKELPARAM(centre[0], centre[1]);
  SendMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageA(window, WM_LBUTTONUP, 0, at);
  return true;
}

bool key_named(const std::string& name) {
  struct Key {
    const char* name;
    BYTE code;
  };
  static const Key kKeys[] = {{"RETURN", VK_RETURN}, {"TAB", VK_TAB},   {"ESCAPE", VK_ESCAPE},
                              {"SPACE", VK_SPACE},   {"DOWN", VK_DOWN}, {"UP", VK_UP}};
  for (const Key& k : kKeys) {
    if (name == k.name) return win_driver_key(k.code) != 0;
  }
  return false;
}

// The row's centre in a table's cell area (its "TableBoxTable" child when
// it has one), each row as high as the font's line plus its grid lines.
bool click_row(HWND table, int row, bool control) {
  if (HWND cells = win_driver_find(table, "TableBoxTable", nullptr)) table = cells;
  RECT r{};
  GetClientRect(table, &r);
  HDC dc = GetDC(table);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(table, dc);
  const int line = tm.tmHeight + 4;
  const int y = row * line + line / 2;
  if (y >= r.bottom) return false;
  return win_driver_click_with_keys(table, (r.right - r.left) / 2, y, 0, control ? 1 : 0) != 0;
}

// Plays one step; false when it cannot be played now.
bool play(const Step& s) {
  const auto& w = s.words;
  const std::string& verb = w[0];
  if (verb == "wait" && w.size() == 2) return shown(window_of(w[1], w[1]));
  if (verb == "dump" && w.size() == 1) {
    fprintf(stderr, "%s", win_driver_dump(nullptr).c_str());
    return true;
  }
  if (verb == "result" && w.size() == 1) {
    const ZsShownResult* result = zs_get_shown_result();
    if (result == nullptr || result->title.empty()) return false;
    fprintf(stderr, "e2e result: %s\n", result->title.c_str());
    for (const std::string& m : result->messages) fprintf(stderr, "e2e message: %s\n", m.c_str());
    return true;
  }
  if (verb == "key" && w.size() == 2) return key_named(w[1]);
  if (verb == "press" && w.size() == 2) {
    HWND button = win_driver_find(nullptr, "Button", w[1].c_str());  // the topmost first
    return shown(button) && click_centre(button);
  }
  if (w.size() < 3) return false;
  HWND target = window_of(w[1], w[2]);
  if (!shown(target)) return false;
  if (verb == "click" && w.size() == 3) return click_centre(target);
  if (verb == "text" && w.size() == 4) {
    // Clicked into, then the whole text replaced as a paste replaces it.
    if (!click_centre(target)) return false;
    return SetWindowTextA(target, w[3].c_str()) != 0;
  }
  if (verb == "row" && w.size() == 4) return click_row(target, atoi(w[3].c_str()), false);
  if (verb == "ctrlrow" && w.size() == 4) return click_row(target, atoi(w[3].c_str()), true);
  return false;
}

void on_idle(void*) {
  Driver& d = driver();
  if (d.next >= d.steps.size()) return;
  const Step& s = d.steps[d.next];
  if (!play(s)) {
    if (d.reported != d.next) {
      d.reported = d.next;
      std::string text;
      for (const std::string& word : s.words) text += " " + word;
      fprintf(stderr, "e2e driver: line %d cannot be played now:%s\n%s", s.line, text.c_str(),
              win_driver_dump(nullptr).c_str());
    }
    return;  // a timer may still bring something; else the program ends
  }
  d.next++;
  PostMessageA(nullptr, WM_NULL, 0, 0);  // the queue runs again before the next step
}

struct Install {
  Install() {
    const char* path = getenv("ZEL_E2E_STEPS");
    if (path == nullptr || *path == '\0') return;
    if (!read_steps(path, &driver().steps)) {
      fprintf(stderr, "e2e driver: cannot read the steps file %s\n", path);
      exit(3);
    }
    win_ui_set_idle_hook(on_idle, nullptr);
  }
};
const Install s_install;

}  // namespace
