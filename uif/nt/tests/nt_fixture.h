// Fixture of the back end's window tests: the core's resource fixture with
// this back end installed, the windowing layer reset on the virtual clock,
// the framework's classes registered, and small builders of component
// records with real windows. Loops run through NtMainLoop with the test's
// steps played from the idle hook, as a person at the keyboard would.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "platform/base.h"
#include "platform/uidriver.h"
#include "platform/winctl.h"
#include "platform/winuser.h"
#include "uif/nt/ntaccel.h"
#include "uif/nt/ntbackend.h"
#include "uif/nt/ntdispatch.h"
#include "uif/nt/ntfocus.h"
#include "uif/nt/ntform.h"
#include "uif/nt/ntstandard.h"
#include "uif/nt/ntstate.h"
#include "uif/nt/ntutil.h"
#include "uif/nt/ntwndproc.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifattr.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdispatch.h"
#include "uif/uifsrc/uifmode.h"

class NtWindowTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    win_clock_set_virtual(1, 1000);
    win_ui_reset();
    ASSERT_EQ(NtInitToolkit(0, nullptr, "zel", "Test"), 1);
    _uif_set_backend(NtBackend());
    _uif_dispatch_reset();
    NtSetLoopLinks(nullptr);
    NtFocusCurrentReset();
    NtSetMainWidget(nullptr);
    NtSetMdiClient(nullptr);
    _uif_set_trail_mode(0);
  }
  void TearDown() override {
    for (const Handler& h : handlers_) NtRemoveCallback(h.owner, h.reason, h.fn, h.data);
    handlers_.clear();
    for (uifComponent*& c : trees_) _uif_destroy_tree(&c);
    NtSetMainWidget(nullptr);
    NtSetLoopLinks(nullptr);
    win_ui_set_idle_hook(nullptr, nullptr);
    win_ui_reset();
    _uif_set_trail_mode(0);
    ResTest::TearDown();
  }

  // A record of `kind` for a new component; the component's widget record
  // destroys it through the standard destroy.
  NtWidget* record(uifComponent* c, int32_t kind = NT_KIND_WINDOW) {
    NtWidget* w = NtNewWidget(kind, c);
    c->widget = static_cast<uifWidgetRecord*>(getmem(sizeof(uifWidgetRecord)));
    c->widget->handle = w;
    c->widget->destroy = NtBackend()->Nt_standard_destroy;
    return w;
  }
  uifComponent* component(uifComponent* parent, const char* name, int32_t cls) {
    uifComponent* c = _uif_component_new(name, cls);
    c->parent = parent;
    c->device = parent != nullptr ? (parent->device != nullptr ? parent->device : parent) : c;
    if (parent != nullptr) _uif_add_children(parent, &c, 1);
    else trees_.push_back(c);
    return c;
  }
  // A form window: a Popup or Client top-level window (the record in its
  // user data), or a Layout child of `parent`.
  uifComponent* form(const char* name, int32_t cls, uifComponent* parent = nullptr) {
    uifComponent* c = component(parent, name, cls);
    NtWidget* w = record(c);
    const char* window_class = cls == UIF_POPUP    ? "UifPopupClass"
                               : cls == UIF_CLIENT ? "UifApplicationClass"
                                                   : "UifFormClass";
    HWND parent_window = parent != nullptr ? NtRecordOf(parent)->window : nullptr;
    DWORD style = parent_window != nullptr ? WS_CHILD | WS_VISIBLE
                                           : WS_POPUP | WS_CAPTION | WS_VISIBLE;
    w->window = CreateWindowExA(0, window_class, name, style, 20, 20, 100, 100, parent_window,
                                nullptr, nullptr, nullptr);
    SetWindowLongPtr(w->window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(w));
    w->layout_hook = NtResizeForm;
    NtGetGeometry(w);
    return c;
  }
  // A control of class `cls` in its container, its preferred size the
  // container's less the margins; push, check and radio buttons click
  // through reason 1.
  uifComponent* control(uifComponent* parent, const char* name, int32_t cls, const char* ctl_class,
                        DWORD style, const char* text, int32_t width, int32_t height) {
    uifComponent* c = component(parent, name, cls);
    NtWidget* w = record(c);
    HWND parent_window = NtRecordOf(parent)->window;
    w->window = CreateWindowExA(0, "UifGenericWindowClass", "", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                height, parent_window, nullptr, nullptr, nullptr);
    w->control = CreateWindowExA(0, ctl_class, text, WS_CHILD | WS_VISIBLE | style, 5, 5,
                                 width - 10, height - 10, w->window,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(w->id)), nullptr,
                                 nullptr);
    w->control_width = width - 10;
    w->control_height = height - 10;
    w->layout_hook = NtResizeLabeledWidget;
    NtPlaceLabelAndControl(w);
    if (cls == UIF_PUSH_BUTTON || cls == UIF_CHECK_BUTTON || cls == UIF_RADIO_BUTTON)
      handle(w, 1, NtActivate_CB, 0);
    return c;
  }
  uifComponent* button(uifComponent* parent, const char* name, int32_t width = 80,
                       int32_t height = 30) {
    return control(parent, name, UIF_PUSH_BUTTON, "BUTTON", BS_PUSHBUTTON, name, width, height);
  }
  // A handler the test adds; taken away before the records go.
  void handle(NtWidget* owner, int32_t reason, NtCallbackFn fn, intptr_t data) {
    ASSERT_EQ(NtAddCallback(owner, reason, fn, data), 1);
    handlers_.push_back({owner, reason, fn, data});
  }

  // Attributes as a resource file gives them: names of siblings as wide
  // strings, numbers and flags as they are.
  static void attach(uifComponent* c, int32_t id, const char16_t* sibling = nullptr) {
    intptr_t v = sibling != nullptr
                     ? reinterpret_cast<intptr_t>(_uif_dup_wstring(
                           reinterpret_cast<const ZelWchar*>(sibling)))
                     : 0;
    _uif_attr_list_append(&c->attributes, id, v);
  }
  static void attach_number(uifComponent* c, int32_t id, intptr_t value) {
    _uif_attr_list_append(&c->attributes, id, value);
  }
  static void manage(uifComponent* c) { Nt_standard_manage(NtRecordOf(c)); }
  // The window's rectangle in its parent's client area.
  static RECT rect_of(uifComponent* c) {
    HWND w = NtRecordOf(c)->window;
    RECT r{};
    GetWindowRect(w, &r);
    POINT o{0, 0};
    if (HWND p = GetParent(w); p != nullptr && (GetWindowLongPtr(w, GWL_STYLE) & WS_CHILD))
      ClientToScreen(p, &o);
    OffsetRect(&r, -o.x, -o.y);
    return r;
  }

  // Runs NtMainLoop; each time the queue is empty the next step runs, and
  // after the last one WM_QUIT is posted. A step runs only once the input
  // of the one before was handled.
  void run_loop(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    next_ = 0;
    win_ui_set_idle_hook(
        [](void* data) {
          auto* self = static_cast<NtWindowTest*>(data);
          if (self->next_ < self->steps_.size()) {
            self->steps_[self->next_++]();
            // Something arrives even after a step that only looks.
            PostMessage(nullptr, WM_NULL, 0, 0);
          } else {
            PostQuitMessage(0);
          }
        },
        this);
    NtMainLoop();
    win_ui_set_idle_hook(nullptr, nullptr);
  }

  struct Handler {
    NtWidget* owner;
    int32_t reason;
    NtCallbackFn fn;
    intptr_t data;
  };
  std::vector<Handler> handlers_;
  std::vector<uifComponent*> trees_;
  std::vector<std::function<void()>> steps_;
  size_t next_ = 0;
};
