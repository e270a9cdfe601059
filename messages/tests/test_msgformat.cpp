// Message formatting: the numbered conversions and escapes of catalogue
// texts, the typed and the argument-list entries, and the bounded copies.
#include "messages/msgformat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files/coreinit.h"
#include "files/pfa.h"
#include "files/tests/wide_support.h"
#include "foundation/print.h"
#include "messages/msgcat.h"
#include "messages/tests/search_fixture.h"

namespace {


// The messages of the test's file, numbers 100 to 199.
constexpr int32_t ORDER = 100;       // "%1s and %0d"
constexpr int32_t WIDTH = 101;       // "[%0(5)d]"
constexpr int32_t REAL = 102;        // "%0f"
constexpr int32_t REAL_FIELD = 103;   // "%0(.1)f"
constexpr int32_t GAP = 104;         // "only %1d"
constexpr int32_t CONFLICT = 105;    // "%0d %0s"
constexpr int32_t ESCAPES = 106;
constexpr int32_t PLAIN = 107;       // "plain text"
constexpr int32_t NESTED = 108;      // "<%0t>"
constexpr int32_t WITH_ARGS = 109;   // "has %0d"
constexpr int32_t WPATH = 110;       // "%0wU"
constexpr int32_t MBPATH = 111;      // "%0U"
constexpr int32_t FILE_NAME = 112;   // "%0P"
constexpr int32_t FILE_TWICE = 113;  // "%0P+%0P"
constexpr int32_t TEXT = 114;        // "[%0s]"
constexpr int32_t WTEXT = 115;       // "[%0ws]"
constexpr int32_t BOTH_TEXTS = 116;  // "%0s/%0ws"
constexpr int32_t END_PERCENT = 117; // "50%"
constexpr int32_t LONG_FIELD = 118;   // a field of the longest length
constexpr int32_t INTEGERS = 119;    // "%0x %0X %0o %0c %0i %0u"
constexpr int32_t LONGS = 120;       // "%0(l)d %1(l)x"
constexpr int32_t REALS = 121;       // "%0e %0g %0(8.2)f"
constexpr int32_t FLAGS = 122;       // "[%0(05)d] [%0(-5)d]"
constexpr int32_t PATHS_DF = 123;    // "%0D %1F"
constexpr int32_t MIXED = 124;       // "%0d %1f %2s %3ws %4t"
constexpr int32_t TAIL = 125;        // "tail\"
constexpr int32_t UNSIGNED = 126;    // "%0x %0X %0o %0i %0u"
constexpr int32_t MISSING = 150;     // inside the range, not in the file

const char* const MESSAGE_FILE = R"(/*MESSAGE_INCLUDE 100 199 */
/* MESSAGE_START */
#define ORDER 100 /* "%1s and %0d" */
#define WIDTH 101 /* "[%0(5)d]" */
#define REAL 102 /* "%0f" */
#define REAL_FIELD 103 /* "%0(.1)f" */
#define GAP 104 /* "only %1d" */
#define CONFLICT 105 /* "%0d %0s" */
#define ESCAPES 106 /* "a\tb\qc\\d\ne\"f\/g%%h\ri\fj\bk" */
#define PLAIN 107 /* "plain text" */
#define NESTED 108 /* "<%0t>" */
#define WITH_ARGS 109 /* "has %0d" */
#define WPATH 110 /* "%0wU" */
#define MBPATH 111 /* "%0U" */
#define FILE_NAME 112 /* "%0P" */
#define FILE_TWICE 113 /* "%0P+%0P" */
#define TEXT 114 /* "[%0s]" */
#define WTEXT 115 /* "[%0ws]" */
#define BOTH_TEXTS 116 /* "%0s/%0ws" */
#define END_PERCENT 117 /* "50%" */
#define LONG_FIELD 118 /* "%0(@)d" */
#define INTEGERS 119 /* "%0x %0X %0o %0c %0i %0u" */
#define UNSIGNED 126 /* "%0x %0X %0o %0i %0u" */
#define LONGS 120 /* "%0(l)d %1(l)x" */
#define REALS 121 /* "%0e %0g %0(8.2)f" */
#define FLAGS 122 /* "[%0(05)d] [%0(-5)d]" */
#define PATHS_DF 123 /* "%0D %1F" */
#define MIXED 124 /* "%0d %1f %2s %3ws %4t" */
#define TAIL 125 /* "tail\" */
/* MESSAGE_END */
)";

// A catalogue of one text message file, declared with its range, in a
// private platform root.
class MsgFormat : public SearchFixture {
 protected:
  void SetUp() override {
    SearchFixture::SetUp();
    mstg_reset();
    mstg_format_reset();
    mstg_set_verbosity(0);
    saved_lang_ = zel_get_lang_code();
    zel_set_lang_code(ZEL_LANG_ENGLISH);  // the file's texts are the English ones
    zel_set_system_directory("C:\\zel\\");
    std::string text = MESSAGE_FILE;
    text.replace(text.find('@'), 1, std::string(MSTG_CONVERSION_MAX - 1, '-') + "5");
    file("msgs/fmt.msg", text);
    MstgDirEntry dirs[MSTG_DIR_ENTRIES] = {};
    snprintf(dirs[0], sizeof dirs[0], "C:\\msgs");
    mstg_init(dirs);
    mstg_load_index_once();  // finds no index; the file is declared below
    ASSERT_EQ(mstg_add_file(100, 199, u"fmt.msg", MSTG_STATE_DECLARED), 1);
    mstg_set_verbosity(1);
  }
  void TearDown() override {
    mstg_set_verbosity(0);
    mstg_reset();
    mstg_format_reset();
    zel_set_lang_code(saved_lang_);
    SearchFixture::TearDown();
  }

  // The typed form into the shared buffer.
  static std::string typed(int32_t number, const std::vector<MstgValue>& values) {
    return N(mstg_format_values(nullptr, 0, number, values.empty() ? nullptr : values.data(),
                                static_cast<int32_t>(values.size()), nullptr));
  }

  int32_t saved_lang_ = 0;
};

// What the formatter printed on the error stream during `run`.
template <typename F>
std::string diagnostics(F run) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

// ---- The scan, on texts given directly ----

TEST(MsgScan, CountsSlotsAndReportsSyntaxErrors) {
  const std::u16string digits80(80, u'0');
  const std::u16string field80(80, u'-');
  constexpr int32_t SAME = -2;
  struct Case {
    std::u16string text;
    int32_t count;
    int32_t unrecorded = SAME;  // without recording, kinds are not compared
  } cases[] = {
      {u"", 0},
      {u"plain", 0},
      {u"%0d", 1},
      {u"%1s and %0d", 2},
      {u"100%% sure", 0},
      {u"ends in %", 0},  // reported by the expansion
      {u"%2d", 3},        // numbers 0 and 1 are missing: the fetch refuses them
      {u"%0(5)d", 1},
      {u"%0(-+ #05.3l)d", 1},
      {u"%0()f", 1},
      // One kind, but a multibyte and a wide read of one argument: refused.
      {u"%0ws %0s", -1, 1},
      {u"%0wU %0U", -1, 1},
      {u"%" + digits80 + u"1d", -1},  // 81 digits
      {u"%" + digits80 + u"d", 1},
      {u"%0(" + field80 + u")d", 1},
      {u"%0(" + field80 + u"-)d", -1},
      {u"% d", -1},
      {u"%x", -1},
      {u"%0", -1},
      {u"%0q", -1},
      {u"%0w", -1},
      {u"%0wx", -1},
      {u"%0(5x)d", -1},
      {u"%0(5", -1},
      {u"%0(5)", -1},
      {u"%0(5.2.1)f", -1},
      {u"%0(l5)d", -1},
      {u"%0d %0s", -1, 1},
      {u"%0t %0d", -1, 1},
      {u"%99999999d", -1},  // more slots than can be held
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mstg_scan_args(c.text.c_str(), 1), c.count) << N(c.text.c_str());
    EXPECT_EQ(mstg_scan_args(c.text.c_str(), 0), c.unrecorded == SAME ? c.count : c.unrecorded)
        << N(c.text.c_str());
  }
  mstg_format_reset();
}

TEST(MsgScan, RecordsKindsAndLeavesThemWithoutRecording) {
  ASSERT_EQ(mstg_scan_args(u"%0d%1f%2s%3t%4U%5P%6D%7F%8ws%9wU%10i%11c%13g", 1), 14);
  const int32_t kinds[] = {MSTG_KIND_INT,    MSTG_KIND_DOUBLE, MSTG_KIND_STRING, MSTG_KIND_MESSAGE,
                           MSTG_KIND_PATH,   MSTG_KIND_FILE,   MSTG_KIND_PATH_D, MSTG_KIND_PATH_F,
                           MSTG_KIND_STRING, MSTG_KIND_PATH,   MSTG_KIND_INT,    MSTG_KIND_INT,
                           MSTG_KIND_NONE,   MSTG_KIND_DOUBLE};
  ASSERT_EQ(mstg_slot_count(), 14);
  for (int32_t i = 0; i < 14; i++) EXPECT_EQ(mstg_slot_kind(i), kinds[i]) << i;
  // A scan without recording gives the count and keeps the slots.
  EXPECT_EQ(mstg_scan_args(u"%0s", 0), 1);
  EXPECT_EQ(mstg_slot_count(), 14);
  EXPECT_EQ(mstg_slot_kind(0), MSTG_KIND_INT);
  // A recording scan starts afresh.
  EXPECT_EQ(mstg_scan_args(u"%0s", 1), 1);
  EXPECT_EQ(mstg_slot_count(), 1);
  EXPECT_EQ(mstg_slot_kind(0), MSTG_KIND_STRING);
  EXPECT_EQ(mstg_slot_kind(1), MSTG_KIND_NONE);
  mstg_format_reset();
}

// ---- Formatting through the catalogue ----

TEST_F(MsgFormat, TypedValues) {
  const std::string path_d = zel_sprintf(nullptr, "%pd", "/top/sub/x.txt");
  const std::string path_f = zel_sprintf(nullptr, "%pf", "/top/sub/y.txt");
  struct Case {
    int32_t number;
    std::vector<MstgValue> values;
    std::string expected;
  } cases[] = {
      {ORDER, {mstg_value(7), mstg_value("abc")}, "abc and 7"},
      {WIDTH, {mstg_value(42)}, "[   42]"},
      {REAL, {mstg_value(1.5)}, "1.5000"},
      {REAL_FIELD, {mstg_value(1.5)}, "1.5"},
      {ESCAPES, {}, "a\tb\\qc\\d\ne\"f/g%h\ri\fj\bk"},
      {PLAIN, {}, "plain text"},
      {PLAIN, {mstg_value(1)}, "plain text"},  // values beyond the text are left alone
      {NESTED, {mstg_value(PLAIN)}, "<plain text>"},
      {WPATH, {mstg_value(u"///c/dir/file")}, "c:\\dir\\file"},
      {MBPATH, {mstg_value("///c/dir/file")}, "c:\\dir\\file"},
      {MBPATH, {mstg_value("rel/dir/")}, "rel\\dir\\"},
      {TEXT, {mstg_value("x y")}, "[x y]"},
      {WTEXT, {mstg_value(u"wide")}, "[wide]"},
      {INTEGERS, {mstg_value(65)}, "41 41 101 A 65 65"},
      {UNSIGNED, {mstg_value(-1)}, "ffffffff FFFFFFFF 37777777777 -1 4294967295"},
      {LONGS, {mstg_value(-5), mstg_value(-1)}, "-5 ffffffff"},
      {REALS, {mstg_value(1.5)}, "1.5000e+00 1.5     1.50"},
      {FLAGS, {mstg_value(42)}, "[00042] [42   ]"},
      {PATHS_DF, {mstg_value("/top/sub/x.txt"), mstg_value("/top/sub/y.txt")},
       path_d + " " + path_f},
      {MIXED,
       {mstg_value(3), mstg_value(0.25), mstg_value("mb"), mstg_value(u"wc"), mstg_value(PLAIN)},
       "3 0.2500 mb wc plain text"},
      {TAIL, {}, "tail\\"},
      // The top 8 bits of a number are ignored by the lookup.
      {ORDER | 0x1000000, {mstg_value(1), mstg_value("b")}, "b and 1"},
  };
  for (const Case& c : cases) {
    std::string printed;
    const std::string errors = diagnostics([&] { printed = typed(c.number, c.values); });
    EXPECT_EQ(printed, c.expected) << c.number;
    EXPECT_EQ(errors, "") << c.number;
  }
}

TEST_F(MsgFormat, ArgumentList) {
  EXPECT_EQ(N(mstg_format(nullptr, 0, ORDER, 7, "abc")), "abc and 7");
  EXPECT_EQ(N(mstg_format(nullptr, 0, REAL, 1.5)), "1.5000");
  EXPECT_EQ(N(mstg_format(nullptr, 0, WPATH, u"///c/dir/file")), "c:\\dir\\file");
  EXPECT_EQ(N(mstg_format(nullptr, 0, MIXED, 3, 0.25, "mb", u"wc", PLAIN)),
            "3 0.2500 mb wc plain text");
  EXPECT_EQ(N(mstg_format(nullptr, 0, LONGS, -5, -1)), "-5 ffffffff");
  // With a buffer the text is copied there, cut to the caller's room.
  ZelWchar out[32];
  EXPECT_EQ(mstg_format(out, 32, ORDER, 1, "z"), out);
  EXPECT_EQ(N(out), "z and 1");
  struct Case {
    size_t room;
    const char* expected;  // nullptr: nothing written, NULL answered
  } cases[] = {{8, "z and 1"}, {7, "z and "}, {2, "z"}, {1, ""}, {0, nullptr}};
  for (const Case& c : cases) {
    ZelWchar small[9];
    for (ZelWchar& unit : small) unit = u'#';
    ZelWchar* got = mstg_format(small, c.room, ORDER, 1, "z");
    if (c.expected == nullptr) {
      EXPECT_EQ(got, nullptr) << c.room;
      EXPECT_EQ(small[0], u'#') << c.room;
    } else {
      EXPECT_EQ(got, small) << c.room;
      EXPECT_EQ(N(small), c.expected) << c.room;
      EXPECT_EQ(small[c.room], u'#') << "written past the room " << c.room;
    }
  }
}

TEST_F(MsgFormat, NestedMessages) {
  struct Case {
    int32_t nested;
    std::string expected;
    std::string errors;
  } cases[] = {
      {PLAIN, "<plain text>", ""},
      {WITH_ARGS, "<>", "MSTG: parameters in %t conversion: has %0d\n"},
      {END_PERCENT, "<>", "MSTG: parameters in %t conversion: 50%\n"},
      {CONFLICT, "<>", "MSTG: parameters in %t conversion: %0d %0s\n"},
      {MISSING, "<>", "MSTG: message tag 150 not found\nMSTG: Null pointer\n"},
  };
  for (const Case& c : cases) {
    std::string printed;
    const std::string errors = diagnostics([&] { printed = typed(NESTED, {mstg_value(c.nested)}); });
    EXPECT_EQ(printed, c.expected) << c.nested;
    EXPECT_EQ(errors, c.errors) << c.nested;
  }
}

TEST_F(MsgFormat, FailuresAndTheirDiagnostics) {
  struct Case {
    int32_t number;
    std::vector<MstgValue> values;
    std::string errors;
  } cases[] = {
      {MISSING, {}, "MSTG: message tag 150 not found\n"},
      {250, {}, "MSTG: message tag 250 not found\n"},
      {GAP, {mstg_value(1), mstg_value(2)}, "MSTG: argument list error\n"},
      {CONFLICT, {mstg_value(1)}, "MSTG: Message tag: 105 - format string error\n"},
      // The number as passed, top bits and all.
      {CONFLICT | 0x1000000, {mstg_value(1)}, "MSTG: Message tag: 16777321 - format string error\n"},
      // One number as s and as ws, whatever is passed.
      {BOTH_TEXTS, {mstg_value("m")}, "MSTG: Message tag: 116 - format string error\n"},
      {BOTH_TEXTS, {mstg_value(u"w")}, "MSTG: Message tag: 116 - format string error\n"},
      {END_PERCENT, {}, "MSTG: Message tag: 117 - invalid format string\n"},
      {LONG_FIELD, {mstg_value(1)}, "MSTG: Message tag: 118 - invalid format string\n"},
  };
  for (const Case& c : cases) {
    ZelWchar out[16] = {u'#', 0};
    int32_t full = 0;
    ZelWchar* result = nullptr;
    const std::string errors = diagnostics([&] {
      result = mstg_format_values(out, 16, c.number, c.values.data(),
                                  static_cast<int32_t>(c.values.size()), &full);
    });
    EXPECT_EQ(result, nullptr) << c.number;
    EXPECT_EQ(full, -1) << c.number;
    EXPECT_EQ(N(out), "#") << c.number;
    EXPECT_EQ(errors, c.errors) << c.number;
  }
  // The argument-list form reports the same.
  EXPECT_EQ(diagnostics([] { EXPECT_EQ(mstg_format(nullptr, 0, GAP, 1, 2), nullptr); }),
            "MSTG: argument list error\n");
  EXPECT_EQ(diagnostics([] { EXPECT_EQ(mstg_format(nullptr, 0, BOTH_TEXTS, "m"), nullptr); }),
            "MSTG: Message tag: 116 - format string error\n");
}

TEST_F(MsgFormat, TypedValuesMustMatchEveryConversion) {
  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
  struct Case {
    int32_t number;
    std::vector<MstgValue> values;
  } cases[] = {
      {WIDTH, {mstg_value(1.5)}},           // d given a double
      {REAL, {mstg_value(1)}},              // f given an integer
      {TEXT, {mstg_value(u"w")}},           // s given a wide text
      {WTEXT, {mstg_value("m")}},           // ws given a multibyte text
      {NESTED, {mstg_value("107")}},        // t given a text
      {NESTED, {mstg_value(1.0)}},
      {WPATH, {mstg_value("///c/x")}},      // wU given a multibyte text
      {MBPATH, {mstg_value(u"///c/x")}},    // U given a wide text
      {FILE_NAME, {mstg_value("name")}},    // P given a text
      {TEXT, {mstg_value(rec)}},            // s given a record
      {PATHS_DF, {mstg_value(u"a"), mstg_value("b")}},  // D given a wide text
      {PATHS_DF, {mstg_value("a"), mstg_value(1)}},     // F given an integer
      {ORDER, {mstg_value(7)}},             // too few values
      {ORDER, {}},
      {MIXED, {mstg_value(3), mstg_value(0.25), mstg_value("mb"), mstg_value(u"wc")}},
  };
  for (const Case& c : cases) {
    std::string printed;
    const std::string errors = diagnostics([&] { printed = typed(c.number, c.values); });
    EXPECT_EQ(printed, "(null)") << c.number;
    EXPECT_EQ(errors, "MSTG: argument list error\n") << c.number;
  }
  pfa_free_zel_file(&rec);
}

TEST_F(MsgFormat, ReadsNoValueBeyondTheCount) {
  // Exactly `count` values on the heap: a read beyond them is caught by the
  // address checker.
  std::vector<MstgValue> one(1, mstg_value(7));
  diagnostics([&] {
    EXPECT_EQ(mstg_format_values(nullptr, 0, ORDER, one.data(), 1, nullptr), nullptr);
    EXPECT_EQ(mstg_format_values(nullptr, 0, WIDTH, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(mstg_format_n(nullptr, 0, WIDTH), nullptr);
  });
  EXPECT_EQ(N(mstg_format_values(nullptr, 0, PLAIN, nullptr, 0, nullptr)), "plain text");
  EXPECT_EQ(N(mstg_format_n(nullptr, 0, WIDTH, 42)), "[   42]");
}

TEST_F(MsgFormat, NullPointersPrintEmpty) {
  struct Case {
    int32_t number;
    MstgValue value;
    std::string expected;
  } cases[] = {
      {TEXT, mstg_value(static_cast<const char*>(nullptr)), "[]"},
      {WTEXT, mstg_value(static_cast<const ZelWchar*>(nullptr)), "[]"},
      {WPATH, mstg_value(static_cast<const ZelWchar*>(nullptr)), ""},
      {MBPATH, mstg_value(static_cast<const char*>(nullptr)), ""},
      {FILE_NAME, mstg_value(static_cast<ZelFile*>(nullptr)), ""},
  };
  for (const Case& c : cases) {
    std::string printed;
    const std::string errors = diagnostics([&] { printed = typed(c.number, {c.value}); });
    EXPECT_EQ(printed, c.expected) << c.number;
    EXPECT_EQ(errors, "MSTG: Null pointer\n") << c.number;
  }
  EXPECT_EQ(diagnostics([] {
              EXPECT_EQ(N(mstg_format(nullptr, 0, PATHS_DF, static_cast<const char*>(nullptr), "")),
                        " ");
            }),
            "MSTG: Null pointer\n");
}

TEST_F(MsgFormat, FileRecordIsMadeAbsolute) {
  dir("work/sub");
  ZelFile* current = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&current), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_set_full_name(current, "C:\\work\\"), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_change_dir(current), PFA_E_NO_ERROR);
  ZelFile* rec = nullptr;
  ASSERT_EQ(pfa_alloc_zel_file(&rec), PFA_E_NO_ERROR);
  ASSERT_EQ(pfa_set_full_name(rec, "sub\\report.txt"), PFA_E_NO_ERROR);
  ASSERT_NE(rec->path[0], '/');

  const std::string printed = N(mstg_format_n(nullptr, 0, FILE_NAME, rec));
  // The record itself now holds the absolute name.
  EXPECT_EQ(rec->path[0], '/');
  char name[ZEL_PATH_SIZE];
  ASSERT_EQ(pfa_get_os_name(rec, name), PFA_E_NO_ERROR);
  EXPECT_EQ(printed, name);
  EXPECT_EQ(printed, "C:\\work\\sub\\report.txt");
  // One record printed twice: the name made for it lives through the call.
  EXPECT_EQ(N(mstg_format(nullptr, 0, FILE_TWICE, rec)),
            "C:\\work\\sub\\report.txt+C:\\work\\sub\\report.txt");
  // An absolute name stays as it is.
  ASSERT_EQ(pfa_set_full_name(rec, "D:\\other\\x.dat"), PFA_E_NO_ERROR);
  EXPECT_EQ(N(mstg_format_n(nullptr, 0, FILE_NAME, rec)), "D:\\other\\x.dat");
  pfa_free_zel_file(&rec);
  pfa_free_zel_file(&current);
}

TEST_F(MsgFormat, BoundedCopies) {
  // "abc and 7": 9 units.
  struct Case {
    size_t room;
    std::string expected;
  } cases[] = {
      {32, "abc and 7"}, {10, "abc and 7"}, {9, "abc and "}, {2, "a"}, {1, ""},
  };
  const MstgValue values[] = {mstg_value(7), mstg_value("abc")};
  for (const Case& c : cases) {
    std::vector<ZelWchar> out(c.room + 1, u'#');
    int32_t full = 0;
    EXPECT_EQ(mstg_format_values(out.data(), c.room, ORDER, values, 2, &full), out.data());
    EXPECT_EQ(N(out.data()), c.expected) << c.room;
    EXPECT_EQ(full, 9) << c.room;
    EXPECT_EQ(out[c.room], u'#') << c.room;  // nothing written beyond the room
  }
  // Room 0: nothing written, no result, the length all the same.
  ZelWchar untouched[2] = {u'#', 0};
  int32_t full = 0;
  EXPECT_EQ(mstg_format_values(untouched, 0, ORDER, values, 2, &full), nullptr);
  EXPECT_EQ(N(untouched), "#");
  EXPECT_EQ(full, 9);
  // No buffer: the shared result, whatever the room.
  full = 0;
  EXPECT_EQ(N(mstg_format_values(nullptr, 3, ORDER, values, 2, &full)), "abc and 7");
  EXPECT_EQ(full, 9);
  // The template form and the argument-list form are bounded alike.
  ZelWchar small[5];
  EXPECT_EQ(N(mstg_format_n(small, 5, ORDER, 7, "abc")), "abc ");
}

// The bounded argument-list form through a variadic caller.
ZelWchar* vformat_n(ZelWchar* out, size_t room, int32_t number, int32_t* full, ...) {
  va_list arguments;
  va_start(arguments, full);
  ZelWchar* result = mstg_vformat_n(out, room, number, arguments, full);
  va_end(arguments);
  return result;
}

TEST_F(MsgFormat, BoundedArgumentList) {
  ZelWchar out[6] = {};
  int32_t full = 0;
  EXPECT_EQ(vformat_n(out, 6, ORDER, &full, 7, "abc"), out);
  EXPECT_EQ(N(out), "abc a");
  EXPECT_EQ(full, 9);
  EXPECT_EQ(vformat_n(out, 0, ORDER, &full, 7, "abc"), nullptr);
  EXPECT_EQ(N(vformat_n(nullptr, 0, REAL_FIELD, nullptr, 2.3)), "2.3");
}

}  // namespace
