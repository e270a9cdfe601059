// Dispatch and window scenarios through the fake back end: events in,
// callbacks seen, queues and lists out.
#include "uif/uifsrc/tests/window_fixture.h"

namespace {

// Several tests lean on details of this dialog: both radio buttons carry SetOn, "name" is the
// first text entry, "notes" has a resource value to return to, and "kept" alone has SaveContents.
const char kDialog[] =
    "Popup Title \"A dialog\"\n"
    "name \"Name\" InputPanel\n"
    "notes Notes TextArea Value \"first line\" PlaceBelow name\n"
    "kept Kept List SaveContents items ( a b ) PlaceBelow notes\n"
    "one One RadioButton SetOn PlaceBelow kept\n"
    "two Two RadioButton SetOn PlaceBelow one\n"
    "ok OK PushButton PlaceBelow two\n"
    "cancel Cancel PushButton PlaceBelow two\n"
    "go Go PushButton PlaceBelow two\n";

class DispatchTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    write("sys", "dlg.res", kDialog);
    write("sys", "small.res",
          "Popup Title \"Small\"\nok OK PushButton\ncancel Cancel PushButton\n");
    // The one resource whose top is a Client; creating a client window from the popup resource
    // "small" is refused.
    write("sys", "doc.res", "Client Title \"Document\"\nlab Text Label\n");
  }
};

// Scripts of one event: what callbacks ran and whether the popup is still live.
TEST_F(DispatchTest, OkVetoAndCancelClose) {
  // A veto holds the window open for "ok" but not for "cancel", and "go" does not close it even
  // without a veto.
  struct Case {
    const char* button;
    bool veto;
    bool open_after;
  };
  const Case cases[] = {
      {"ok", false, false},
      {"ok", true, true},
      {"cancel", true, false},
      {"go", false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.button) + (k.veto ? " vetoed" : ""));
    ASSERT_EQ(popup("dlg", "dlg"), 0);
    // The vetoing callback records itself first, so seen() has the same single entry with and
    // without a veto.
    uif_set_callback("dlg", k.button, k.veto ? [](void*, intptr_t, uifCallbackInfo* info) {
      record_cb(nullptr, 0, info);
      uif_callback_veto(1);
    } : &record_cb, nullptr, 0, nullptr, 0);
    // Cleared on each round so that the comparison sees just this press.
    seen().clear();
    // A veto makes the press answer 0 even for "cancel", whose window closes anyway; the answer
    // does not tell whether the popup is still open.
    EXPECT_EQ(press("dlg", k.button), k.veto ? 0 : 1);
    EXPECT_EQ(seen(), std::vector<std::string>{std::string(k.button) + ":1"});
    EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "dlg") != nullptr, k.open_after);
    // A case that left the popup open has to close it here, or the next round would not start from
    // a closed "dlg".
    uifComponent* live = _uif_db_find(UIF_SPACE_LIVE, "dlg");
    if (live != nullptr) _uif_close_window(live);
    // Closing is finished by the deferred lists, and no dispatch is running here to process them.
    _uif_run_deferred_work();
  }
}

TEST_F(DispatchTest, InsensitiveButtonRefusesButTakesRelease) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  // Shows the popup first. The refusal below covers "not visible" as well as "not sensitive", so
  // an unshown button would be refused for the wrong reason.
  _uif_process_create_list();
  uif_set_callback("dlg", "go", &record_cb, nullptr, 0, nullptr, 0);
  // Attaches the same recorder to the release reason with data 7, which appears as the third part
  // of "go:257:7"; entries with data 0 have two parts.
  uifAttribute release{UIF_OPT_CALLBACK_REASON, UIF_REASON_RELEASE, 0};
  EXPECT_EQ(uif_set_callback("dlg", "go", &record_cb, nullptr, 7, &release, 1), 1);
  EXPECT_EQ(uif_set_active("dlg", "go", 0), 0);
  // Answers 2 when the button is already in the state asked for, against 0 for a real change.
  EXPECT_EQ(uif_set_active("dlg", "go", 0), 2);
  seen().clear();
  std::string err = uif_stderr_of([&] { press("dlg", "go"); });
  EXPECT_NE(err.find("Component is either not sensitive or not visible (go@dlg)"),
            std::string::npos);
  EXPECT_TRUE(seen().empty());
  // An inactive button refuses activation but lets the release through to its callback.
  press("dlg", "go", UIF_REASON_RELEASE);
  EXPECT_EQ(seen(), std::vector<std::string>{"go:257:7"});
}

// Only the outermost dispatch runs the lists: a popup closed inside a nested
// dispatch stays addressable until the outer one ends.
TEST_F(DispatchTest, NestedDispatchDefersTheDestroyList) {
  ASSERT_EQ(popup("pop", "small", false), 0);
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  _uif_process_create_list();
  // Static because a lambda passed as a plain function pointer cannot capture locals.
  static bool s_inner_live = false;
  static bool s_after_inner = false;
  uif_set_callback(
      "pop", "cancel", [](void*, intptr_t, uifCallbackInfo* info) { record_cb(nullptr, 0, info); },
      nullptr, 0, nullptr, 0);
  uif_set_callback(
      "dlg", "go",
      [](void*, intptr_t, uifCallbackInfo* info) {
        record_cb(nullptr, 0, info);
        // Runs inside the dispatch of "go", so the cancel callback runs at once but the closing of
        // "pop" only gets queued.
        _uif_dispatch_by_name("pop", "cancel", UIF_REASON_ACTIVATE, nullptr);
        // Read between the end of the inner dispatch and the end of the outer one, the single
        // moment at which "pop" is closed but must still be found, together with its children.
        s_after_inner = _uif_db_find(UIF_SPACE_LIVE, "pop") != nullptr;
        s_inner_live = _uif_find_component("pop", "ok", UIF_SPACE_LIVE) != nullptr;
      },
      nullptr, 0, nullptr, 0);
  press("dlg", "go");
  EXPECT_EQ(seen(), (std::vector<std::string>{"go:1", "cancel:1"}));
  EXPECT_TRUE(s_after_inner);
  EXPECT_TRUE(s_inner_live);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "pop"), nullptr);  // a non-blocking popup goes
  // It is not kept in the hidden space either, unlike a closed blocking popup, which waits there
  // to be reopened.
  EXPECT_EQ(_uif_db_find(UIF_SPACE_HIDDEN, "pop"), nullptr);
}

TEST_F(DispatchTest, QueuedTwiceIsDestroyedOnce) {
  ASSERT_EQ(popup("pop", "small", false), 0);
  _uif_process_create_list();
  uifComponent* pop = _uif_db_find(UIF_SPACE_LIVE, "pop");
  EXPECT_EQ(_uif_queue_destroy(pop), 1);
  // Queueing again is not an error: it answers 1, as does Destroy() on the queued window.
  EXPECT_EQ(_uif_queue_destroy(pop), 1);
  EXPECT_EQ(Destroy("pop"), 1);
  // Leaves just the calls of the destroy pass in the log, so the count of 1 proves that three
  // requests gave one destroy.
  fake_log_clear();
  EXPECT_EQ(_uif_process_destroy_list(), 0);
  EXPECT_EQ(log_count("destroy pop"), 1);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "pop"), nullptr);
  // Once the record is gone the name cannot be resolved, and a warning is given instead.
  std::string err = uif_stderr_of([] { Destroy("pop"); });
  EXPECT_NE(err.find("Device pop not found in destroy."), std::string::npos);
}

// A popup whose unmanage fails (its last shown child's answer) is
// destroyed all the same.
TEST_F(DispatchTest, FailedUnmanageStillDestroys) {
  // A copy of the fixture's operations in which just unmanage differs, answering 0 for failure.
  uifClassOps failing = ops_;
  failing.unmanage = [](void*, uifComponent*) { return 0; };
  _uif_set_core_class_ops(UIF_CHECK_BUTTON, &failing);
  // The check button is the sole child, so its failing answer becomes that of the whole popup.
  write("sys", "failing.res", "Popup Title \"Failing\"\nchk Check CheckButton\n");
  ASSERT_EQ(popup("pop", "failing", false), 0);
  _uif_process_create_list();
  _uif_queue_destroy(_uif_db_find(UIF_SPACE_LIVE, "pop"));
  // The pass reports the failure with -1, yet the record is gone afterwards.
  EXPECT_EQ(_uif_process_destroy_list(), -1);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "pop"), nullptr);
}

// A popup opened and closed in one callback is never shown.
TEST_F(DispatchTest, PopupClosedInTheCallbackThatMadeItIsNotShown) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  _uif_process_create_list();
  made("quick");
  made("brief");
  uif_set_callback(
      "dlg", "go",
      [](void*, intptr_t, uifCallbackInfo*) {
        uif_create_blocking_popup("quick", "small", nullptr, 0);
        uif_remove_window("quick");
        uif_create_popup("brief", "small", nullptr, 0);
        _uif_destroy_device(_uif_db_find(UIF_SPACE_LIVE, "brief"), UIF_SPACE_LIVE);
      },
      nullptr, 0, nullptr, 0);
  // Drops the calls made while "dlg" was being shown, so the counts below concern the press alone.
  fake_log_clear();
  press("dlg", "go");
  EXPECT_EQ(log_count("manage quick"), 0);
  EXPECT_EQ(log_count("manage brief"), 0);
  // The blocking popup still ends up hidden, available for reopening, though it was not shown
  // once.
  EXPECT_NE(_uif_db_find(UIF_SPACE_HIDDEN, "quick"), nullptr);
}

TEST_F(DispatchTest, DeferredNavigationRunsAfterTheCallback) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  uifComponent* dlg = _uif_db_find(UIF_SPACE_LIVE, "dlg");
  // The dialog resource has no table, so one is built by hand. Its device and parent are set
  // before it joins the dialog, so that it can be found as "tab" in "dlg".
  uifComponent* table = _uif_component_new("tab", UIF_INPUT_TABLE);
  table->device = dlg;
  table->parent = dlg;
  ASSERT_TRUE(_uif_add_children(dlg, &table, 1));
  ASSERT_EQ(_uif_add_callback(table, UIF_REASON_NAVIGATE, &record_cb, nullptr, 0, 1), 1);
  uif_set_callback(
      "dlg", "go",
      [](void*, intptr_t, uifCallbackInfo* info) {
        // Static because the navigation runs after this callback has returned, when a local would
        // no longer exist.
        static uifNavigateData data{2, 3, 2};
        // Dispatched before "go" records itself, yet seen() has "go:1" first: a navigation raised
        // inside a callback is queued until that callback ends.
        _uif_dispatch_by_name("dlg", "tab", UIF_REASON_NAVIGATE, &data);
        record_cb(nullptr, 0, info);
      },
      nullptr, 0, nullptr, 0);
  _uif_process_create_list();
  press("dlg", "go");
  EXPECT_EQ(seen(), (std::vector<std::string>{"go:1", "tab:9"}));
  EXPECT_EQ(_uif_navigate_queued(), 0);
}

TEST_F(DispatchTest, UnresolvedOkIsAttachedAtRealisation) {
  // There is no "dlg" yet, so the call answers -1 and warns, but the request is kept and counted
  // as unresolved.
  std::string err = uif_stderr_of(
      [] { EXPECT_EQ(uif_set_callback("dlg", "ok", &record_cb, nullptr, 5, nullptr, 0), -1); });
  EXPECT_NE(err.find("Unresolved callback for device dlg, component ok"), std::string::npos);
  EXPECT_EQ(_uif_unresolved_count(), 1);
  // Creating the window matches the waiting request to its "ok" button and takes it off the list,
  // which the message reports.
  err = uif_stderr_of([&] { ASSERT_EQ(popup("dlg", "dlg"), 0); });
  EXPECT_NE(err.find("Removing unresolved callback for device dlg component ok"),
            std::string::npos);
  EXPECT_EQ(_uif_unresolved_count(), 0);
  _uif_process_create_list();
  press("dlg", "ok");
  // The data value 5 given before the window existed reaches the callback unchanged.
  EXPECT_EQ(seen(), std::vector<std::string>{"ok:1:5"});
  // A device that exists without the component: a warning, nothing queued.
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  err =
      uif_stderr_of([] { uif_set_callback("dlg", "nothere", &record_cb, nullptr, 0, nullptr, 0); });
  EXPECT_NE(err.find("Unable to find component nothere in device dlg"), std::string::npos);
  // Just a missing device makes a request wait. Here the device exists, so the component cannot
  // turn up later and the request is dropped.
  EXPECT_EQ(_uif_unresolved_count(), 0);
}

TEST_F(DispatchTest, TwoSetOnRadioButtonsKeepTheFirst) {
  std::string err = uif_stderr_of([&] { ASSERT_EQ(popup("dlg", "dlg"), 0); });
  // The clash is settled while the window is created: the first button in resource order keeps its
  // state and the later one is reset.
  EXPECT_NE(err.find("Multiple RadioButtons have SetOn in dlg@dlg reset two"), std::string::npos);
  EXPECT_EQ(uif_toggle_get_state("dlg", "one"), 1);
  EXPECT_EQ(uif_toggle_get_state("dlg", "two"), 0);
  EXPECT_STREQ(uif_radio_get_selected("dlg", "dlg"), "one");
  // Switching the second on switches the first off, and both hear 258.
  uifAttribute on{UIF_OPT_CALLBACK_REASON, UIF_REASON_RADIO_ON, 0};
  // Attached after creation, so the reset of "two" during set-up leaves no entry in seen().
  uif_set_callback("dlg", "one", &record_cb, nullptr, 0, &on, 1);
  uif_set_callback("dlg", "two", &record_cb, nullptr, 0, &on, 1);
  _uif_process_create_list();
  EXPECT_EQ(uif_toggle_set_state("dlg", "two", 1), 0);
  EXPECT_EQ(uif_toggle_get_state("dlg", "one"), 0);
  EXPECT_STREQ(uif_radio_get_selected("dlg", "dlg"), "two");
  // The button switched on hears first, then the one it switched off. Both get the same reason, so
  // a callback has to ask for the state to tell them apart.
  EXPECT_EQ(seen(), (std::vector<std::string>{"two:258", "one:258"}));
}

TEST_F(DispatchTest, FocusChainAndEnterButton) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  _uif_process_create_list();
  uifComponent* dlg = _uif_db_find(UIF_SPACE_LIVE, "dlg");
  uifComponent* name = comp("dlg", "name");
  uifComponent* ok = comp("dlg", "ok");
  // The dialog names no default button, and "ok" is chosen.
  EXPECT_EQ(dlg->default_button, ok);
  EXPECT_EQ(dlg->focus_component, name);  // the first text entry
  // The chain has two links: the dialog's partner window is the focus handle of "name", and the
  // partner of "name" is the handle of "ok".
  EXPECT_EQ(fake_of(dlg)->values[UIF_ATTR_PARTNER_WINDOW],
            reinterpret_cast<intptr_t>(name->widget->focus_handle));
  // The fake answers 0 for a value that was not set, so a null handle would let the comparison
  // below pass without any link.
  ASSERT_NE(ok->widget->handle, nullptr);
  EXPECT_EQ(fake_of(name)->values[UIF_ATTR_PARTNER_WINDOW],
            reinterpret_cast<intptr_t>(ok->widget->handle));
}

// Closing resets the fields from the resource, except SaveContents ones;
// reopening answers the same record.
TEST_F(DispatchTest, ReopenedPopupIsTheSameRecordWithFieldsReset) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  _uif_process_create_list();
  uifComponent* first = _uif_db_find(UIF_SPACE_LIVE, "dlg");
  // A writable array, because the text and list calls take pointers to non-const characters.
  ZelWchar typed[] = u"typed";
  ZelWchar* lines[] = {typed};
  // Overwrites "notes" and "kept" alike, so the only difference between them at reopening is
  // SaveContents.
  EXPECT_EQ(uif_manage_text("dlg", "notes", 1, 1, lines, nullptr, 0), 0);
  EXPECT_EQ(uif_list_set_entries("dlg", "kept", 1, lines, nullptr, 0), 0);
  press("dlg", "ok");
  // Closing moves the blocking popup's record to the hidden space instead of freeing it, which is
  // why the pointer can be compared after reopening.
  EXPECT_EQ(_uif_db_find(UIF_SPACE_HIDDEN, "dlg"), first);
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "dlg"), first);
  // "notes" returns to the value in its resource, while "kept" holds the typed entry and not its
  // original a and b.
  EXPECT_EQ(fake_of(comp("dlg", "notes"))->texts[UIF_ATTR_VALUE], u"first line");
  EXPECT_EQ(fake_of(comp("dlg", "kept"))->texts[UIF_ATTR_VALUE], u"typed");
}

// KeepOnClose alone leaves the standard buttons' callbacks; only
// ResetStdCallbacks clears them, "ok" included.
TEST_F(DispatchTest, OnlyResetStdCallbacksClearsStandardButtons) {
  struct Case {
    int32_t option;
    bool cleared;
  };
  const Case cases[] = {{UIF_OPT_KEEP_ON_CLOSE, false}, {UIF_OPT_RESET_STD_CALLBACKS, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.option);
    ASSERT_EQ(popup("dlg", "dlg"), 0);
    uif_set_callback("dlg", "ok", &record_cb, nullptr, 0, nullptr, 0);
    uif_set_callback("dlg", "cancel", &record_cb, nullptr, 0, nullptr, 0);
    _uif_process_create_list();
    // Closes the popup so that the next call reopens the hidden record, callbacks still attached.
    press("dlg", "cancel");
    // The option is passed at the reopening and not at the first creation.
    uifAttribute option{k.option, 1, 0};
    ASSERT_EQ(popup("dlg", "dlg", true, &option, 1), 0);
    // "ok" was not pressed in this round, so its callback is affected by the option and not by
    // having been used.
    EXPECT_EQ(_uif_has_callback(comp("dlg", "ok"), UIF_REASON_ACTIVATE, 1), k.cleared ? 0 : 1);
    EXPECT_EQ(_uif_has_callback(comp("dlg", "cancel"), UIF_REASON_ACTIVATE, 1), k.cleared ? 0 : 1);
    // Destroys the record instead of closing it; otherwise the second case would reopen it with
    // the callbacks and option of the first.
    _uif_destroy_device(_uif_db_find(UIF_SPACE_LIVE, "dlg"), UIF_SPACE_LIVE);
    _uif_device_reset();
  }
}

TEST_F(DispatchTest, NotifyInAndOutOfPlayback) {
  const char* app = _uif_seam_app_name();
  made(app);
  // A main window under the application's name is registered by hand, since this test opens no
  // window of its own.
  uifComponent* main = _uif_component_new(app, UIF_MAIN);
  ASSERT_TRUE(_uif_db_register(UIF_SPACE_LIVE, main));
  // A notification has no component, hence the null. The call answers -1 and counts as unresolved,
  // yet this is enough for uif_notify to find and run it.
  EXPECT_EQ(uif_set_callback("ping", nullptr, &record_cb, nullptr, 0, nullptr, 0), -1);
  EXPECT_EQ(_uif_unresolved_count(), 1);
  EXPECT_EQ(uif_notify("ping"), 1);
  EXPECT_EQ(seen(), std::vector<std::string>{"ping:259"});
  seen().clear();
  // In playback uif_notify still answers 1 but holds the callback back until the playback expects
  // that name.
  _uif_set_trail_mode(1);
  EXPECT_EQ(uif_notify("ping"), 1);
  EXPECT_TRUE(seen().empty());
  // A name that does not match answers 0 and leaves the pending "ping" in place for the next line.
  EXPECT_EQ(_uif_notify_expect("other"), 0);  // the wait returns at once
  EXPECT_EQ(_uif_notify_expect("ping"), 1);
  EXPECT_EQ(seen(), std::vector<std::string>{"ping:259"});
  // Playback is ended first, so that the notification without a callback takes the ordinary path
  // and is warned about.
  _uif_set_trail_mode(0);
  std::string err = uif_stderr_of([] { uif_notify("nobody"); });
  EXPECT_NE(err.find("uif_notify event received with no callback loaded nobody"),
            std::string::npos);
}

TEST_F(DispatchTest, EventFlagAndCallbackInfo) {
  // The order of these calls matters, since each reads what came before: the answer is 4 at the
  // start, 0 once the flag is renewed, and 1 after the press of "go" below.
  EXPECT_EQ(_uif_event_flag(1, 0), 4);
  EXPECT_EQ(_uif_event_flag_new(), 0);
  EXPECT_EQ(_uif_event_flag(0, 0), 0);
  EXPECT_EQ(_uif_event_flag(1, 0), 0);
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  uif_set_callback(
      "dlg", "go",
      [](void*, intptr_t, uifCallbackInfo* info) {
        const char* d = nullptr;
        const char* c = nullptr;
        int32_t r = 0;
        // Fills in the device, component and reason from the info record and answers 0, giving
        // "dlg/go/1".
        EXPECT_EQ(uif_get_callback_info(info, &d, &c, &r), 0);
        seen().push_back(std::string(d) + "/" + c + "/" + std::to_string(r));
        // The dispatching component is set for as long as the callback runs and is null again
        // after the press.
        EXPECT_EQ(_uif_dispatching_component(), info->component);
      },
      nullptr, 0, nullptr, 0);
  _uif_process_create_list();
  press("dlg", "go");
  EXPECT_EQ(seen(), std::vector<std::string>{"dlg/go/1"});
  EXPECT_EQ(_uif_event_flag(1, 0), 1);
  EXPECT_EQ(_uif_dispatching_component(), nullptr);
  EXPECT_EQ(_uif_event_flag(2, 0), 4);
}

TEST_F(DispatchTest, CallbackAttachRules) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  uifComponent* go = comp("dlg", "go");
  // A second application callback replaces the first; framework ones add.
  EXPECT_EQ(uif_set_callback("dlg", "go", &record_cb, nullptr, 1, nullptr, 0), 1);
  EXPECT_EQ(uif_set_callback("dlg", "go", &record_cb, nullptr, 2, nullptr, 0), 1);
  int app = 0;
  // Counts the application nodes, kind 1, for the activate reason. Two attachments leave one node,
  // so the count is 1 and not 2.
  for (uifCallbackNode* n = go->callbacks; n != nullptr; n = n->next) {
    app += n->kind == 1 && n->reason == 1;
  }
  EXPECT_EQ(app, 1);
  uifAttribute bad{UIF_OPT_CALLBACK_REASON, UIF_REASON_NOTIFY, 0};
  std::string err = uif_stderr_of([] {
    // The notify reason belongs to notifications, so attaching it to a button is refused with 0
    // and a warning.
    uifAttribute o{UIF_OPT_CALLBACK_REASON, UIF_REASON_NOTIFY, 0};
    EXPECT_EQ(uif_set_callback("dlg", "go", &record_cb, nullptr, 0, &o, 1), 0);
  });
  EXPECT_NE(err.find("Invalid callback type 259 for component go"), std::string::npos);
  (void)bad;
  // The radio button's own reason-1 callback stays and runs first.
  uif_set_callback("dlg", "two", &record_cb, nullptr, 0, nullptr, 0);
  // Skips nodes for other reasons to reach the first activate callback. It must be kind 0, the
  // button's own, which shows that an application callback neither replaces it nor goes ahead of
  // it.
  uifCallbackNode* n = comp("dlg", "two")->callbacks;
  while (n != nullptr && n->reason != 1) n = n->next;
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->kind, 0);
}

TEST_F(DispatchTest, WindowsOfEachKind) {
  made("doc");
  EXPECT_EQ(uif_create_client("doc", "doc", nullptr, 0), 0);
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "doc")->class_id, UIF_CLIENT);
  // A new client is registered as live at once but stays on the create list until that is
  // processed.
  EXPECT_EQ(_uif_create_queued(_uif_db_find(UIF_SPACE_LIVE, "doc")), 1);
  made("wrong");
  std::string err =
      uif_stderr_of([] { EXPECT_EQ(uif_create_client("wrong", "small", nullptr, 0), -1); });
  EXPECT_NE(err.find("cannot create window: small is the wrong type of component"),
            std::string::npos);
  made("x");
  EXPECT_EQ(uif_create_blocking_popup("x", "nosuchfile", nullptr, 0), 4);
  err = uif_stderr_of([] { EXPECT_EQ(Dialog("d4", 4), -1); });
  EXPECT_NE(err.find("Dialog: invalid type (4)"), std::string::npos);
  // A framework-made window is refused and stays.
  _uif_process_create_list();
  // Marks the client as made by the framework, which alone turns the removal into a refusal with
  // 4.
  _uif_set_framework_made(_uif_db_find(UIF_SPACE_LIVE, "doc"), 1);
  err = uif_stderr_of([] { EXPECT_EQ(uif_remove_window("doc"), 4); });
  EXPECT_NE(err.find("uif_remove_window: Window doc uif_defined"), std::string::npos);
  err = uif_stderr_of([] { EXPECT_EQ(uif_remove_window("none"), 4); });
  EXPECT_NE(err.find("uif_remove_window: Invalid device type none"), std::string::npos);
  // Runs the lists to prove that the refused call had not queued the window after all.
  _uif_run_deferred_work();
  EXPECT_NE(_uif_db_find(UIF_SPACE_LIVE, "doc"), nullptr);
  // With the mark cleared the same call is accepted. It answers 0 at once, but the window goes
  // when the deferred work runs.
  _uif_set_framework_made(_uif_db_find(UIF_SPACE_LIVE, "doc"), 0);
  EXPECT_EQ(uif_remove_window("doc"), 0);
  _uif_run_deferred_work();
  EXPECT_EQ(_uif_db_find(UIF_SPACE_LIVE, "doc"), nullptr);
}

// A button's press shows its help text in the main window's status line
// and its release clears it; a button without help text sends nothing.
TEST_F(DispatchTest, HelpLineOnPressAndRelease) {
  const char* app = _uif_seam_app_name();
  made(app);
  uifComponent* main = _uif_component_new(app, UIF_MAIN);
  // The main window needs a widget with a created handle here, because the status text is read
  // back from that handle.
  main->widget = _uif_new_widget_record(UIF_MAIN);
  main->widget->handle = main->widget->create(nullptr, app, main, nullptr, 0);
  ASSERT_TRUE(_uif_db_register(UIF_SPACE_LIVE, main));
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  _uif_process_create_list();
  static ZelWchar help[] = u"Runs the step";
  // Static, so the text outlives each event that reads it through the component.
  comp("dlg", "go")->help_text = help;
  auto* status = static_cast<FakeHandle*>(main->widget->handle);
  press("dlg", "go", UIF_REASON_PRESS);
  EXPECT_EQ(status->texts[UIF_ATTR_HELP_TEXT], u"Runs the step");
  press("dlg", "go", UIF_REASON_RELEASE);
  // Clearing sends a single space and not an empty text.
  EXPECT_EQ(status->texts[UIF_ATTR_HELP_TEXT], u" ");
  // Removes the entry altogether, so that a count of 0 after pressing "ok" means nothing was sent,
  // not even a blank.
  status->texts.erase(UIF_ATTR_HELP_TEXT);
  press("dlg", "ok", UIF_REASON_PRESS);
  EXPECT_EQ(status->texts.count(UIF_ATTR_HELP_TEXT), 0u);
  // Takes the pointer to the static array back before the component is torn down.
  comp("dlg", "go")->help_text = nullptr;
}

// Every shown button of a container gets the largest preferred width and
// the largest preferred height among them.
TEST_F(DispatchTest, EqualizedButtons) {
  ASSERT_EQ(popup("dlg", "dlg"), 0);
  // The two maxima are placed on different buttons: "go" is 80 by 20 and "ok" 50 by 30, so both
  // must become 80 by 30, a size neither had.
  fake_of(comp("dlg", "go"))->values[UIF_ATTR_PREFERRED_WIDTH] = 80;
  fake_of(comp("dlg", "go"))->values[UIF_ATTR_PREFERRED_HEIGHT] = 20;
  fake_of(comp("dlg", "ok"))->values[UIF_ATTR_PREFERRED_WIDTH] = 50;
  fake_of(comp("dlg", "ok"))->values[UIF_ATTR_PREFERRED_HEIGHT] = 30;
  EXPECT_EQ(_uif_equalize_buttons(_uif_db_find(UIF_SPACE_LIVE, "dlg")), 1);
  for (const char* name : {"go", "ok"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fake_of(comp("dlg", name))->values[UIF_ATTR_PREFERRED_WIDTH], 80);
    EXPECT_EQ(fake_of(comp("dlg", name))->values[UIF_ATTR_PREFERRED_HEIGHT], 30);
  }
  EXPECT_EQ(_uif_equalize_buttons(comp("dlg", "go")), 0);  // no children
}

TEST_F(DispatchTest, MenuReferences) {
  // A reference without a name is refused with 0.
  EXPECT_EQ(_uif_set_menu_reference(nullptr, "m"), 0);
  EXPECT_EQ(_uif_set_menu_reference("File", "filemenu"), 1);
  // Setting a name again replaces its menu and still answers 1.
  EXPECT_EQ(_uif_set_menu_reference("File", "othermenu"), 1);
  EXPECT_STREQ(_uif_menu_reference("File"), "othermenu");
  EXPECT_EQ(_uif_menu_reference("file"), nullptr);  // compared exactly
  // A null menu removes the reference; this counts as success, and the lookup then answers null as
  // for an unknown name.
  EXPECT_EQ(_uif_set_menu_reference("File", nullptr), 1);
  EXPECT_EQ(_uif_menu_reference("File"), nullptr);
}

}  // namespace
