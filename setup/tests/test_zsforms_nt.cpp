// Every form of the installation laid out by the Win32 back end, as the
// program starts it: no two shown components of a form (a popup's own OK
// and Cancel included) cover each other, and each wizard dialog fits the
// frame it opens in, so a person can see and reach each of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/tests/nt_steps.h"
#include "setup/tests/setup_support.h"
#include "setup/zsfirst.h"
#include "setup/zstables.h"
#include "uif/nt/ntform.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdevice.h"
#include "uif/uifsrc/uifwindow.h"

namespace {

// The names of a device's components by the windows that hold them.
void name_windows(uifComponent* c, std::map<HWND, std::string>* names) {
  if (c == nullptr) return;
  NtWidget* w = NtRecordOf(c);
  if (w != nullptr && w->window != nullptr && c->name != nullptr) (*names)[w->window] = c->name;
  for (int32_t i = 0; c->children != nullptr && i < XAR_COUNT(&c->children); i++)
    name_windows(c->children[i], names);
}

std::string name_of(HWND window, const std::map<HWND, std::string>& names) {
  auto found = names.find(window);
  if (found != names.end()) return found->second;
  char text[128] = "";
  GetWindowTextA(window, text, sizeof text);  // a popup's own OK or Cancel
  return text;
}

// "form: b over a" for each two shown windows side by side in one form
// window that share a pixel; sub-forms are looked into as well.
void overlaps_under(const std::string& form, HWND parent, const std::map<HWND, std::string>& names,
                    std::string* out) {
  std::vector<HWND> shown;
  for (HWND k = GetWindow(parent, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT)) {
    if (IsWindowVisible(k)) shown.push_back(k);
  }
  for (size_t i = 0; i < shown.size(); i++) {
    RECT a{};
    GetWindowRect(shown[i], &a);
    for (size_t j = i + 1; j < shown.size(); j++) {
      RECT b{}, both{};
      GetWindowRect(shown[j], &b);
      if (IntersectRect(&both, &a, &b))
        *out += form + ": " + name_of(shown[j], names) + " over " + name_of(shown[i], names) + "\n";
    }
    char cls[32] = "";
    GetClassNameA(shown[i], cls, sizeof cls);
    if (strcmp(cls, "UifFormClass") == 0) overlaps_under(form, shown[i], names, out);
  }
}

std::string overlaps_in(const std::string& form) {
  uifComponent* device = _uif_db_find(UIF_SPACE_LIVE, form.c_str());
  NtWidget* w = device != nullptr ? NtRecordOf(device) : nullptr;
  if (w == nullptr || w->window == nullptr) return form + ": no window\n";
  std::map<HWND, std::string> names;
  name_windows(device, &names);
  std::string out;
  overlaps_under(form, w->window, names, &out);
  return out;
}

// "form: NAME ends outside the frame's W x H" for each shown component of
// a wizard dialog that would lie past the frame's area for dialogs, where
// the dialog opens maximised: no person could see or reach it.
std::string misfits_of(const std::string& form) {
  uifComponent* device = _uif_db_find(UIF_SPACE_LIVE, form.c_str());
  NtWidget* w = device != nullptr ? NtRecordOf(device) : nullptr;
  HWND area = win_driver_find(nullptr, "MDIClient", nullptr);
  if (w == nullptr || w->window == nullptr || area == nullptr) return form + ": no window\n";
  RECT a{};
  GetClientRect(area, &a);
  std::map<HWND, std::string> names;
  name_windows(device, &names);
  std::string out;
  for (HWND k = GetWindow(w->window, GW_CHILD); k != nullptr; k = GetWindow(k, GW_HWNDNEXT)) {
    if (!IsWindowVisible(k)) continue;
    RECT r{};
    GetWindowRect(k, &r);
    POINT corner{r.right, r.bottom};
    ScreenToClient(w->window, &corner);
    if (corner.x <= a.right && corner.y <= a.bottom) continue;
    out += form + ": " + name_of(k, names) + " ends outside the frame's " + std::to_string(a.right) +
           " x " + std::to_string(a.bottom) + "\n";
  }
  return out;
}

std::string s_overlaps;
std::string s_misfits;
int s_forms = 0;

// Opens each form in turn, reads where its components are and closes it.
void check_forms() {
  const std::filesystem::path dir = std::string(ZEL_BUILD_DATA_DIR) + "/text/usascii/resource";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".res") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string name = file.stem().string();
    const std::string kind = form_kind(file);
    if (_uif_db_find(UIF_SPACE_LIVE, name.c_str()) != nullptr) {
      s_forms++;  // open already: the main device and the first dialog
      s_overlaps += overlaps_in(name);
      continue;
    }
    int made = -1;
    if (kind == "Client") {
      made = uif_create_client(name.c_str(), name.c_str(), nullptr, 0);
    } else if (kind == "Popup" || kind == "Layout") {
      made = uif_create_blocking_popup(name.c_str(), name.c_str(), nullptr, 0);
    } else {
      continue;  // not a form
    }
    if (made != 0) {
      s_overlaps += name + ": not made\n";
      continue;
    }
    _uif_process_create_list();
    win_driver_pump();
    s_forms++;
    s_overlaps += overlaps_in(name);
    if (kind == "Client") s_misfits += misfits_of(name);
    if (uifComponent* d = _uif_db_find(UIF_SPACE_LIVE, name.c_str()))
      _uif_destroy_device(d, UIF_SPACE_LIVE);
    _uif_process_create_list();
  }
}

void idle_turn(void*) {
  static bool done = false;
  if (!done) {
    done = true;
    check_forms();
  }
  PostQuitMessage(0);
}

class ZsFormsNt : public SetupTest {};

TEST_F(ZsFormsNt, NothingShownInAFormLiesOverAnotherComponent) {
  nt_steps::start_framework(catalogue_dir());
  char title[256];
  ASSERT_TRUE(zs_prodname_to_title("zelvantel", title));
  zs_set_prodname("zelvantel");
  zs_set_prodtitle(title);
  win_ui_set_idle_hook(idle_turn, nullptr);
  char name[] = "zel";
  char* argv[] = {name, nullptr};
  const std::string err = uif_stderr_of([&] { ui_init(1, argv); });
  win_ui_set_idle_hook(nullptr, nullptr);
  nt_steps::stop_framework();
  EXPECT_GT(s_forms, 40) << err;
  EXPECT_EQ(s_overlaps, "");
  EXPECT_EQ(s_misfits, "");
}

}  // namespace
