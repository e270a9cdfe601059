// The progress echo: window titles as windows are shown or retitled, and a
// progress gauge's position and its window's texts, on standard error, so
// that a headless run can be watched.
#include <algorithm>
#include <strings.h>

#include <cstdio>
#include <string>
#include <vector>

#include "uisettings.h"
#include "uiwindow.h"

namespace {

// A window that holds a reporting gauge, with the gauge's last position.
struct Progress {
  HWND window;
  HWND gauge;
  int percent;
};

std::vector<Progress>& progress() {
  static std::vector<Progress> list;
  return list;
}

bool class_is(const UiWindow* w, const char* name) {
  char found[32] = {};
  GetClassNameA(w->hwnd, found, sizeof found);
  return strcasecmp(found, name) == 0;
}

// A window with a title a person reads: a captioned one, or an MDI child,
// whose title stands in the frame's when it is maximised.
bool titled(const UiWindow* w) {
  return (w->style & WS_CAPTION) == WS_CAPTION ||
         (w->parent != nullptr && class_is(w->parent, "MDIClient"));
}

UiWindow* titled_ancestor(UiWindow* w) {
  for (UiWindow* a = w; a != nullptr; a = a->parent) {
    if (titled(a)) return a;
  }
  return nullptr;
}

// Entries whose windows are gone are dropped (handles are never reused).
void prune() {
  auto& list = progress();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [](const Progress& p) {
                              const UiWindow* w = ui_window_peek(p.window);
                              const UiWindow* g = ui_window_peek(p.gauge);
                              return w == nullptr || w->dead || g == nullptr || g->dead;
                            }),
             list.end());
}

bool is_progress_window(const UiWindow* w) {
  prune();
  for (const Progress& p : progress()) {
    if (p.window == w->hwnd) return true;
  }
  return false;
}

// The text as the window's procedure answers it (an EDIT keeps its own).
std::string text_of(UiWindow* w) {
  const int length = GetWindowTextLengthA(w->hwnd);
  if (length <= 0) return std::string();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(w->hwnd, text.data(), length + 1)));
  return text;
}

// One line; a text is cut at its first line end.
void write_line(const char* kind, const std::string& text, bool quoted) {
  const std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (quoted) {
    fprintf(stderr, "zel-ui: %s \"%s\"\n", kind, line.c_str());
  } else {
    fprintf(stderr, "zel-ui: %s %s\n", kind, line.c_str());
  }
  fflush(stderr);
}

}  // namespace

std::string ui_echo_before(UiWindow* w) {
  return ui_settings().echo && w != nullptr && !w->dead ? text_of(w) : std::string();
}

void ui_echo_shown(UiWindow* w) {
  if (!ui_settings().echo || w == nullptr || w->dead || !titled(w)) return;
  const std::string title = text_of(w);
  if (!title.empty()) write_line("window", title, true);  // an untitled one says nothing yet
}

void ui_echo_text(UiWindow* w, const std::string& before) {
  if (!ui_settings().echo || w == nullptr || w->dead) return;
  const std::string now = text_of(w);
  if (now == before) return;
  if (titled(w)) {
    if (w->visible && !now.empty()) write_line("window", now, true);
    return;
  }
  UiWindow* holder = titled_ancestor(w);
  if (holder != nullptr && is_progress_window(holder) && !class_is(w, "Button")) {
    write_line("text", now, true);
  }
}

void ui_echo_reset() { progress().clear(); }

void win_ui_echo_gauge(HWND gauge, int percent) {
  if (!ui_settings().echo) return;
  UiWindow* g = ui_window_peek(gauge);
  if (g == nullptr || g->dead) return;
  UiWindow* holder = titled_ancestor(g);
  if (holder == nullptr) return;
  prune();
  for (Progress& p : progress()) {
    if (p.gauge != gauge) continue;
    if (p.percent == percent) return;
    p.percent = percent;
    write_line("gauge", std::to_string(percent) + "%", false);
    return;
  }
  // The first report makes the window a progress window; a position below 0
  // (the gauge was just made) is not written.
  progress().push_back({holder->hwnd, gauge, percent});
  if (percent >= 0) write_line("gauge", std::to_string(percent) + "%", false);
}
