// Tests of the remote file-system table, remote names and the label.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/tests/wide_support.h"
#include "foundation/hook.h"
#include "foundation/wstring.h"
#include "messages/remotefs.h"

namespace {

// What the fake file systems were asked, and what they answer.
std::u16string g_asked_fs;
// These hold copies, so a test can read them after the search has returned. clear() does not reset
// them, so they keep the last request.
std::u16string g_asked_name;
// Zero means the name was found and any other value means it was not, the reverse of what
// zel_remote_fs_search returns.
int g_find_answer = 0;
// Only the pointer is kept, so the text has to outlive the search; the tests assign literals.
const char16_t* g_find_result = u"";

// Writes its result whatever the answer is, so a test for "not found" also proves that the answer
// decides and not the buffer.
int fake_find(const ZelWchar* fs, const ZelWchar* name, ZelWchar* found) {
  g_asked_fs = fs;
  g_asked_name = name;
  zel_wstrcpy(found, g_find_result);
  return g_find_answer;
}

// The value-initialised table leaves the other operation slots null. The defaults pass
// registration, so a test spoils one field at a time.
RemoteFsOps ops_of(int32_t priority, int32_t version = ZEL_REMOTE_FS_OPS_VERSION) {
  RemoteFsOps ops{};
  ops.version = version;
  ops.priority = priority;
  // The step through void (*)() keeps compilers from warning about the unlike signatures. The
  // pointer must be cast back to the signature of fake_find before it is called.
  ops.ops[ZEL_REMOTE_FS_OP_FIND] =
      reinterpret_cast<RemoteFsOp>(reinterpret_cast<void (*)()>(fake_find));
  return ops;
}

// Every test starts and ends with an empty table.
class RemoteFsTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  // Removes the front entry until none is left. The assertion also ends the loop when a removal
  // fails, which would otherwise repeat forever.
  static void clear() {
    while (zel_remote_fs_count() > 0) {
      // The copy keeps the name usable while the entry it came from is being removed.
      std::u16string first = zel_remote_fs_first_name();
      ASSERT_EQ(zel_remote_fs_unregister(first.c_str()), 0);
    }
    g_find_answer = 0;
    g_find_result = u"";
  }
  // Rebuilds the order of the table from the index of each of the four names the tests use.
  // Another name would not show up here.
  static std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const char16_t* n : {u"a", u"b", u"c", u"d"}) {
      const int index = zel_remote_fs_find(n);
      if (index >= 0) {
        // Names are asked for alphabetically, not in table order. With the order b, a, c the first
        // hit is "a" at index 1, which makes two slots; "b" then fills slot 0. An index that
        // nobody claims stays an empty string and fails the comparison.
        if (out.size() <= static_cast<size_t>(index)) out.resize(index + 1);
        out[index] = N(n);
      }
    }
    return out;
  }
};

// A bad argument gives -2 and a name already in use gives -5. The refused calls must leave no
// entry behind, hence the count of 0 before the first good one.
TEST_F(RemoteFsTest, RegistrationRefusesBadTablesAndDuplicates) {
  RemoteFsOps good = ops_of(0);
  RemoteFsOps version2 = ops_of(0, 2);
  RemoteFsOps negative = ops_of(-1);
  EXPECT_EQ(zel_remote_fs_register(u"fs", nullptr), -2);
  EXPECT_EQ(zel_remote_fs_register(nullptr, &good), -2);
  EXPECT_EQ(zel_remote_fs_register(u"fs", &version2), -2);
  EXPECT_EQ(zel_remote_fs_register(u"fs", &negative), -2);
  EXPECT_EQ(zel_remote_fs_count(), 0);

  EXPECT_EQ(zel_remote_fs_register(u"fs", &good), 0);
  EXPECT_EQ(zel_remote_fs_register(u"fs", &good), -5);  // the only entry
  // Priority 9 puts this entry behind "fs", so the duplicate check that follows has to look past
  // the front of the table.
  RemoteFsOps other = ops_of(9);
  EXPECT_EQ(zel_remote_fs_register(u"other", &other), 0);
  EXPECT_EQ(zel_remote_fs_register(u"other", &good), -5);  // not the first
  EXPECT_EQ(zel_remote_fs_count(), 2);
}

TEST_F(RemoteFsTest, EntriesAreOrderedByPriorityThenRegistration) {
  RemoteFsOps p5 = ops_of(5), p1 = ops_of(1), p0 = ops_of(0);
  ASSERT_EQ(zel_remote_fs_register(u"a", &p5), 0);
  ASSERT_EQ(zel_remote_fs_register(u"b", &p1), 0);
  // The same priority as "a", so it goes behind it: b(1), a(5), c(5).
  ASSERT_EQ(zel_remote_fs_register(u"c", &p5), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(N(zel_remote_fs_first_name()), "b");
  ASSERT_EQ(zel_remote_fs_register(u"d", &p0), 0);  // lower than all: the front
  EXPECT_EQ(names(), (std::vector<std::string>{"d", "b", "a", "c"}));
  EXPECT_EQ(zel_remote_fs_ops(u"c")->priority, 5);
  EXPECT_EQ(zel_remote_fs_ops(u"x"), nullptr);
  EXPECT_EQ(zel_remote_fs_find(u"A"), -1);  // names compare exactly
}

// A successful registration or removal sets the changed flag and a failed removal leaves it alone.
// The flag is cleared before each step, so that the step under test is the one seen to set it.
TEST_F(RemoteFsTest, RemovingTheLastEntryEmptiesTheTableAndMarksItChanged) {
  RemoteFsOps ops = ops_of(3);
  zel_set_remote_fs_changed(0);
  ASSERT_EQ(zel_remote_fs_register(u"fs", &ops), 0);
  EXPECT_EQ(zel_remote_fs_changed(), 1);
  zel_set_remote_fs_changed(0);
  EXPECT_EQ(zel_remote_fs_unregister(u"nope"), -4);
  EXPECT_EQ(zel_remote_fs_changed(), 0);
  EXPECT_EQ(zel_remote_fs_unregister(u"fs"), 0);
  EXPECT_EQ(zel_remote_fs_changed(), 1);
  EXPECT_EQ(zel_remote_fs_count(), 0);
  // An empty table has no first name. clear() therefore checks the count before it builds a string
  // from this pointer.
  EXPECT_EQ(zel_remote_fs_first_name(), nullptr);
  EXPECT_EQ(zel_remote_fs_unregister(u"fs"), -4);
  // A new registration after the release starts a new table.
  ASSERT_EQ(zel_remote_fs_register(u"fs", &ops), 0);
  EXPECT_EQ(zel_remote_fs_count(), 1);

  // The mode is kept as a yes or no: 7 reads back as 1. It ends at 0 because clear() does not
  // reset it.
  zel_set_remote_mode(7);
  EXPECT_EQ(zel_remote_mode(), 1);
  zel_set_remote_mode(0);
  EXPECT_EQ(zel_remote_mode(), 0);
}

TEST_F(RemoteFsTest, LongNamesKeepSixtyThreeCharacters) {
  RemoteFsOps ops = ops_of(0);
  const std::u16string long_name(80, u'n');
  ASSERT_EQ(zel_remote_fs_register(long_name.c_str(), &ops), 0);
  EXPECT_EQ(zel_wstrlen(zel_remote_fs_first_name()), ZEL_REMOTE_FS_NAME_UNITS - 1);
  // The full 80 characters are recognised as the shorter stored name, so the comparison has to
  // work on the cut form.
  EXPECT_EQ(zel_remote_fs_register(long_name.c_str(), &ops), -5);
}

// Only the character after the first bar counts. In "fs|a||b" that is "a", so the double bar
// further on does not make the name remote.
TEST(RemoteNames, RemoteNameIsDecidedAtTheFirstBar) {
  struct Case {
    const char16_t* name;
    int remote;
  } cases[] = {
      {u"fs||part.prt", 1}, {u"||x", 1},        {u"fs|a||b", 0}, {u"plain.prt", 0},
      {u"fs|", 0},          {u"C:\\dir\\x", 0}, {u"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(zel_is_remote_name(c.name), c.remote) << N(c.name);
  EXPECT_EQ(zel_is_remote_name(nullptr), 0);
}

// The separator is removed in place from the end of the name, and the result tells whether there
// was one to remove.
TEST(RemoteNames, StripRemoteSeparator) {
  ZelWchar name[16];
  zel_wstrcpy(name, u"fs||");
  EXPECT_EQ(zel_strip_remote_sep(name), 1);
  EXPECT_EQ(N(name), "fs");
  EXPECT_EQ(zel_strip_remote_sep(name), 0);
  // One bar is shorter than the separator, so the length has to be checked before looking two
  // characters back.
  zel_wstrcpy(name, u"|");
  EXPECT_EQ(zel_strip_remote_sep(name), 0);
  EXPECT_EQ(zel_strip_remote_sep(nullptr), 0);
}

// In the first row "fs" gets its bars, "a(b)c" loses its parentheses, and ".prt" and ".3" follow.
// A directory that already ends in bars gets no second pair. Version 0 and an empty type are left
// out together with their dots, but a negative version is written.
TEST(RemoteNames, Compose) {
  struct Case {
    const char16_t* dir;
    const char16_t* name;
    const char16_t* type;
    int version;
    int result;
    const char* out;
  } cases[] = {
      {u"fs", u"a(b)c", u"prt", 3, 0, "fs||abc.prt.3"},
      {u"fs||", u"part", u"prt", 0, 0, "fs||part.prt"},
      {u"fs", nullptr, u"prt", 4, 0, "fs||"},  // a directory alone: no type, no version
      {u"fs||", u"", u"prt", 4, 0, "fs||"},
      // A directory that names a file below the bars takes type and version.
      {u"fs||sub", nullptr, u"prt", 2, 0, "fs||sub.prt.2"},
      {nullptr, u"(x)", u"asm", 0, 0, "x.asm"},
      {u"", u"x", u"", -2, 0, "x.-2"},
      {nullptr, nullptr, u"prt", 1, 11, ""},
  };
  for (const Case& c : cases) {
    ZelWchar out[256] = {0};
    EXPECT_EQ(zel_compose_remote_name(c.dir, c.name, c.type, c.version, out), c.result) << c.out;
    // The output is compared only on success; the empty text in the failing row just labels it.
    if (c.result == 0) {
      EXPECT_EQ(N(out), c.out);
    }
  }
  EXPECT_EQ(zel_compose_remote_name(u"fs", u"x", nullptr, 0, nullptr), 11);
}

TEST(RemoteNames, ComposeLimits) {
  ZelWchar out[256];
  // The parts together must stay below 109 characters.
  const std::u16string dir(50, u'd'), name(55, u'n');
  // 50 + 55 + 3 = 108 is accepted, and the longer type in the next call makes 109. The bars and
  // the dot are not counted.
  EXPECT_EQ(zel_compose_remote_name(dir.c_str(), name.c_str(), u"prt", 0, out), 0);
  EXPECT_EQ(zel_compose_remote_name(dir.c_str(), name.c_str(), u"prtx", 0, out), 11);
  // 50 + 2 + 50 + 4 = 106 characters: ".7" would reach 108 and is left off.
  const std::u16string shorter(50, u'n');
  ASSERT_EQ(zel_compose_remote_name(dir.c_str(), shorter.c_str(), u"prt", 7, out), 0);
  EXPECT_EQ(zel_wstrlen(out), 106);
  const std::u16string shortest(49, u'n');
  // 50 + 2 + 49 + 4 = 105 characters, and ".7" makes 107, which still fits. This limit governs the
  // version alone, since the longer name below is composed whole.
  ASSERT_EQ(zel_compose_remote_name(dir.c_str(), shortest.c_str(), u"prt", 7, out), 0);
  EXPECT_EQ(zel_wstrlen(out), 107);
  // 108 characters of parts with the bars and the dot: nothing is cut.
  const std::u16string longest(106, u'n');
  ASSERT_EQ(zel_compose_remote_name(u"f", longest.c_str(), u"p", 0, out), 0);
  EXPECT_EQ(N(out), "f||" + std::string(106, 'n') + ".p");
}

// "early" is registered second but has the lower priority, so it is the one asked. The answer gets
// its name and bars in front and loses its parentheses: "bolt(1).prt.2" becomes
// "early||bolt1.prt.2".
TEST_F(RemoteFsTest, SearchAsksTheFirstFileSystem) {
  ZelWchar out[256];
  EXPECT_EQ(zel_remote_fs_search(u"bolt.prt", out), 0);  // nothing registered
  RemoteFsOps late = ops_of(8), early = ops_of(2);
  ASSERT_EQ(zel_remote_fs_register(u"late", &late), 0);
  ASSERT_EQ(zel_remote_fs_register(u"early", &early), 0);
  g_find_answer = 0;
  g_find_result = u"bolt(1).prt.2";
  ASSERT_EQ(zel_remote_fs_search(u"bolt.prt", out), 1);
  EXPECT_EQ(N(out), "early||bolt1.prt.2");
  EXPECT_EQ(N(g_asked_fs.c_str()), "early");
  EXPECT_EQ(N(g_asked_name.c_str()), "bolt.prt");
  g_find_answer = 1;  // the file system did not find it
  EXPECT_EQ(zel_remote_fs_search(u"bolt.prt", out), 0);
}

// The key-string formatter stand-ins.
ZelWchar* put_buffer_text(ZelWchar* out, int size, const char* key, intptr_t, intptr_t, intptr_t,
                          intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  EXPECT_STREQ(key, "WS:");
  // The replacement text needs four units, terminator included.
  EXPECT_GT(size, 4);
  zel_wstrcpy(out, u"AP:");
  return out;
}
// A formatter that returns null must lead to the same built-in "WS:" as having no formatter.
ZelWchar* put_buffer_null(ZelWchar*, int, const char*, intptr_t, intptr_t, intptr_t, intptr_t,
                          intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {
  return nullptr;
}
ZelHookFunc as_hook(SmsgPutBufferFunc f) {
  return reinterpret_cast<ZelHookFunc>(reinterpret_cast<void (*)()>(f));
}

// Without the key-string module the label must not end the program.
TEST_F(RemoteFsTest, LabelWorksWithAndWithoutTheKeyStringModule) {
  // Checked only while the hook is free, since whatever else is bound in this process could supply
  // another text.
  if (!zel_is_bound(ZEL_SMSG_PUT_BUFFER_HOOK)) {
    EXPECT_EQ(N(zel_remote_ws_label(u"ws1")), "WS: ws1");
  }
  ZelWchar copy[ZEL_REMOTE_LABEL_UNITS];
  // With no file system registered there is no name to show. The buffer starts uninitialised, so
  // the empty text proves that the call writes it.
  EXPECT_EQ(zel_remote_ws_label_copy(copy), 0);
  EXPECT_EQ(N(copy), "");

  ZelHookFunc previous = nullptr;
  zel_rebind(ZEL_SMSG_PUT_BUFFER_HOOK, as_hook(put_buffer_text), &previous);
  EXPECT_EQ(N(zel_remote_ws_label(u"ws1")), "AP: ws1");
  RemoteFsOps ops = ops_of(1);
  // The copying variant takes no name; it uses that of the first registered file system.
  ASSERT_EQ(zel_remote_fs_register(u"pdm", &ops), 0);
  EXPECT_EQ(zel_remote_ws_label_copy(copy), 1);
  EXPECT_EQ(N(copy), "AP: pdm");

  zel_rebind(ZEL_SMSG_PUT_BUFFER_HOOK, as_hook(put_buffer_null), nullptr);
  EXPECT_EQ(N(zel_remote_ws_label(u"ws1")), "WS: ws1");
  const std::u16string long_name(200, u'w');  // the shared buffer bounds the label
  EXPECT_EQ(zel_wstrlen(zel_remote_ws_label(long_name.c_str())), ZEL_REMOTE_LABEL_UNITS - 1);
  // If nothing was bound before, the null formatter stays, which gives the same label as an
  // unbound hook.
  zel_rebind(ZEL_SMSG_PUT_BUFFER_HOOK, previous != nullptr ? previous : as_hook(put_buffer_null),
             nullptr);
}

}  // namespace
