// Tests of template preparation: standard popup buttons, the Window and
// Help cascades, attachment defaults and warnings, and layout conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/getmem.h"
#include "foundation/xarray.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifattr.h"

namespace {

// Builds component trees in memory, without any resource file. top() makes a root and records it
// in made_, child() hangs components under it, and ids() and text_of() read back what preparation
// left in the attribute lists.
class PrepTest : public ResTest {
 protected:
  void TearDown() override {
    // Roots are freed before ResTest takes down its own state. Just the results of top() are in
    // made_; a child recorded there would be handed to _uif_template_free while it still hangs in
    // its parent's tree.
    for (uifComponent* t : made_) _uif_template_free(t);
    ResTest::TearDown();
  }
  uifComponent* top(const char* name, int32_t cls, std::vector<uifAttribute> attributes = {}) {
    // With no attributes the count is 0, and data() may or may not be null, so the count is what
    // tells an empty list.
    uifComponent* t = _uif_template_new(name, cls, attributes.data(),
                                        static_cast<int32_t>(attributes.size()));
    made_.push_back(t);
    return t;
  }
  // A child with the attributes appended as given (repeats included).
  uifComponent* child(uifComponent* parent, const char* name, int32_t cls,
                      std::vector<uifAttribute> attributes = {}) {
    uifComponent* c = nullptr;
    // The child is made with no attributes and they are appended afterwards, one entry per item,
    // so that two entries with id 3 reach preparation as two entries. EXPECT is used because
    // gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(_uif_add_child(parent, name, cls, nullptr, 0, nullptr, &c), 1);
    for (const uifAttribute& a : attributes) _uif_attr_list_append(&c->attributes, a.id, a.value);
    return c;
  }
  // The stored value is the pointer itself, cast to intptr_t. The u"" literals passed here live as
  // long as the program, so the pointer cannot dangle.
  static uifAttribute text(int32_t id, const char16_t* value) {
    return {id, reinterpret_cast<intptr_t>(value), 0};
  }
  // The identifiers of a component's list, in order.
  static std::vector<int32_t> ids(uifComponent* c) {
    std::vector<int32_t> out;
    // A component without attributes may have a null list, so that case is answered as 0 before
    // XAR_COUNT looks at the list.
    int32_t n = c->attributes == nullptr ? 0 : XAR_COUNT(&c->attributes);
    for (int32_t i = 0; i < n; i++) out.push_back(c->attributes[i].id);
    return out;
  }
  // Looks at the first entry with this id, so a later repeat goes unseen. "(absent)" keeps a
  // missing attribute apart from an empty text.
  static std::string text_of(uifComponent* c, int32_t id) {
    intptr_t v = 0;
    if (!_uif_attr_list_first(&c->attributes, id, &v)) return "(absent)";
    return narrow_of(reinterpret_cast<ZelWchar*>(v));
  }
  std::vector<uifComponent*> made_;
};

// An ok button written in the template sets flag 130 on the popup, copies its text "Fine" to 134
// and is hidden. Cancel is not written, so a hidden one is made and its label goes to 135. With ok
// present, 131 is not added.
TEST_F(PrepTest, PopupWithOnlyAnOkComponent) {
  // Has to come before preparation, which passes the default label through the translations: both
  // 135 on the popup and attribute 1 of the new button come out as "Abbrechen".
  _uif_add_translation(u"Cancel", u"Abbrechen");
  uifComponent* popup = top("p", UIF_POPUP);
  uifComponent* ok = child(popup, "ok", UIF_PUSH_BUTTON, {text(1, u"Fine")});
  EXPECT_EQ(_uif_prepare_template(popup, nullptr), 1);
  EXPECT_EQ(ids(popup), (std::vector<int32_t>{130, 134, 135}));
  EXPECT_EQ(text_of(popup, 134), "Fine");
  EXPECT_EQ(text_of(popup, 135), "Abbrechen");
  EXPECT_EQ(ok->visibility, UIF_NOT_SHOWN);
  uifComponent* cancel = _uif_find_descendant(popup, "cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->visibility, UIF_NOT_SHOWN);
  EXPECT_EQ(text_of(cancel, 1), "Abbrechen");
}

// Flag 131 is left out when blocking is 2 or when 130 already asks for ok. The cancel child is
// there in all four cases, so the flag and the child are decided separately.
TEST_F(PrepTest, CancelFlagOnlyWithoutOkAndUnlessBlockingTwo) {
  const struct {
    std::vector<uifAttribute> attributes;
    bool flag;
  } cases[] = {
      {{{UIF_ATTR_BLOCKING, 1, 0}}, true},
      {{}, true},
      {{{UIF_ATTR_BLOCKING, 2, 0}}, false},
      {{{130, 0, 0}}, false},
  };
  for (const auto& c : cases) {
    uifComponent* popup = top("p", UIF_POPUP, c.attributes);
    _uif_prepare_template(popup, nullptr);
    EXPECT_EQ(_uif_attr_list_find(&popup->attributes, 131) != nullptr, c.flag);
    EXPECT_NE(_uif_find_descendant(popup, "cancel"), nullptr);
  }
}

// Flag 128 brings an apply button and 129 a help button, with their labels under 132 and 133 of
// the popup. Cancel is made too, though no flag asks for it.
TEST_F(PrepTest, FlaggedButtonsAreMadeHidden) {
  uifComponent* popup = top("p", UIF_POPUP, {{128, 0, 0}, {129, 0, 0}});
  _uif_prepare_template(popup, nullptr);
  for (const char* name : {"apply", "help", "cancel"}) {
    uifComponent* b = _uif_find_descendant(popup, name);
    ASSERT_NE(b, nullptr) << name;
    EXPECT_EQ(b->visibility, UIF_NOT_SHOWN);
    EXPECT_EQ(b->class_id, UIF_PUSH_BUTTON);
  }
  EXPECT_EQ(text_of(popup, 132), "Apply");
  EXPECT_EQ(text_of(popup, 133), "Help");
}

TEST_F(PrepTest, MenuBarCascades) {
  uifComponent* bar = top("bar", UIF_MENU_BAR);
  child(bar, "Help", UIF_CASCADE_BUTTON);
  child(bar, "file", UIF_CASCADE_BUTTON);
  _uif_prepare_template(bar, nullptr);
  uifComponent** children = nullptr;
  // Two cascades were written and three come back: Window is made and put first, and Help, written
  // first, is moved to the end, giving Window, file, Help.
  ASSERT_EQ(_uif_get_children(bar, &children), 3);
  EXPECT_STREQ(children[0]->name, "Window");
  EXPECT_STREQ(children[2]->name, "Help");
  EXPECT_EQ(text_of(children[0], 1), "&Window");

  // With 4112 and 4113 set, the bar allows neither cascade, so writing both prints one error for
  // each, Window first.
  uifComponent* refused = top("bar2", UIF_MENU_BAR, {{4112, 0, 0}, {4113, 0, 0}});
  child(refused, "Window", UIF_CASCADE_BUTTON);
  child(refused, "Help", UIF_CASCADE_BUTTON);
  std::string err = uif_stderr_of([&] { _uif_prepare_template(refused, nullptr); });
  EXPECT_EQ(err,
            "UIF *ERROR*: Window cascade defined for noWindow menubar\n"
            "UIF *ERROR*: Help cascade defined for noCascade menubar\n");
  // Written in the file, the two keep their order.
  uifComponent* written = top("bar3", UIF_MENU_BAR);
  child(written, "Help", UIF_CASCADE_BUTTON);
  child(written, "Window", UIF_CASCADE_BUTTON);
  _uif_prepare_template(written, nullptr);
  // A count of 2 shows that no second Window is made when one is written.
  ASSERT_EQ(_uif_get_children(written, &children), 2);
  EXPECT_STREQ(children[0]->name, "Help");
}

TEST_F(PrepTest, AttachmentDefaultsAndWarnings) {
  // 130 asks for an ok button that is not written; the last check of this test looks at the one
  // that is made.
  uifComponent* popup = top("p", UIF_POPUP, {{130, 0, 0}});
  uifComponent* a = child(popup, "a", UIF_LABEL);
  uifComponent* b = child(popup, "b", UIF_LABEL);
  // Attribute 5 names a neighbour. Since b hangs below a, beside takes 3 = "a" as well, not the
  // "b" that plain stacking would give. c then goes below beside, the component just before it.
  uifComponent* beside = child(popup, "beside", UIF_LABEL, {text(5, u"b")});
  uifComponent* c = child(popup, "c", UIF_LABEL);
  uifComponent* both = child(popup, "both", UIF_PUSH_BUTTON, {text(3, u"a"), text(4, u"c")});
  // The second 3 is not dropped but renumbered to 4096, so the list keeps its length and holds a
  // single 3.
  uifComponent* twice = child(popup, "twice", UIF_LABEL, {text(3, u"a"), text(3, u"b")});
  // 60 stands in for a top attachment: neither 3 nor 33 is added, just 31 on the left.
  uifComponent* centred = child(popup, "centred", UIF_PUSH_BUTTON, {{60, 0, 0}});
  // With attribute 2 set to 1 the separator is tied to both top and bottom, 33 and 34, and to the
  // left, 31.
  uifComponent* vertical = child(popup, "v", UIF_SEPARATOR, {{2, 1, 0}});
  // The name is given without its extension; the warnings print it as "file pf.res".
  std::string err = uif_stderr_of([&] { _uif_prepare_template(popup, "pf"); });
  // The first component has nothing above it to name, so it gets 33 instead of a 3.
  EXPECT_EQ(ids(a), (std::vector<int32_t>{33, 31}));
  EXPECT_EQ(text_of(b, 3), "a");
  EXPECT_EQ(text_of(beside, 3), "a");  // below the same one as its neighbour
  EXPECT_EQ(ids(beside), (std::vector<int32_t>{5, 3}));
  EXPECT_EQ(text_of(c, 3), "beside");
  EXPECT_EQ(ids(both), (std::vector<int32_t>{3, 4, 31}));
  EXPECT_EQ(ids(twice), (std::vector<int32_t>{3, 4096, 31}));
  EXPECT_EQ(ids(centred), (std::vector<int32_t>{60, 31}));
  EXPECT_EQ(ids(vertical), (std::vector<int32_t>{2, 33, 34, 31}));
  EXPECT_EQ(err,
            "UIF WARNING: file pf.res: Error: Button both has both a top and bottom attachment. "
            "This will not be supported in future.\n"
            "UIF WARNING: file pf.res: twice has more than one top attachment\n");
  uifComponent* ok = _uif_find_descendant(popup, "ok");
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ids(ok), (std::vector<int32_t>{1}));  // standard buttons get no attachments
}

TEST_F(PrepTest, RepeatedSideTexts) {
  // Each row attaches one side twice, by two different ids or by one id repeated. The three
  // right-hand rows share their first attribute, and the second one (6, 32 or 59) picks the
  // wording, so the texts have to match letter for letter.
  const struct {
    std::vector<uifAttribute> attributes;
    // Shares its name with the fixture's text() without hiding it in the rows below, which lie
    // outside the struct.
    const char* text;
  } cases[] = {
      {{text(4, u"x"), {34, 0, 0}}, "bottom attachment"},
      {{text(5, u"x"), {31, 0, 0}}, "left attachment"},
      {{text(6, u"x"), text(6, u"y")}, "more than on right-hand attachment"},
      {{text(6, u"x"), {32, 0, 0}}, "more than one right-hand attachment"},
      {{text(6, u"x"), {59, 0, 0}}, "more than one right attachment"},
      {{{71, 50, 0}, {71, 20, 0}}, "left attachment"},
  };
  for (const auto& c : cases) {
    uifComponent* layout = top("l", UIF_LAYOUT);
    child(layout, "w", UIF_LABEL, c.attributes);
    std::string err = uif_stderr_of([&] { _uif_prepare_template(layout, nullptr); });
    EXPECT_NE(err.find(c.text), std::string::npos) << err;
  }
}

TEST_F(PrepTest, ClientsGetAHiddenCancel) {
  uifComponent* client = top("c", UIF_CLIENT);
  _uif_prepare_template(client, nullptr);
  uifComponent* cancel = _uif_find_descendant(client, "cancel");
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->visibility, UIF_NOT_SHOWN);
  // Unlike the cancel of a popup, this one carries no label.
  EXPECT_EQ(cancel->attributes, nullptr);
}

TEST_F(PrepTest, LayoutConversion) {
  uifComponent* layout = top("l", UIF_LAYOUT);
  // " ..." is appended to the label of a popup button unless it already ends in dots: "More"
  // becomes "More ...", while "Done..." stays. The deferred kind gets the same and also turns into
  // a push button.
  uifComponent* more = child(layout, "more", UIF_POPUP_BUTTON, {text(1, u"More")});
  uifComponent* done = child(layout, "done", UIF_POPUP_BUTTON, {text(1, u"Done...")});
  uifComponent* defer = child(layout, "later", UIF_POPUP_DEFER, {text(1, u"Go")});
  EXPECT_EQ(_uif_convert_layout(layout, UIF_POPUP), 1);
  EXPECT_EQ(layout->class_id, UIF_POPUP);
  EXPECT_EQ(text_of(more, 1), "More ...");
  EXPECT_EQ(text_of(done, 1), "Done...");
  EXPECT_EQ(text_of(defer, 1), "Go ...");
  EXPECT_EQ(defer->class_id, UIF_PUSH_BUTTON);
  // Conversion goes as far as making widgets, also for the cancel button that was not in the
  // layout.
  EXPECT_NE(layout->widget, nullptr);
  EXPECT_NE(_uif_find_descendant(layout, "cancel")->widget, nullptr);

  // The first conversion left the class at 40, a popup, and only a layout was accepted above; a
  // second conversion answers 0 and prints both class numbers.
  std::string err = uif_stderr_of([&] { EXPECT_EQ(_uif_convert_layout(layout, UIF_CLIENT), 0); });
  EXPECT_EQ(err,
            "UIF WARNING: ***********************\nBad attempted conversion from type 40 to type "
            "41\n**********************\n");
}

TEST_F(PrepTest, AddChildRefusals) {
  uifComponent* popup = top("p", UIF_POPUP);
  child(popup, "a", UIF_LABEL);
  uifComponent* out = nullptr;
  EXPECT_EQ(_uif_add_child(nullptr, "x", UIF_LABEL, nullptr, 0, nullptr, &out), 0);
  EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), 6);
  // Sibling names are compared without regard to case, so "A" clashes with "a". The last error is
  // read straight after each refusal, before another call can change it.
  EXPECT_EQ(_uif_add_child(popup, "A", UIF_LABEL, nullptr, 0, nullptr, &out), 0);
  EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), 3);
  // The layout named "missing" cannot be found. The capture keeps the resulting output off the
  // test log; the check is on error 4.
  std::string err = uif_stderr_of([&] {
    EXPECT_EQ(_uif_add_child(popup, "x", UIF_LAYOUT, nullptr, 0, "missing", &out), 0);
  });
  EXPECT_EQ(_uif_get_last_error(nullptr, nullptr), 4);
  EXPECT_EQ(_uif_get_children(popup, nullptr), 1);  // the parent is unchanged
  // Unnamed children never clash.
  EXPECT_EQ(_uif_add_child(popup, "", UIF_SEPARATOR, nullptr, 0, nullptr, &out), 1);
  EXPECT_EQ(_uif_add_child(popup, nullptr, UIF_SEPARATOR, nullptr, 0, nullptr, &out), 1);
}

}  // namespace
