// The core side of the component classes, each as a table: the attributes
// given, what the fake back end received, the class data and the answers.
#include "foundation/wstring.h"
#include "uif/uifsrc/tests/class_fixture.h"
#include "uif/uifsrc/uifinst.h"

namespace {

// An X bitmap source 4 pixels wide and 2 rows high, with one byte for each row. Tests write it to
// disk as arrow.bmp before they open the device, because the resource text refers to it by the
// bare name "arrow" while the button is being created.
const char kArrow[] =
    "#define arrow_width 4\n#define arrow_height 2\nstatic char arrow_bits[] = {\n"
    "0x05, 0x0a};\n";

// Two tests share this text, so its mix of classes matters to both. The two CheckButtons differ in
// SetOn, which separates "state was set" from "state was left alone", and the single radio is the
// child that the refresh count leaves out. Adding a child here can change that count.
const char kButtons[] =
    "Popup Title \"Buttons\"\n"
    "push Push PushButton Image \"arrow\" HelpText \"Push help\"\n"
    "chk Check CheckButton SetOn PlaceBelow push\n"
    "rad Radio RadioButton SetOn PlaceBelow chk\n"
    "plain Plain CheckButton PlaceBelow rad\n"
    "defer Later PopupDefer PlaceBelow plain\n";

// Opens the device once and then compares what the fake back end recorded for each child with a
// row of the table. PopupDefer has no create entry of its own here: the "defer" row expects the
// push button's.
TEST_F(ClassesTest, ButtonsTakeImageHelpTextAndSetOn) {
  write("sys", "arrow.bmp", kArrow);
  ASSERT_EQ(open("btns", kButtons), 0);
  struct Case {
    const char* name;
    const char* entry;  // the create entry the back end saw
    intptr_t image;     // bitmap handed to the create
    intptr_t state;     // attribute 13 after creation
    const char16_t* help;
  };
  const Case cases[] = {
      {"push", "NtCreatePushButton", 1, 0, u"Push help"},
      {"chk", "NtCreateCheckButton", 0, 1, nullptr},
      {"rad", "NtCreateRadioButton", 0, 1, nullptr},
      {"plain", "NtCreateCheckButton", 0, 0, nullptr},
      {"defer", "NtCreatePushButton", 0, 0, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    uifComponent* c = comp("btns", k.name);
    FakeHandle* h = fake_of(c);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->entry, k.entry);
    // The count comes first so that an attribute the back end did not receive reads as 0. A 0 in
    // the table therefore covers both "not sent" and "sent as 0", and the look-up does not insert
    // an entry into the recorded values.
    EXPECT_EQ(h->values.count(UIF_ATTR_IMAGE) ? h->values[UIF_ATTR_IMAGE] : 0, k.image);
    EXPECT_EQ(h->values.count(UIF_ATTR_SET_STATE) ? h->values[UIF_ATTR_SET_STATE] : 0, k.state);
    if (k.help == nullptr) {
      EXPECT_EQ(c->help_text, nullptr);
    } else {
      ASSERT_NE(c->help_text, nullptr);
      EXPECT_EQ(std::u16string(c->help_text), k.help);
    }
  }
  // One child names an image, so exactly one bitmap may have been made. The check is fatal because
  // the next line indexes the list.
  ASSERT_EQ(fake_bitmaps().size(), 1u);
  // X bitmaps store the leftmost pixel in the lowest bit, so each row comes out mirrored from its
  // hex value: 0x05 has bits 0 and 2 set and reads 1010 from the left, padded to the 8 bits of its
  // byte.
  EXPECT_EQ(fake_bitmaps()[0], "4x2/8:10100000|01010000");

  // Each activate attribute in one modify runs the callbacks once.
  uif_set_callback("btns", "push", &record_cb, nullptr, 0, nullptr, 0);
  // The same attribute twice in one list, to show that repeats are not merged into a single run:
  // the recorder must hold two entries after one modify call.
  uifAttribute twice[] = {{UIF_ATTR_ACTIVATE, 1, 0}, {UIF_ATTR_ACTIVATE, 1, 0}};
  _uif_component_modify(comp("btns", "push"), twice, 2);
  EXPECT_EQ(seen(), (std::vector<std::string>{"push:1", "push:1"}));
}

// Shortcut texts come from the commands module: a command's key goes into
// the menu item, a button's own key to its accelerator.
int shortcut_text(uifComponent* c, const ZelWchar** text) {
  if (std::string(c->name) != "push") return 0;
  *text = u"Ctrl+S";
  return 1;
}
// Gives chk the key F5 with shift and alt. The back end's log prints the modifiers as digits in
// the order of these parameters, so shift 1, ctrl 0, alt 1 shows up as "101" in the test below.
int own_key(uifComponent* c, const ZelWchar** key, int32_t* shift, int32_t* ctrl, int32_t* alt) {
  if (std::string(c->name) != "chk") return 0;
  *key = u"F5";
  *shift = 1;
  *ctrl = 0;
  *alt = 1;
  return 1;
}
// Counts refresh calls across the whole run of the program, not for one test, so a test that reads
// it has to set it to 0 first.
int refreshed = 0;
int refresh(uifComponent*) { return ++refreshed; }

TEST_F(ClassesTest, ShortcutTextsAndItemRefreshGoThroughTheCommandsLinks) {
  // Value-initialised, so the links this test does not fill in are null. The links must be in
  // place before the device is opened, as the shortcut texts are asked for and the items refreshed
  // while the components come up.
  uifClassSeams seams{};
  seams.command_shortcut_text = &shortcut_text;
  seams.own_shortcut = &own_key;
  seams.command_item_refresh = &refresh;
  _uif_set_class_seams(&seams);
  refreshed = 0;
  write("sys", "arrow.bmp", kArrow);
  ASSERT_EQ(open("btns", kButtons), 0);
  EXPECT_TRUE(logged("NtAppendMenuShortcut push Ctrl+S"));
  EXPECT_TRUE(logged("NtSetButtonAccelerator chk 101"));
  // Neither count can be negative, so a sum of 0 proves both are 0: the radio, for which both
  // stubs answer 0, gets no menu shortcut and no accelerator.
  EXPECT_EQ(log_count("NtAppendMenuShortcut rad Ctrl+S") + log_count("NtSetButtonAccelerator rad 101"), 0);
  // push, defer and the two CheckButtons refresh from their command; the radio does not.
  EXPECT_EQ(refreshed, 4);
}

// Positions outside 0 to 100 are moved to the nearer end and still count as success. For example
// 150 is stored as 100 and -5 as 0, both with a warning and answer 0, while the end values 0 and
// 100 pass without one.
TEST_F(ClassesTest, GaugePositionsAreClampedWithAWarning) {
  ASSERT_EQ(open("gauges", "Popup Title \"G\"\ngauge Done Gauge Orientation Vertical\n"), 0);
  // The record is fetched once and read again after each set call, so the setter has to change it
  // in place for the checks in the loop to see the new position.
  auto* data = static_cast<uifGaugeData*>(comp("gauges", "gauge")->class_data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->orientation, 1);
  struct Case {
    int32_t given;
    int32_t shown;
    bool warned;
  };
  const Case cases[] = {{40, 40, false}, {150, 100, true}, {-5, 0, true}, {100, 100, false},
                        {0, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.given);
    std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_gauge_set_position("gauges", "gauge", k.given), 0); });
    EXPECT_EQ(data->position, k.shown);
    // The warning quotes the value the caller gave, not the clamped one. The comparison with the
    // flag works both ways: it also fails when a valid position produces the warning.
    EXPECT_EQ(err.find("Invalid position (value = " + std::to_string(k.given) +
                       ") specified for gauge") != std::string::npos,
              k.warned)
        << err;
  }
  // A component that does not exist is a failure, unlike a position out of range: the answer is 4
  // and the message names both the device and the component.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_gauge_set_position("gauges", "nothing", 5), 4); });
  EXPECT_NE(err.find("Error: gauge set position on wrong/missing component (gauges,nothing)"),
            std::string::npos);
}

// Minimum, maximum and value are judged as one set, and either all three are taken or none. The
// test goes through the class's modify answer, then the public setter, then a user event, with the
// same scrollbar record throughout, so later steps start from the values earlier ones left.
TEST_F(ClassesTest, ScrollbarTakesConsistentSetsOnly) {
  ASSERT_EQ(open("scrolls", "Popup Title \"S\"\nbar Bar Scrollbar\n"), 0);
  uifComponent* bar = comp("scrolls", "bar");
  auto* data = static_cast<uifScrollbarData*>(bar->class_data);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->maximum, 99);
  EXPECT_TRUE(logged("NtScrollbarSetValues bar 0 0 99"));
  // The rows run in order against one scrollbar. After the first row it holds 0 to 50 at 25, and
  // the three rejected rows must leave exactly that until the last row replaces it. That last row
  // has its value equal to the minimum, which is allowed.
  struct Case {
    int32_t minimum, maximum, value;
    bool playback;  // the value comes as the trail's playback value
    int answer;
    const char* error;  // "" none
  };
  const Case cases[] = {
      {0, 50, 25, false, 1, ""},
      {10, 5, 7, false, 0, "UIF *ERROR*: Error: Invalid  parameters (10,5,7) for scrollbar (scrolls,bar)"},
      {0, 10, 11, false, 0, "UIF *ERROR*: Error: Invalid  parameters (0,10,11) for scrollbar"},
      {0, 10, 11, true, 0, "UIF TRAIL_ERROR: Error: Invalid  parameters (0,10,11) for scrollbar"},
      {5, 20, 5, true, 1, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    // A full copy rather than a pointer: the record is changed in place, and a pointer would
    // compare it with itself.
    uifScrollbarData before = *data;
    // The value stands before its limits in the list, so it cannot be judged on arrival. In the
    // second row 7 fits the range 0 to 50 then in force, yet it must not stick, because the limits
    // 10 and 5 that follow make the whole set invalid.
    uifAttribute a[] = {{k.playback ? UIF_ATTR_SCROLL_PLAYBACK : UIF_ATTR_SCROLL_VALUE, k.value, 0},
                        {UIF_ATTR_SCROLL_MIN, k.minimum, 0},
                        {UIF_ATTR_SCROLL_MAX, k.maximum, 0}};
    int answer = 0;
    std::string err = uif_stderr_of([&] { answer = _uif_class_modify_answer(bar, a, 3); });
    EXPECT_EQ(answer, k.answer);
    if (*k.error == 0) {
      EXPECT_EQ(err, "");
      EXPECT_EQ(data->value, k.value);
      EXPECT_EQ(data->minimum, k.minimum);
      EXPECT_EQ(data->maximum, k.maximum);
    } else {
      // The same bad set is reported under a different heading depending on where the value came
      // from: an ordinary value gives "UIF *ERROR*", a playback value "UIF TRAIL_ERROR". The
      // answer is 0 in both cases.
      EXPECT_NE(err.find(k.error), std::string::npos) << err;
      EXPECT_EQ(data->value, before.value);  // the old values stay
      EXPECT_EQ(data->minimum, before.minimum);
      EXPECT_EQ(data->maximum, before.maximum);
    }
  }
  // The public setter: both steps go to the control; a bad set fails as a whole.
  EXPECT_EQ(uif_scrollbar_set_params("scrolls", "bar", 0, 200, 2, 20, 100), 0);
  EXPECT_TRUE(logged("NtScrollbarSetLineStep bar 2"));
  EXPECT_TRUE(logged("NtScrollbarSetPageStep bar 20"));
  int32_t position = -1;
  EXPECT_EQ(uif_scrollbar_get_position("scrolls", "bar", &position), 0);
  EXPECT_EQ(position, 100);
  // Minimum 10 lies above maximum 5, so the call answers 4. The position read back afterwards is
  // still 100, not the 7 that came with the bad limits.
  uif_stderr_of([&] { EXPECT_EQ(uif_scrollbar_set_params("scrolls", "bar", 10, 5, 1, 1, 7), 4); });
  EXPECT_EQ(uif_scrollbar_get_position("scrolls", "bar", &position), 0);
  EXPECT_EQ(position, 100);

  // A user's move: the action is seen during the dispatch and cleared after.
  int32_t seen_action = -1;
  // The callback is passed as a plain function pointer, so its lambda cannot capture a local
  // variable; a static pointer carries the address in instead. It is assigned in a separate
  // statement because a static's initialiser runs once, while the local it points to is new on
  // every run of the test.
  static int32_t* s_seen;
  s_seen = &seen_action;
  uif_set_callback("scrolls", "bar",
                   [](void*, intptr_t, uifCallbackInfo*) {
                     uif_scrollbar_get_reason("scrolls", "bar", s_seen);
                   },
                   nullptr, 0, nullptr, 0);
  // Action 7 and new value 42. The callback asks for the reason while the event is being
  // dispatched and gets 7; the same question afterwards gets 0. The value, in contrast, stays in
  // the record.
  _uif_scrollbar_event(bar, 7, 42);
  EXPECT_EQ(seen_action, 7);
  int32_t after = -1;
  EXPECT_EQ(uif_scrollbar_get_reason("scrolls", "bar", &after), 0);
  EXPECT_EQ(after, 0);
  EXPECT_EQ(data->value, 42);
}

// Creation treats a bad set differently from a modify. The value 50 cannot lie between 60 and 40,
// so the three numbers are dropped for the defaults 0, 0 and 99, without a message. The increment
// does not depend on them and is kept, and the bad orientation is reported but does not stop the
// creation.
TEST_F(ClassesTest, ScrollbarCreateDropsAnInconsistentSetSilently) {
  // 96, 97 and 98 have no names in files: the creation list is given in code.
  uifComponent* c = _uif_component_new("bar", UIF_SCROLLBAR);
  uifAttribute a[] = {{UIF_ATTR_SCROLL_VALUE, 50, 0},
                      {UIF_ATTR_SCROLL_MIN, 60, 0},
                      {UIF_ATTR_SCROLL_MAX, 40, 0},
                      {UIF_ATTR_SCROLL_INCREMENT, 3, 0},
                      {UIF_ATTR_ORIENTATION, 5, 0}};
  void* handle = nullptr;
  std::string err = uif_stderr_of([&] {
    // The look-up by class returns the create function, which is then called directly with the
    // list of five attributes. The destroy function below is reached in the same way.
    handle = _uif_class_create(UIF_SCROLLBAR)(nullptr, "bar", c, a, 5);
  });
  ASSERT_NE(handle, nullptr);
  auto* data = static_cast<uifScrollbarData*>(c->class_data);
  EXPECT_EQ(data->value, 0);
  EXPECT_EQ(data->minimum, 0);
  EXPECT_EQ(data->maximum, 99);
  EXPECT_EQ(data->increment, 3);
  EXPECT_NE(err.find("Error: Invalid orientation \"5\" for scrollbar"), std::string::npos) << err;
  EXPECT_EQ(err.find("parameters"), std::string::npos);
  // The class's destroy releases its own record and clears the pointer. The component belongs to
  // no device, so the test has to free it: the name first, since it is reached through the
  // component.
  _uif_class_destroy(UIF_SCROLLBAR)(handle, c);
  EXPECT_EQ(c->class_data, nullptr);
  rlsmem(c->name);
  rlsmem(c);
}

// Panel value events: the call data follows the panel's DataType.
TEST_F(ClassesTest, PanelValueEventsByDataType) {
  ASSERT_EQ(open("panels",
                 "Popup Title \"P\"\n"
                 "num Number InputPanel DataType Integer\n"
                 "real Real InputPanel DataType Float PlaceBelow num\n"
                 "word Word InputPanel PlaceBelow real\n"
                 "shown Shown Prompt DataType Integer PlaceBelow word\n"),
            0);
  // Static because the callback below is converted to a plain function pointer and cannot capture.
  // It is emptied before each row, so a row sees its own events alone.
  static std::vector<std::string> events;
  // The call data has three shapes, and reading the wrong one would dereference a number. A Float
  // panel passes a pointer to a double, a panel without DataType passes a pointer to wide text,
  // and the Integer components pass the number itself in the pointer's bits.
  auto note = [](void*, intptr_t, uifCallbackInfo* info) {
    std::string name = info->component->name;
    if (name == "real") {
      events.push_back(name + "=" + std::to_string(*static_cast<double*>(info->call_data)));
    } else if (name == "word") {
      std::string text;
      // Cutting each wide character down to a char is good enough here because the table holds
      // plain ASCII text; a null pointer gives an empty string.
      for (auto* p = static_cast<const ZelWchar*>(info->call_data); p && *p; p++) text += char(*p);
      events.push_back(name + "=" + text);
    } else {
      events.push_back(name + "=" + std::to_string(reinterpret_cast<intptr_t>(info->call_data)));
    }
  };
  for (const char* name : {"num", "real", "word", "shown"}) {
    uif_set_callback("panels", name, note, nullptr, 0, nullptr, 0);
  }
  auto* real = static_cast<uifPanelData*>(comp("panels", "real")->class_data);
  ASSERT_NE(real, nullptr);
  ASSERT_EQ(real->data_type, UIF_PANEL_FLOAT);
  // The last value shown and its text, as uif_set_value leaves them.
  real->float_value = 0.1;
  // The panel's old text is released before the pointer is overwritten, or it would leak. The
  // replacement is an allocated copy, as the panel's text is memory that gets released, which a
  // literal could not be.
  rlsmem(real->text);
  real->text = _uif_dup_wstring(u"0.10");
  struct Case {
    const char* name;
    const char16_t* text;
    const char* event;  // "" nothing dispatched
  };
  // Text that is not a number as a whole dispatches nothing: "4x" is refused rather than read as
  // 4, and an empty Integer panel is silent too. A panel without DataType passes its text on as it
  // is. The six decimals in the Float rows come from the conversion in the callback.
  const Case cases[] = {
      {"num", u"42", "num=42"},          {"num", u"", ""},
      {"num", u"4x", ""},                {"real", u"0.10", "real=0.100000"},
      {"real", u"2.5", "real=2.500000"}, {"real", u"abc", ""},
      {"word", u"free text", "word=free text"},
      {"shown", u"-7", "shown=-7"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name));
    events.clear();
    _uif_panel_value_event(comp("panels", k.name), UIF_REASON_CR, k.text);
    if (*k.event == 0) {
      EXPECT_TRUE(events.empty());
    } else {
      EXPECT_EQ(events, std::vector<std::string>{k.event});
    }
  }
}

TEST_F(ClassesTest, PopupKeepsKeepOnClose) {
  ASSERT_EQ(open("pops", "Popup Title \"P\"\nlab Text Label\n"), 0);
  uifComponent* pop = _uif_db_find(UIF_SPACE_LIVE, "pops");
  intptr_t keep = -1;
  // For an inquiry the attribute's value is the address where the answer is to be stored, so one
  // request can be used for every row as long as "keep" lives.
  uifAttribute ask{UIF_ATTR_KEEP_ON_CLOSE, reinterpret_cast<intptr_t>(&keep), 0};
  struct Case {
    intptr_t set;  // -1: inquire only
    intptr_t answer;
  };
  // The setting starts as 1 and is kept as a truth value, so 5 reads back as 1. Each row expects a
  // different answer from the one before, which means that an inquiry writing nothing could not
  // pass on the left-over value.
  const Case cases[] = {{-1, 1}, {0, 0}, {5, 1}};
  for (const Case& k : cases) {
    if (k.set >= 0) {
      uifAttribute a{UIF_ATTR_KEEP_ON_CLOSE, k.set, 0};
      EXPECT_EQ(_uif_component_modify(pop, &a, 1), 1);
    }
    EXPECT_EQ(_uif_component_inquire(pop, &ask, 1), 1);
    EXPECT_EQ(keep, k.answer) << k.set;
  }
  EXPECT_TRUE(logged("create NtCreatePopup pops"));
  EXPECT_TRUE(logged("NtManagePopup pops"));
}

TEST_F(ClassesTest, GraphicsSizeFromScreenSizeAndAspectRatio) {
  // A screen of 1000 by 800 and a client area of 600 by 300. Their different proportions, 80 and
  // 50 percent, reveal which of the two a size was worked out from.
  fake_set_sizes(1000, 800, 600, 300);
  struct Case {
    const char* device;
    int32_t class_id;
    const char* attributes;
    int32_t width, height;
  };
  // ScreenSize is a percentage of the available width, and AspectRatio is the height as a
  // percentage of the resulting width. For g3 that is 50% of 1000 = 500, then 20% of 500 = 100;
  // for g5 it is 10% of 600 = 60, then 150% of 60 = 90. Without AspectRatio the proportion of the
  // surrounding area is kept.
  const Case cases[] = {
      {"g1", UIF_POPUP, "", 750, 600},                        // 75% of the screen, its aspect
      {"g2", UIF_POPUP, "ScreenSize 50", 500, 400},
      {"g3", UIF_POPUP, "ScreenSize 50 AspectRatio 20", 500, 100},
      {"g4", UIF_CLIENT, "", 450, 225},                       // the MDI client area
      {"g5", UIF_CLIENT, "ScreenSize 10 AspectRatio 150", 60, 90},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.device);
    std::string res = std::string(k.class_id == UIF_CLIENT ? "Client" : "Popup") +
                      " Title \"G\"\narea Area Graphics " + k.attributes + "\n";
    ASSERT_EQ(open(k.device, res, k.class_id), 0);
    auto* data = static_cast<uifGraphicsData*>(comp(k.device, "area")->class_data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->width, k.width);
    EXPECT_EQ(data->height, k.height);
    // The log is not cleared between rows. That works because the five sizes are all different, so
    // an earlier row cannot supply the entry a later one looks for.
    EXPECT_TRUE(logged("size " + std::to_string(k.width) + "x" + std::to_string(k.height)));
    int32_t w = 0, h = 0;
    EXPECT_EQ(uif_pixmap_get_sizes(k.device, "area", &w, &h), 0);
    EXPECT_EQ(w, k.width);
    EXPECT_EQ(h, k.height);
  }
}

// Follows one area through modify, expose, resize, input and activate. The area remembers the
// window and size it was last told of, and later events and look-ups are answered from that
// memory.
TEST_F(ClassesTest, GraphicsEventsCarryTheAreaAndItsWindow) {
  ASSERT_EQ(open("gfx", "Popup Title \"G\"\narea Area Graphics ScreenSize 10\n"), 0);
  uifComponent* area = comp("gfx", "area");
  static std::vector<uifGraphicsEvent> events;
  events.clear();
  _uif_add_graphics_callback(area,
                             [](void*, intptr_t, uifCallbackInfo* info) {
                               // The event is copied out, not kept as a pointer, because the
                               // checks run after the whole series of dispatches.
                               events.push_back(*static_cast<uifGraphicsEvent*>(info->call_data));
                             },
                             nullptr, 0, 0xFFFF);
  // Resizing through modify tells the back end only when the size changed.
  uifAttribute same[] = {{UIF_ATTR_PREFERRED_WIDTH, 100, 0}, {UIF_ATTR_PREFERRED_HEIGHT, 75, 0}};
  _uif_component_modify(area, same, 2);
  EXPECT_TRUE(logged("NtResizeGraphics area 100x75"));
  // Without this the entry from the first modify would still be found, and the check that the
  // second one logged nothing could not pass.
  fake_log_clear();
  _uif_component_modify(area, same, 2);
  EXPECT_FALSE(logged("NtResizeGraphics area 100x75"));

  _uif_graphics_expose_event(area, 777);
  _uif_graphics_resize_event(area, 120, 90);
  // The input event brings a position but no size. Its recorded height must be the 90 that the
  // resize event before it set, so the order of these two calls matters.
  _uif_graphics_input_event(area, 8, 1, 0, 3.5f, 4.25f, 16);
  _uif_set_trail_mode(1);
  _uif_graphics_activate_event(area);  // not while a trail plays
  _uif_set_trail_mode(0);
  _uif_graphics_activate_event(area);
  // Five events are raised and four arrive, as the activation during trail playback is dropped.
  // The size check is fatal because the lines below index the list.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, 1);
  EXPECT_EQ(events[1].kind, 2);
  EXPECT_EQ(events[1].width, 120.0f);
  EXPECT_EQ(events[2].kind, 8);
  EXPECT_EQ(events[2].x, 3.5f);
  EXPECT_EQ(events[2].modifiers, 16);
  EXPECT_EQ(events[2].height, 90.0f);
  EXPECT_EQ(events[3].kind, 4);
  // The 777 was given once, with the expose event, and is still known afterwards. Asking for the
  // device itself instead of its area answers 0 with an error.
  EXPECT_EQ(uif_pixmap_get_window_ptr("gfx", "area"), 777);
  std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_pixmap_get_window_ptr("gfx", "gfx"), 0); });
  EXPECT_NE(err.find("uif_pixmap_get_window_ptr: Invalid component gfx@gfx"), std::string::npos);
}

// Clients: titles settled at the first showing, the stack in the order of
// showing, the focus client and its menu bar.
std::vector<std::string> menubars;
int load_menubar(const char* name) {
  menubars.push_back(name);
  return 1;
}
int restore_main() {
  menubars.push_back("(main)");
  return 1;
}

TEST_F(ClassesTest, ClientTitlesStackAndFocus) {
  uifClassSeams seams{};
  seams.load_menubar = &load_menubar;
  seams.restore_main_menubar = &restore_main;
  _uif_set_class_seams(&seams);
  menubars.clear();
  // The stack is shared by all client devices, so it is set up afresh here; the checks on counts
  // and positions below depend on starting from nothing.
  _uif_client_stack_init();
  struct Case {
    const char* level;
    const char* device;
    const char* resource;
    const char16_t* title;  // after the showing
    const char* warning;    // "" none
  };
  // The level decides what a missing title means. At "0" the title becomes a single blank without
  // a message; at "1" there is no title and a warning. A title with a line break is cut there, so
  // the text "Top\nmore" becomes "Top".
  const Case cases[] = {
      {"0", "c1", "Client\nlab Text Label\n", u" ", ""},
      {"1", "c2", "Client\nlab Text Label\n", nullptr, "Device has no window title: c2"},
      {"1", "c3", "Client Title \"Top\\nmore\" UseMenuBar \"bar3\"\nlab Text Label\n", u"Top",
       "<CR> in window title for c3 (truncated)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.device);
    // The level has to be set before the device is opened, since the title has already been
    // settled by the time open returns.
    uif_set_level(k.level);
    std::string err = uif_stderr_of([&] { ASSERT_EQ(open(k.device, k.resource, UIF_CLIENT), 0); });
    const ZelWchar* title = _uif_client_title(_uif_db_find(UIF_SPACE_LIVE, k.device));
    if (k.title == nullptr) {
      EXPECT_EQ(title, nullptr);
    } else {
      ASSERT_NE(title, nullptr);
      EXPECT_EQ(std::u16string(title), k.title);
    }
    if (*k.warning == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(k.warning), std::string::npos) << err;
    }
  }
  uif_set_level("2");
  int32_t n = 0;
  uifComponent* const* stack = _uif_client_stack(&n);
  ASSERT_EQ(n, 3);
  EXPECT_STREQ(stack[0]->name, "c1");
  EXPECT_STREQ(stack[2]->name, "c3");

  // Focus: a client with a menu bar loads it; one without brings back the main one.
  uifComponent* c3 = _uif_db_find(UIF_SPACE_LIVE, "c3");
  uifComponent* c1 = _uif_db_find(UIF_SPACE_LIVE, "c1");
  // The answer tells whether the focus changed: 1 the first time, 0 for the repeat. The list of
  // menu bars confirms it, holding "bar3" once.
  EXPECT_EQ(_uif_set_focus_client(c3), 1);
  EXPECT_EQ(_uif_set_focus_client(c3), 0);
  EXPECT_STREQ(uif_get_focus_client_name(), "c3");
  EXPECT_EQ(_uif_activate_client(nullptr, c1), 1);
  EXPECT_EQ(menubars, (std::vector<std::string>{"bar3", "(main)"}));
  std::string dump = uif_stderr_of([] { uif_dump_client_stack(); });
  // The dump counts clients from 1, so stack[2] is printed as client 3 and c1, at stack[0], as
  // client 1.
  EXPECT_NE(dump.find("\nUIF Client Stack: 3 active clients"), std::string::npos);
  EXPECT_NE(dump.find("\nClient 3 : Title Top"), std::string::npos);
  EXPECT_NE(dump.find("\nCurrent Focus: Client 1"), std::string::npos) << dump;

  // Hiding the focus client takes it off the stack: it is no longer the focus.
  _uif_unmanage(c1);
  EXPECT_EQ(_uif_get_focus_client(), nullptr);
  _uif_client_stack(&n);
  EXPECT_EQ(n, 2);
  // During playback the back end's active client becomes the focus client.
  _uif_set_trail_mode(1);
  fake_set_active_client(c3);
  _uif_unmanage(_uif_db_find(UIF_SPACE_LIVE, "c2"));
  _uif_set_trail_mode(0);
  EXPECT_EQ(_uif_get_focus_client(), c3);
  // Destroying a client takes it off the stack.
  _uif_destroy_device(c3, UIF_SPACE_LIVE);
  _uif_client_stack(&n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(_uif_get_focus_client(), nullptr);
  std::string empty = uif_stderr_of([] { uif_dump_client_stack(); });
  EXPECT_NE(empty.find("\nNo current focus set"), std::string::npos) << empty;
}

// Both refusals answer 4, but their severity differs: a window of the wrong class gives a warning,
// an unknown name an error. A successful raise reaches the back end as an attribute on the
// client's handle.
TEST_F(ClassesTest, RaiseOnlyAClient) {
  ASSERT_EQ(open("cl", "Client Title \"C\"\nlab Text Label\n", UIF_CLIENT), 0);
  ASSERT_EQ(open("pp", "Popup Title \"P\"\nlab Text Label\n"), 0);
  struct Case {
    const char* window;
    int answer;
    const char* message;
  };
  const Case cases[] = {
      {"cl", 0, ""},
      {"pp", 4, "UIF WARNING: uif_raise: Invalid window type pp"},
      {"none", 4, "UIF *ERROR*: uif_raise: Invalid window name none"},
  };
  for (const Case& k : cases) {
    std::string err = uif_stderr_of([&] { EXPECT_EQ(uif_raise(k.window), k.answer); });
    if (*k.message == 0) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(k.message), std::string::npos) << err;
    }
  }
  EXPECT_EQ(fake_of(_uif_db_find(UIF_SPACE_LIVE, "cl"))->values[UIF_ATTR_RAISE], 1);
}

// Tool bars: the dock side, separators turned to match, and tool buttons
// bound through their commands' action paths in the current menu bar.
uifComponent* s_menubar = nullptr;
uifComponent* current_menubar() { return s_menubar; }
int cascade_runs = 0;

// Builds a component in code, with no resource text behind it. Without a parent the component
// becomes its own device; with one it takes over the parent's device, so that must already be set
// when the child is made.
uifComponent* code_item(const char* name, int32_t class_id, const char16_t* label,
                        uifComponent* parent) {
  uifComponent* c = _uif_component_new(name, class_id);
  _uif_attr_list_append(&c->attributes, UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(label));
  c->parent = parent;
  c->device = parent != nullptr ? parent->device : c;
  if (parent != nullptr) _uif_add_children(parent, &c, 1);
  return c;
}

// Gives a component built in code a back end handle. The record has to be made first, because the
// create function called on the next line is taken from it.
void give_window(uifComponent* c) {
  c->widget = _uif_new_widget_record(c->class_id);
  c->widget->handle = c->widget->create(nullptr, c->name, c, nullptr, 0);
}

// A tool button names a command, the command holds an action path, and the path is walked through
// the menu bar's labels to a menu item, the target. The test builds all of these links, lets
// managing the tool bar resolve them, presses the buttons, and then removes the targets.
TEST_F(ClassesTest, ToolBarBindsButtonsThroughActionPaths) {
  // The menu bar: File -> the menu "filemenu" with Open... and Word Wrap.
  s_menubar = _uif_component_new("mainbar", UIF_MENU_BAR);
  s_menubar->device = s_menubar;
  uifComponent* file = code_item("file", UIF_CASCADE_BUTTON, u"&File", s_menubar);
  _uif_attr_list_append(&file->attributes, UIF_ATTR_REFERENCE_ENTITY,
                        reinterpret_cast<intptr_t>(u"filemenu"));
  _uif_add_callback(file, UIF_REASON_ACTIVATE,
                    [](void*, intptr_t, uifCallbackInfo*) { cascade_runs++; }, nullptr, 0, 1);
  uifComponent* menu = code_item("filemenu", UIF_MENU, nullptr, nullptr);
  // The cascade refers to its menu by name, not by pointer. The menu must therefore be registered
  // under that name for the walk, and for the callback set by device name below, to find it.
  ASSERT_TRUE(_uif_db_register(UIF_SPACE_LIVE, menu));
  uifComponent* open_item = code_item("open", UIF_PUSH_BUTTON, u"&Open...", menu);
  uifComponent* wrap = code_item("wrap", UIF_CHECK_BUTTON, u"Word &Wrap", menu);
  give_window(open_item);
  give_window(wrap);
  uif_set_callback("filemenu", "open", &record_cb, nullptr, 0, nullptr, 0);
  uifClassSeams seams{};
  seams.current_menubar = &current_menubar;
  _uif_set_class_seams(&seams);
  cascade_runs = 0;

  write("sys", "tools.res",
        "ToolBar AttachleftToForm\n"
        "openbtn Open PushButton Action \"OPENCMD\"\n"
        "sep Sep Separator\n"
        "wrapbtn Wrap PushButton Action \"wrapcmd\"\n"
        "badbtn Bad PushButton Action \"badcmd\"\n");
  made("tools");
  _uif_set_pending_class(UIF_TOOL_BAR);
  uifComponent* bar = _uif_create_device("tools", "tools", UIF_SPACE_LIVE);
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(_uif_realize(bar, nullptr), 1);
  intptr_t orientation = 0;
  EXPECT_TRUE(_uif_attr_list_last(&comp("tools", "sep")->attributes, UIF_ATTR_ORIENTATION,
                                  &orientation));
  EXPECT_EQ(orientation, 2) << "a side dock lays separators horizontally";
  EXPECT_EQ(static_cast<uifToolBarData*>(bar->class_data)->dock_side, UIF_ATTR_ATTACH_LEFT_FORM);

  // The commands module keeps a record on each Command child.
  uifToolCommand commands[] = {{const_cast<ZelWchar*>(u"opencmd"), const_cast<ZelWchar*>(u"fi/OP"), nullptr},
                               {const_cast<ZelWchar*>(u"wrapcmd"), const_cast<ZelWchar*>(u"nothing/File/word"), nullptr},
                               {const_cast<ZelWchar*>(u"badcmd"), const_cast<ZelWchar*>(u"Edit/Cut"), nullptr}};
  std::vector<uifComponent*> children;
  // Taken by reference, as each child has to point at the array's own element; the targets are
  // read back from the array after the binding.
  for (uifToolCommand& command : commands) {
    uifComponent* child = code_item(narrow_of(command.name).c_str(), UIF_COMMAND, nullptr, bar);
    child->class_data = &command;
    children.push_back(child);
  }
  fake_log_clear();
  // Showing the bar does the binding. A command that cannot be resolved is reported, but does not
  // keep the bar from being managed. The action "OPENCMD" finds the command "opencmd", so names
  // are compared without regard to case.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_manage(bar), 1); });
  EXPECT_NE(err.find("Toolbar invalid action badcmd"), std::string::npos) << err;
  EXPECT_EQ(commands[0].target, open_item);
  EXPECT_EQ(commands[1].target, wrap);
  EXPECT_EQ(commands[2].target, nullptr);
  EXPECT_EQ(cascade_runs, 2) << "each walk opens the File cascade";
  EXPECT_TRUE(logged("NtManageToolBar tools 31"));
  EXPECT_TRUE(logged("NtInitToolButton openbtn"));

  // Pressing the tool buttons acts on their targets.
  _uif_dispatch_event(comp("tools", "openbtn"), UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(seen(), std::vector<std::string>{"open:1"});
  fake_log_clear();
  // The press changes the menu's check item, and the new state then comes back to the tool button.
  // Two presses go from 0 to 1 and back to 0, with the log cleared in between so that each change
  // is looked for on its own.
  _uif_dispatch_event(comp("tools", "wrapbtn"), UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(_uif_toggle_state(wrap), 1);
  EXPECT_TRUE(logged("NtSetToolButtonStateValue wrapbtn 11 1")) << "the button follows the check";
  fake_log_clear();
  _uif_dispatch_event(comp("tools", "wrapbtn"), UIF_REASON_ACTIVATE, nullptr);
  EXPECT_EQ(_uif_toggle_state(wrap), 0);
  EXPECT_TRUE(logged("NtSetToolButtonStateValue wrapbtn 10 0"));

  // A target that goes away is forgotten.
  _uif_destroy_device(menu, UIF_SPACE_LIVE);
  EXPECT_EQ(commands[0].target, nullptr);
  _uif_dispatch_event(comp("tools", "openbtn"), UIF_REASON_ACTIVATE, nullptr);
  // The records live in a local array. The children must let go of them now, because the tool bar
  // is still alive when the test ends and would be left pointing into dead stack memory.
  for (uifComponent* child : children) child->class_data = nullptr;
  _uif_destroy_tree(&s_menubar);
}

}  // namespace
