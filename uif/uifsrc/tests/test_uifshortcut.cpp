// Tests of shortcut strings, the accelerator setting and the mnemonic rules.
#include <gtest/gtest.h>

#include <string>

#include "foundation/getmem.h"
#include "uif/uifsrc/tests/res_fixture.h"
#include "uif/uifsrc/uifattr.h"

namespace {

// Calls the shortcut parser, the accelerator query and the mnemonic functions directly and
// compares results, rewritten strings and stderr text with fixed expectations. The larger tests
// are tables run through one loop, with SCOPED_TRACE naming the row that fails. ShortcutTest adds
// nothing to ResTest, while MnemonicTest owns a menu template whose accepted entries restrict the
// labels tried after them. Label buffers are heap copies that the tested functions can rewrite
// through a pointer and that the tests release with rlsmem.
class ShortcutTest : public ResTest {};

TEST_F(ShortcutTest, ShortcutStrings) {
  const struct {
    const char* text;
    int result;
    const char* key;
    // Not plain flags: a modifier that is present is expected as 2, 1 or 4 respectively, so
    // Ctrl+Shift+S gives 2, 1, 0 and ALT+SHIFT+X gives 2, 0, 4.
    int32_t shift, ctrl, alt;
    const char* warning;
  } cases[] = {
      {"CTRL+S", 1, "S", 0, 1, 0, ""},
      {"Ctrl+Shift+S", 1, "S", 2, 1, 0, ""},
      {"ALT+SHIFT+X", 1, "X", 2, 0, 4, ""},
      {"F1", 1, "F1", 0, 0, 0, ""},
      {"Shift+F12", 1, "F12", 2, 0, 0, ""},
      {"Ctrl+Del", 1, "Del", 0, 1, 0, ""},
      {"Ins", 1, "Ins", 0, 0, 0, ""},
      {"Shift+S", 0, "", 0, 0, 0, "Shift only, with letter or number, line 0 ignored"},
      {"Alt+X", 0, "", 0, 0, 0, "Alt without Shift for letter or number, line 0 ignored"},
      {"S", 0, "", 0, 0, 0, "No modifier for letter or number, line 0 ignored"},
      {"Ctrl+Alt+S", 0, "", 0, 0, 0, "Both Ctrl & Alt: line 0 ignored."},
      {"F13", 0, "", 0, 0, 0, "Invalid function key number: 13, line 0 ignored."},
      {"F0", 0, "", 0, 0, 0, "Invalid function key number: 0, line 0 ignored."},
      {"F012", 0, "", 0, 0, 0, "Invalid keyboard key: F012, line 0 ignored."},
      {"Ctrl+Ctrl+S", 0, "", 0, 0, 0, "Multiply defined modifier, line 0 ignored."},
      {"Ctrl+", 0, "", 0, 0, 0, "Missing keyboard key, line 0 ignored."},
      {"+S", 0, "", 0, 0, 0, "Modifier missing, line 0 ignored."},
      {"Meta+S", 0, "", 0, 0, 0, "Invalid modifier: Meta, line 0 ignored."},
      {"Ctrl+Home", 0, "", 0, 0, 0, "Invalid keyboard key: Home, line 0 ignored."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    char* key = nullptr;
    // No row expects -1, so an output left unwritten on success shows as a mismatch instead of
    // passing for a zero.
    int32_t shift = -1, ctrl = -1, alt = -1;
    int result = 0;
    std::string err =
        uif_stderr_of([&] { result = _uif_parse_shortcut(c.text, &key, &shift, &ctrl, &alt); });
    EXPECT_EQ(result, c.result);
    if (result == 1) {
      EXPECT_STREQ(key, c.key);
      EXPECT_EQ(shift, c.shift);
      EXPECT_EQ(ctrl, c.ctrl);
      EXPECT_EQ(alt, c.alt);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, std::string("UIF WARNING: ") + c.warning + "\n");
    }
    rlsmem(key);
  }
}

TEST_F(ShortcutTest, AcceleratorSettingFromGlobalDefaults) {
  EXPECT_EQ(_uif_accelerators_enabled(), 1);
  _uif_accelerators_reset();
  // Both entries carry the value 0: their presence in the global defaults, not a non-zero value,
  // turns the accelerators off.
  uifAttribute off[] = {{306, 0, 0}, {305, 0, 0}};
  _uif_defaults_add(UIF_GLOBAL_DEFAULTS, off, 2, 0);
  EXPECT_EQ(_uif_accelerators_enabled(), 0);
}

TEST_F(ShortcutTest, InLineScan) {
  const struct {
    const char16_t* label;
    int keep;
    // 1 means no complaint, 2 a marked character that is neither letter nor digit, 3 more than one
    // marker. Where both faults apply, as in "&.a &b", 2 is expected. A doubled ampersand is
    // literal text and does not count as a marker.
    int result;
    char16_t mnemonic;
    const char* after;
  } cases[] = {
      {u"&Open", 1, 1, u'O', "&Open"},
      {u"&Open", 0, 1, u'O', "Open"},
      {u"Save && Quit", 1, 1, 0, "Save && Quit"},
      {u"&Save &As", 1, 3, u'S', "&Save As"},
      {u"&Save &As", 0, 3, u'S', "Save As"},
      {u"&.a &b", 1, 2, u'.', ".a b"},
      {u"&.dot", 1, 2, u'.', ".dot"},
      {u"plain", 1, 1, 0, "plain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow_of(c.label));
    // The scan edits the label in place, so it needs a mutable copy. The result is read back
    // through c_str(), which stops at the terminator; the string object itself keeps its old
    // length when markers are removed.
    std::u16string text = c.label;
    ZelWchar m = 0;
    EXPECT_EQ(_uif_mnemonic_scan(text.data(), &m, c.keep), c.result);
    EXPECT_EQ(m, c.mnemonic);
    EXPECT_EQ(narrow_of(text.c_str()), c.after);
  }
}

class MnemonicTest : public ResTest {
 protected:
  void SetUp() override {
    ResTest::SetUp();
    menu_ = _uif_template_new("menu", UIF_MENU, nullptr, 0);
  }
  void TearDown() override {
    _uif_template_free(menu_);
    ResTest::TearDown();
  }
  // Defines the label in the menu and adds the entry when it is accepted.
  int define(const char* name, const char16_t* label, const char16_t* explicit_mnemonic,
             std::string* text, std::string* err, int32_t cls = UIF_PUSH_BUTTON,
             uifComponent* parent = nullptr) {
    // The label goes in by address because marking it can make it longer, as when "Open" becomes
    // "&Open".
    ZelWchar* owned = copy_of_ws(label);
    int result = 0;
    std::u16string wname = wide_of(name);
    *err = uif_stderr_of([&] {
      result = _uif_mnemonic_define(parent != nullptr ? parent : menu_, cls, wname.c_str(), &owned,
                                    explicit_mnemonic);
    });
    *text = narrow_of(owned);
    uifAttribute a{UIF_ATTR_LABEL, reinterpret_cast<intptr_t>(owned), 0};
    if (result) _uif_add_child(menu_, name, cls, &a, 1, nullptr, nullptr);
    rlsmem(owned);
    return result;
  }
  uifComponent* menu_ = nullptr;
};

// The rows depend on their order. "open" claims O, so "&Other" is refused later; "files" claims F
// through a lower-case f, so "fonts" fails, which shows that uniqueness ignores case. Warnings
// still give 1 and errors give 0. A refused in-line marker is nevertheless taken out of the text,
// leaving "Other" and ".x".
TEST_F(MnemonicTest, RulesInOneMenu) {
  const struct {
    const char* name;
    const char16_t* label;
    const char16_t* explicit_mnemonic;
    int result;
    const char* text;
    const char* err;
  } cases[] = {
      {"open", u"Open", u"o", 1, "&Open", ""},
      {"save", u"&Save", nullptr, 1, "&Save", ""},
      {"print", u"&Print &Now", nullptr, 1, "&Print Now",
       "UIF WARNING: Multiple in-line mnemonic for component: print\n"},
      {"both", u"&Both", u"t", 1, "&Both",
       "UIF WARNING: Mnemonic defined in-line and explicitly for component: both\n"},
      {"amp", u"A && B", nullptr, 0, "A && B",
       "UIF *ERROR*: No mnemonic for component: amp (must have mnemonic in menu)\n"},
      {"again", u"&Other", nullptr, 0, "Other",
       "UIF *ERROR*: Mnemonic: O, for component: again, not unique in menu\n"},
      {"files", u"Files", u"f", 1, "&Files", ""},
      {"fonts", u"Fonts", u"F", 0, "Fonts",
       "UIF *ERROR*: Mnemonic: F, for component: fonts, not unique in menu\n"},
      {"dot", u"&.x", nullptr, 0, ".x",
       "UIF *ERROR*: Invalid mnemonic: ., for component: dot (must be letter or number)\n"},
      {"quit", u"Quit", u"z", 0, "Quit",
       "UIF *ERROR*: Label: Quit, does not contain mnemonic: z, for component: quit\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text, err;
    EXPECT_EQ(define(c.name, c.label, c.explicit_mnemonic, &text, &err), c.result);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(err, c.err);
  }
}

TEST_F(MnemonicTest, OnlyInMenus) {
  uifComponent* popup = _uif_template_new("pop", UIF_POPUP, nullptr, 0);
  std::string text, err;
  EXPECT_EQ(define("b", u"Button", u"B", &text, &err, UIF_PUSH_BUTTON, popup), 0);
  EXPECT_EQ(err, "UIF *ERROR*: Invalid mnemonic: B, for component: b (only valid in menus)\n");
  EXPECT_EQ(define("c", u"&Button", nullptr, &text, &err, UIF_PUSH_BUTTON, popup), 1);
  EXPECT_EQ(err, "");
  _uif_template_free(popup);
}

// The letter is added in parentheses at the end of the label but ahead of a trailing ellipsis. It
// need not occur in the label, unlike z in "Quit" above, which is an error.
TEST_F(MnemonicTest, JapaneseAppendsTheMarker) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  std::string text, err;
  EXPECT_EQ(define("f", u"Hiraku", u"F", &text, &err), 1);
  EXPECT_EQ(text, "Hiraku(&F)");
  EXPECT_EQ(define("g", u"Hozon...", u"G", &text, &err), 1);
  EXPECT_EQ(text, "Hozon(&G)...");
}

// The bar separates the untranslated text from the translation. F is taken from "&File" and
// appended to "Hiraku", although no explicit mnemonic is passed.
TEST_F(MnemonicTest, JapaneseTakesTheMnemonicOfTheUntranslatedLabel) {
  zel_set_lang_code(ZEL_LANG_JAPANESE);
  ZelWchar* label = copy_of_ws(u"&File|Hiraku");
  std::string err = uif_stderr_of(
      [&] { EXPECT_EQ(_uif_res_mnemonic(menu_, UIF_PUSH_BUTTON, u"file", &label, nullptr), 1); });
  EXPECT_EQ(narrow_of(label), "Hiraku(&F)");
  EXPECT_EQ(err, "");
  rlsmem(label);
}

}  // namespace
