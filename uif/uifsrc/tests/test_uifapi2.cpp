// The smaller public calls: timeouts fired by hand, dispatch and window
// queries, showing components inside their window, graphics frames with
// their event accessors and text events, the toolkit hooks and the pixmap
// drawing state.
#include "foundation/hook.h"
#include "foundation/wstring.h"
#include "uif/uifsrc/tests/class_fixture.h"

namespace {

// Checks the public calls by their answers and by what reaches the fake back end: its log, its
// pending timers and the values kept in its handles. Windows come from short resource texts, from
// the frame calls or from components linked by hand, and are then reached by name or by pointer.
// Callbacks cannot return their findings to a test, so they write them to static or file-level
// variables that are compared after the event. Timers and events happen only when a test fires
// them, so the order of the statements is the order of events.
struct Ticks {
  int calls = 0;
  int again = 0;  // answer 1 this many times
};

// The count goes up before the comparison, so with again set to 2 the first two calls answer 1 and
// the third answers 0.
int tick(void* data) {
  auto* ticks = static_cast<Ticks*>(data);
  ticks->calls++;
  return ticks->calls <= ticks->again ? 1 : 0;
}

TEST_F(ClassesTest, TimeoutsRunAgainOnlyWhenTheyAnswerOne) {
  Ticks ticks{0, 2};
  EXPECT_EQ(uif_add_timeout(&tick, &ticks, 50, 1), 0);
  ASSERT_EQ(fake_timers().size(), 1u);
  EXPECT_EQ(fake_timers()[0].milliseconds, 50);
  for (int round = 1; round <= 3; round++) {
    // Exactly one timer fires in each round, since an answer of 1 starts the timeout anew rather
    // than adding another beside it.
    EXPECT_EQ(fake_fire_timers(), 1) << round;
    EXPECT_EQ(ticks.calls, round);
  }
  EXPECT_TRUE(fake_timers().empty()) << "the third answer, 0, ends it";
  EXPECT_EQ(log_count("NtBusyBegin"), 3) << "a busy timeout runs in the busy state";
  // A back-end timer fires once, so the three starts are the first one and the two after an answer
  // of 1.
  EXPECT_EQ(log_count("NtAddTimeout 50"), 3);

  // Without the busy flag nothing switches; a timer that cannot start fails.
  fake_log_clear();
  Ticks quiet{0, 0};
  EXPECT_EQ(uif_add_timeout(&tick, &quiet, 5, 0), 0);
  fake_fire_timers();
  EXPECT_EQ(log_count("NtBusyBegin"), 0);
  // The failure is used up by the next timer start, so the add itself is refused with 4 and no
  // timer stays behind.
  fake_fail_next_timer();
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_add_timeout(&tick, &quiet, 5, 0), 4); });
  EXPECT_NE(err.find("uif_add_timeout"), std::string::npos);
  EXPECT_TRUE(fake_timers().empty());
  // Re-arming that fails ends the timeout too.
  Ticks more{0, 5};
  EXPECT_EQ(uif_add_timeout(&tick, &more, 5, 0), 0);
  // Set after the add, so that the failure hits the restart. The callback would have asked for
  // five more rounds, yet it has run only once when the timeout ends.
  fake_fail_next_timer();
  fake_fire_timers();
  EXPECT_EQ(more.calls, 1);
  EXPECT_TRUE(fake_timers().empty());
}

TEST_F(ClassesTest, DispatchAndWindowQueries) {
  ASSERT_EQ(open("qp", "Popup Title \"Q\"\nbtn Press PushButton\n"), 0);
  // Static because the callback must convert to a plain function pointer, so it can capture
  // nothing.
  static std::string during;
  uif_set_callback("qp", "btn",
                   [](void*, intptr_t, uifCallbackInfo*) {
                     const char* device = nullptr;
                     const char* component = nullptr;
                     uif_get_dispatch_component(&device, &component);
                     during = std::string(device) + "/" + component + " " +
                              _uif_current_popup_name() + " " + _uif_current_window_name();
                   },
                   nullptr, 0, nullptr, 0);
  _uif_dispatch_by_name("qp", "btn", UIF_REASON_ACTIVATE, nullptr);
  // Inside a popup's callback the popup is the current window as well, so its name appears twice.
  EXPECT_EQ(during, "qp/btn qp qp");
  // Either output may be null. Once the dispatch is over there is no current component, and the
  // popup and window names are gone with it.
  EXPECT_EQ(uif_get_dispatch_component(nullptr, nullptr), nullptr);
  EXPECT_EQ(_uif_current_popup_name(), nullptr);
  EXPECT_EQ(_uif_current_window_name(), nullptr);
  EXPECT_EQ(uif_get_trail_sub_version(), -1) << "no trail is played";
  std::string out = uif_stdout_of([] { uif_print_version(); });
  // The whole line is compared, so a change of the version text must be made here too.
  EXPECT_EQ(out, "Uif version U-03-67\n");
}

TEST_F(ClassesTest, ShowingInsideTheWindowRefusesMenuElementsAndTheSameState) {
  ASSERT_EQ(open("vis", "Popup Title \"V\"\nlab Text Label\n"), 0);
  // Menu elements are made in code: a menu bar and a menu with their items.
  struct Item {
    int32_t parent_class;
    int32_t item_class;
    bool refused;
  };
  // The refusal depends on the pair of classes and not on the item alone: a push button is refused
  // in a menu but not in a menu bar, and a label in a menu passes.
  const Item items[] = {{UIF_MENU_BAR, UIF_CASCADE_BUTTON, true},
                        {UIF_MENU, UIF_PUSH_BUTTON, true},
                        {UIF_MENU, UIF_SEPARATOR, true},
                        {UIF_MENU, UIF_POPUP_DEFER, true},
                        {UIF_MENU, UIF_LABEL, false},
                        {UIF_MENU_BAR, UIF_PUSH_BUTTON, false}};
  for (const Item& k : items) {
    SCOPED_TRACE(std::to_string(k.parent_class) + "/" + std::to_string(k.item_class));
    uifComponent* menu = _uif_component_new("menu", k.parent_class);
    uifComponent* item = _uif_component_new("item", k.item_class);
    item->parent = menu;
    item->device = menu;
    // The menu is its own device, as a top component must be to be registered and found by name.
    menu->device = menu;
    _uif_add_children(menu, &item, 1);
    ASSERT_TRUE(_uif_db_register(UIF_SPACE_LIVE, menu));
    std::string err = uif_stderr_of([&] { uif_set_wind_comp_visible("menu", "item", 0); });
    // Only the presence of this one report is compared; the call's answer is left out, so other
    // reports do not fail an accepted pair.
    EXPECT_EQ(err.find("uif_set_wind_comp_visible: Invalid menu element item@menu") !=
                  std::string::npos,
              k.refused)
        << err;
    // Every round registers the same name "menu", so the previous one has to be gone first.
    _uif_destroy_device(menu, UIF_SPACE_LIVE);
  }
  struct Case {
    int32_t visible;
    int answer;
    const char* report;
    int32_t after;
  };
  // The rows depend on their order, as they all act on one label that starts out shown. Showing it
  // again is refused, hiding works, hiding twice is refused, and the last row shows it again.
  const Case cases[] = {
      {1, 4, "UIF MESSAGE: uif_set_wind_comp_visible: set to same state lab@vis", 1},
      {0, 0, "", 0},
      {0, 4, "set to same state lab@vis", 0},
      {1, 0, "", 1},
  };
  for (const Case& k : cases) {
    std::string err =
        uif_stderr_of([&] { EXPECT_EQ(uif_set_wind_comp_visible("vis", "lab", k.visible), k.answer); });
    EXPECT_EQ(comp("vis", "lab")->shown_in_window, k.after);
    if (*k.report == 0) {
      EXPECT_EQ(err, "");
      // A real change must also reach the label's handle; for a refused one only the component's
      // own flag is checked.
      EXPECT_EQ(fake_of(comp("vis", "lab"))->values[UIF_ATTR_SHOWN_IN_WINDOW], k.visible);
    } else {
      EXPECT_NE(err.find(k.report), std::string::npos) << err;
    }
  }
  // This call reports under the name of the window form, so the message to look for differs from
  // the function called here.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_set_comp_visible("vis", "none", 1), 4); });
  EXPECT_NE(err.find("uif_set_wind_comp_visible: Invalid component none@vis"), std::string::npos);
}

TEST_F(ClassesTest, HelpTextsOnlyForListsAndTables) {
  ASSERT_EQ(open("help", "Popup Title \"H\"\nlst Items List\nlab Text Label PlaceBelow lst\n"), 0);
  EXPECT_EQ(uif_set_help_text("help", "lst", u"pick one"), 0);
  EXPECT_EQ(narrow_of(comp("help", "lst")->help_text), "pick one");
  // A new text replaces the previous one, and null removes it altogether.
  EXPECT_EQ(uif_set_help_text("help", "lst", u"another"), 0);
  EXPECT_EQ(narrow_of(comp("help", "lst")->help_text), "another");
  EXPECT_EQ(uif_set_help_text("help", "lst", nullptr), 0);
  EXPECT_EQ(comp("help", "lst")->help_text, nullptr);
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_set_help_text("help", "lab", u"x"), 4); });
  EXPECT_NE(err.find("uif_set_help_text: (lab@help) invalid component"), std::string::npos);
  // A text is left in place on purpose, so that destroying the window has one to deal with.
  EXPECT_EQ(uif_set_help_text("help", "lst", u"kept until destroyed"), 0);
}

// Frame callbacks note what the accessors tell.
std::vector<std::string> frame_events;
// Adds one line for each event, starting with the event type and the answer of the input query.
// Input events add button, modifiers, key, position and size. The outputs start at -1, so a value
// that was not filled in shows in the line.
void frame_cb(void*, intptr_t, uifCallbackInfo* info) {
  int32_t button = -1, modifiers = -1, key = -1, x = -1, y = -1, w = -1, h = -1;
  // The query answers 0 for input and for activation, but 4 for a text event, hence the expected
  // "8:0", "4:0" and "512:4".
  int answer = uif_gframe_input_data(info, &button, &modifiers, &key, &x, &y, &w, &h);
  std::string line = std::to_string(uif_gframe_event_type(info)) + ":" + std::to_string(answer);
  if (info->reason == UIF_REASON_GRAPHICS_INPUT) {
    line += " " + std::to_string(button) + " " + std::to_string(modifiers) + " " +
            std::to_string(key) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
            std::to_string(w) + "x" + std::to_string(h);
  }
  if (info->reason == UIF_REASON_GRAPHICS_TEXT) {
    int32_t code = -1;
    uif_gframe_ext_code(info, &code);
    line += " code " + std::to_string(code);
    EXPECT_EQ(uif_gframe_set_ext_text(info, u"answer"), 0);
    // Starts as a real string, so that a null afterwards proves the call wrote to it.
    const ZelWchar* played = u"x";
    EXPECT_EQ(uif_gframe_played_ext_text(info, &played), 0);
    EXPECT_EQ(played, nullptr) << "a live event has no played text";
  } else {
    int32_t code = 0;
    // Outside a text event both text calls are refused with 4.
    EXPECT_EQ(uif_gframe_ext_code(info, &code), 4);
    EXPECT_EQ(uif_gframe_set_ext_text(info, u"no"), 4);
  }
  frame_events.push_back(line);
}

TEST_F(ClassesTest, GraphicsFramesWithCallbacksAndTextEvents) {
  frame_events.clear();
  uifComponent* frame = nullptr;
  // The frame handed back is the drawing area, a component named "graphics"; its window is the
  // device, named "frame_0". The position goes to the window's handle, while the size is applied
  // to the drawing area.
  EXPECT_EQ(uif_gframe_create(10, 20, 300, 200, &frame, nullptr, 0), 0);
  ASSERT_NE(frame, nullptr);
  made("frame_0");
  EXPECT_STREQ(frame->name, "graphics");
  EXPECT_STREQ(frame->device->name, "frame_0");
  EXPECT_EQ(frame->device->class_id, UIF_CLIENT);
  FakeHandle* device = fake_of(frame->device);
  EXPECT_EQ(device->values[UIF_ATTR_X_POSITION], 10);
  EXPECT_EQ(device->values[UIF_ATTR_Y_POSITION], 20);
  EXPECT_TRUE(logged("NtResizeGraphics graphics 300x200"));
  EXPECT_TRUE(logged("NtManageClient frame_0"));

  uifComponent* popup_frame = nullptr;
  // With this option the window is a popup instead of a client. Its name takes the next number,
  // frame_1, from the same count.
  uifAttribute as_popup{UIF_OPT_GFRAME_POPUP, 1, 0};
  uif_gframe_create(0, 0, 50, 40, &popup_frame, &as_popup, 1);
  ASSERT_NE(popup_frame, nullptr);
  made("frame_1");
  EXPECT_EQ(popup_frame->device->class_id, UIF_POPUP);

  uifAttribute motion{UIF_OPT_MOTION_TRAIL, 1, 0};
  // The mask is the sum of the wanted event kinds, here 12. Bit 4 asks for activation of the
  // window, which arrives as event type 4.
  EXPECT_EQ(uif_gframe_set_callback(frame, 8 | 4, &frame_cb, nullptr, 0, &motion, 1), 0);
  auto* data = static_cast<uifGraphicsData*>(frame->class_data);
  EXPECT_EQ(data->event_mask, 12);
  EXPECT_EQ(data->motion_trail, 1);
  // Arrives as "8:0 4 8 65 12,30 300x200": button 4, modifiers 8 from the last argument, key 65,
  // the position with its fractions cut off, and the size given at creation.
  _uif_graphics_input_event(frame, 8, 4, 65, 12.75f, 30.5f, 8);
  _uif_graphics_input_event(frame, 16, 4, 0, 1, 1, 0);  // not in the mask
  _uif_dispatch_event(frame->device, UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(frame_events, (std::vector<std::string>{"8:0 4 8 65 12,30 300x200", "4:0"}));

  // Text events reach the first frame whose codes include the code.
  frame_events.clear();
  const int32_t codes[] = {5, 6};
  // Unlike the other frame calls this one answers 1 for success and 0 for refusal. The window in
  // place of the frame is refused further down.
  EXPECT_EQ(uif_gframe_set_ext_callback(frame, &frame_cb, nullptr, 0, codes, 2), 1);
  // Code 6 selects the frame, but the callback reads 99, the second argument, as its code. Code 7
  // is in no frame's list, so nothing is called and the answer is 0.
  EXPECT_EQ(uif_gframe_send_ext(6, 99), 1);
  EXPECT_EQ(uif_gframe_send_ext(7, 1), 0);
  EXPECT_EQ(frame_events, std::vector<std::string>{"512:4 code 99"});
  EXPECT_EQ(uif_gframe_set_ext_callback(frame->device, &frame_cb, nullptr, 0, codes, 2), 0);

  EXPECT_EQ(uif_gframe_title(frame, u"Drawing"), 0);
  EXPECT_EQ(device->texts[UIF_ATTR_TITLE], u"Drawing");
  EXPECT_EQ(uif_gframe_icon_title(frame, u"Icon"), 0);
  EXPECT_EQ(uif_gframe_get_shell(frame), 0);

  // Deleting unregisters the frame: a second delete is refused.
  EXPECT_EQ(uif_gframe_delete(popup_frame), 0);
  // A deleted frame, a null pointer and a window passed in place of its frame are each refused
  // with 4, and the report names the call.
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(uif_gframe_delete(popup_frame), 4);
    EXPECT_EQ(uif_gframe_title(nullptr, u"x"), 4);
    EXPECT_EQ(uif_gframe_icon_title(frame->device, u"x"), 4);
    EXPECT_EQ(uif_gframe_set_callback(nullptr, 8, &frame_cb, nullptr, 0, nullptr, 0), 4);
  });
  for (const char* report :
       {"uif_gframe_delete: Invalid frame specified", "uif_gframe_title: Invalid frame specified",
        "uif_gframe_icon_title: Invalid frame specified",
        "uif_gframe_set_callback: Invalid frame specified"}) {
    EXPECT_NE(err.find(report), std::string::npos) << report;
  }
}

TEST_F(ClassesTest, ToolkitHooksReachTheFramesAndTheBackEnd) {
  // The hooks are found by name, so they must be bound before the first lookup below.
  _uif_bind_toolkit_hooks();
  using Create = intptr_t (*)(int32_t, int32_t, int32_t, int32_t, uifComponent**);
  using Delete = intptr_t (*)(uifComponent*);
  using Title = intptr_t (*)(uifComponent*, const ZelWchar*);
  using Sizes = intptr_t (*)(int32_t*, int32_t*);
  // A lookup yields a general function pointer, which must be cast back to the exact signature of
  // the function bound under that name before it is called.
  auto as = [](const char* name) { return reinterpret_cast<void (*)()>(zel_call(name)); };
  uifComponent* frame = nullptr;
  reinterpret_cast<Create>(as("toolkit_create_window_frame_func"))(1, 2, 30, 40, &frame);
  ASSERT_NE(frame, nullptr);
  made(frame->device->name);
  EXPECT_EQ(reinterpret_cast<Title>(as("toolkit_window_title_func"))(frame, u"T"), 0);
  int32_t w = -1, h = -1;
  EXPECT_EQ(reinterpret_cast<Sizes>(as("toolkit_init_active_area_func"))(&w, &h), 0);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(reinterpret_cast<Sizes>(as("toolkit_init_decoration_func"))(&w, &h), 0);
  EXPECT_EQ(zel_call("toolkit_get_display_func")(), 1);
  EXPECT_EQ(reinterpret_cast<Delete>(as("toolkit_delete_window_frame_func"))(frame), 0);

  // A back end that cannot tell the decoration answers 4.
  uifBackend table = fake_backend_table();
  // Only this entry is taken out of an otherwise complete table, so the 4 comes from the missing
  // function and not from a missing back end.
  table.XpGetFrameDims = nullptr;
  _uif_set_backend(&table);
  EXPECT_EQ(reinterpret_cast<Sizes>(as("toolkit_init_decoration_func"))(&w, &h), 4);
}

TEST_F(ClassesTest, PixmapDrawingHandsColourAndModeOnlyOnceChosen) {
  void* pixmap = uif_pixmap_create(10, 10);
  std::string err = uif_stderr_of([&] {
    // The 0 answered here is also a valid colour index, so only the report tells that no colours
    // exist yet.
    EXPECT_EQ(uif_pixmap_set_color(1), 0);
    EXPECT_EQ(uif_pixmap_get_grey(), 0);
    EXPECT_EQ(uif_pixmap_clear_window(pixmap), 0);
  });
  EXPECT_NE(err.find("uif_pixmap_set_color: Invalid color set"), std::string::npos);
  EXPECT_NE(err.find("uif_pixmap_get_grey: Colors not initialized"), std::string::npos);
  EXPECT_NE(err.find("uif_pixmap_clear_window: Colors not initialized"), std::string::npos);
  NtColorSpec colors[3] = {{0, 0, 0}, {50, 50, 50}, {100, 100, 100}};
  EXPECT_EQ(uif_pixmap_init_colors(3, colors), 3);
  // The array has three colours although 8 are asked for. The call must answer the existing count
  // before it reads them, and the back end is not asked a second time.
  EXPECT_EQ(uif_pixmap_init_colors(8, colors), 3) << "built once";
  EXPECT_EQ(log_count("NtInitColors 3"), 1);
  EXPECT_EQ(uif_pixmap_set_mode(2), 0);
  fake_log_clear();
  // A mode has been chosen but no colour, and that is not enough: the fill reaches the back end
  // without a colour and mode call before it.
  uif_pixmap_fill_rect(pixmap, 0, 0, 5, 5);
  EXPECT_EQ(fake_log(), std::vector<std::string>{"NtPixmapFillRect 0 0 5 5"})
      << "before a colour is chosen the back end's own stay";
  struct Case {
    int32_t index;
    int32_t previous;
    int32_t current;
  };
  // The answer is the index in force before the call. With three colours only 0 to 2 are accepted,
  // so 7 and -1 leave the current 1 in place, and the final 2 still answers 1.
  const Case cases[] = {{1, 0, 1}, {1, 1, 1}, {7, 1, 1}, {-1, 1, 1}, {2, 1, 2}};
  for (const Case& k : cases) {
    EXPECT_EQ(uif_pixmap_set_color(k.index), k.previous) << k.index;
    EXPECT_EQ(uif_pixmap_get_grey(), k.current);
  }
  fake_log_clear();
  uif_pixmap_draw_line(0, 0, 0, 1, 1);
  uif_pixmap_clear_window(pixmap);
  uif_pixmap_set_points(pixmap, 0, nullptr);
  // Colour 2 and mode 2 are handed over before each drawing call. Clearing uses mode 0 instead of
  // the chosen one, so the next call has to set mode 2 again.
  EXPECT_EQ(fake_log(), (std::vector<std::string>{"NtSetDrawColorAndMode 2 2", "NtDrawLine",
                                                  "NtSetDrawColorAndMode 2 0", "NtPixmapClear",
                                                  "NtSetDrawColorAndMode 2 2",
                                                  "NtPixmapSetPoints 0"}));
  uif_pixmap_free(pixmap);
}

TEST_F(ClassesTest, EachFrameEventKindReachesOneFunction) {
  static std::vector<std::string> calls;
  // The static list outlives the test body, so it is emptied in case the test runs again in the
  // same process.
  calls.clear();
  uifCallbackFunc first = [](void*, intptr_t, uifCallbackInfo* info) {
    calls.push_back("first " + std::to_string(uif_gframe_event_type(info)));
  };
  uifCallbackFunc second = [](void*, intptr_t, uifCallbackInfo* info) {
    calls.push_back("second " + std::to_string(uif_gframe_event_type(info)));
  };
  uifComponent* frame = nullptr;
  uif_gframe_create(0, 0, 10, 10, &frame, nullptr, 0);
  ASSERT_NE(frame, nullptr);
  made(frame->device->name);
  EXPECT_EQ(uif_gframe_set_callback(frame, 8 | 16, first, nullptr, 0, nullptr, 0), 0);
  // Kind 16 is in both masks and moves to the later function, while the first keeps 8. Kind 64 is
  // in neither mask, so four events make three calls.
  EXPECT_EQ(uif_gframe_set_callback(frame, 16 | 32, second, nullptr, 0, nullptr, 0), 0);
  for (int32_t kind : {8, 16, 32, 64}) _uif_graphics_input_event(frame, kind, 0, 0, 0, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"first 8", "second 16", "second 32"}));
}

uifComponent* s_top = nullptr;
int macro_pending() { return 1; }
// Answers whatever the test last put into s_top, so the top popup can change without installing
// the seams again.
uifComponent* top_popup() { return s_top; }

TEST_F(ClassesTest, APendingMacroActsOnTheTopBlockingPopup) {
  ASSERT_EQ(open("front", "Popup Title \"F\"\nlab Text Label\n"), 0);
  ASSERT_EQ(open("cl", "Client Title \"C\"\nlab Text Label\n", UIF_CLIENT), 0);
  _uif_set_focus_client(_uif_db_find(UIF_SPACE_LIVE, "cl"));
  EXPECT_STREQ(_uif_current_window_name(), "cl") << "no popup: the focus client";
  uifClassSeams seams{};
  seams.macro_pending = &macro_pending;
  seams.top_blocking_popup = &top_popup;
  _uif_set_class_seams(&seams);
  s_top = _uif_db_find(UIF_SPACE_LIVE, "front");
  EXPECT_STREQ(_uif_current_popup_name(), "front");
  EXPECT_STREQ(_uif_current_window_name(), "front");
  // The macro is still pending but there is no popup for it to act on, so the window falls back to
  // the focus client and the popup name to null.
  s_top = nullptr;
  EXPECT_EQ(_uif_current_popup_name(), nullptr);
  EXPECT_STREQ(_uif_current_window_name(), "cl");
}

TEST_F(ClassesTest, ATimeoutStepEndsWithTheDeferredWork) {
  ASSERT_EQ(open("later", "Popup Title \"L\"\nlab Text Label\n"), 0);
  static uifComponent* s_device;
  // Assigned apart from the declaration, because a static's initializer would run only once and
  // keep an old pointer if the test were repeated.
  s_device = _uif_db_find(UIF_SPACE_LIVE, "later");
  uifTimeoutFunc queue_destroy = [](void*) {
    // The callback only queues the destruction, so the window still exists while the timeout runs.
    _uif_queue_destroy(s_device);
    return 0;
  };
  EXPECT_EQ(uif_add_timeout(queue_destroy, nullptr, 10, 0), 0);
  EXPECT_NE(_uif_db_find(UIF_SPACE_LIVE, "later"), nullptr);
  // Firing the timer is enough: the test does not run the deferred work itself, so the timeout
  // step must do it before it returns.
  fake_fire_timers();
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "later"), nullptr) << "destroyed after the step";
}

TEST_F(ClassesTest, AFrameTemplateWithoutItsAreaIsRefused) {
  // The frame call loads its window from this template, which holds a label but no graphics area.
  write("sys", "std_c_frame.res", "Client Title \"F\"\nlab Text Label\n");
  made("frame_0");
  // A value that is not null and is never followed, so that null afterwards proves the call
  // cleared the output.
  uifComponent* frame = reinterpret_cast<uifComponent*>(1);
  // The answer is 0 even though no frame was made, so a caller has to test the frame pointer and
  // not the answer.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_gframe_create(0, 0, 5, 5, &frame, nullptr, 0), 0); });
  EXPECT_EQ(frame, nullptr);
  EXPECT_NE(err.find("uif_gframe_create: Error creating graphics frame"), std::string::npos) << err;
  _uif_run_deferred_work();  // the window closes as at the end of a dispatch
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "frame_0"), nullptr);
}

}  // namespace
