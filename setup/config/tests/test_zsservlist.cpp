// PDM server list file: where it is looked for, its reader and writer, the
// rows the file cannot carry, and the old file under faults.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/xarray.h"
#include "setup/config/tests/config_support.h"
#include "setup/config/zsservlist.h"

namespace {

// The tests put rows into the shared setup state or text on disk, call the server list functions,
// and compare what comes out at the other end. set_rows and rows are the two ends of the same
// state array. file and win_file spell the same path twice, once for the tests' own disk access
// and once as the code under test sees it. The fault test repeats one write with the failure moved
// one operation further each round.
const char kLp[] = "C:\\pdm";

class ZsServList : public ConfigTest {
 protected:
  static std::string host() {
    char name[ZS_PATH_SIZE] = "";
    zs_get_hostname(name, sizeof name);
    std::string out = name;
    // The directory is named after the host in lower case. The cast matters because tolower is
    // undefined for a negative char.
    for (char& ch : out) ch = static_cast<char>(tolower(static_cast<unsigned char>(ch)));
    return out;
  }
  std::string file() const { return c("pdm/etc/" + host() + "/pdmservers.txt"); }
  std::string win_file() const { return "C:\\pdm\\etc\\" + host() + "\\pdmservers.txt"; }
  // Replaces the whole list. A null list stays null when no rows are given, so rows() has to
  // accept both null and empty.
  static void set_rows(const std::vector<std::pair<std::string, int>>& rows) {
    SetupState* s = zs_get_state();
    if (s->servlist != nullptr) XAR_RESIZE(&s->servlist, 0);
    for (const auto& [name, port] : rows) {
      ServerListRow row = {};
      // The row starts zeroed and the copy stops one byte short, so a name that is too long is cut
      // but still terminated.
      strncpy(row.name, name.c_str(), sizeof row.name - 1);
      row.port = port;
      xar_alloc_or_append(&s->servlist, 1, sizeof row, 4, &row);
    }
  }
  static std::vector<std::pair<std::string, int>> rows() {
    std::vector<std::pair<std::string, int>> out;
    ServerListRow* list = zs_get_state()->servlist;
    for (int32_t i = 0; list != nullptr && i < XAR_COUNT(&list); i++) {
      out.emplace_back(list[i].name, list[i].port);
    }
    return out;
  }
};

TEST_F(ZsServList, ReaderSkipsLinesWithoutNameAndPort) {
  // Three of the six lines give rows: leading blanks, a negative port and text after the port are
  // accepted, while a missing port, an empty line and a port that is not a number are skipped.
  write_native(file(), "alpha 391783\nbeta\n\n  gamma   12\ndelta x\neps -5 extra\n");
  ASSERT_EQ(zs_read_servlist(kLp, "pdmservers.txt"), 1);
  EXPECT_EQ(zs_get_state()->servlist_file, win_file());
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, int>>{{"alpha", 391783}, {"gamma", 12}, {"eps", -5}}));
  // Rows are compared as raw bytes: the name is zero-filled behind its end.
  const ServerListRow& first = zs_get_state()->servlist[0];
  for (size_t i = strlen(first.name); i < sizeof first.name; i++) ASSERT_EQ(first.name[i], '\0');
}

// Only the load point's directory for this computer counts.
TEST_F(ZsServList, OtherMachinesFilesAreNotFound) {
  write_native(c("pdm/etc/othermachine/pdmservers.txt"), "alpha 1\n");
  // The stale row shows that a failed search also empties the list left from before.
  set_rows({{"stale", 1}});
  EXPECT_EQ(zs_read_servlist(kLp, "pdmservers.txt"), 0);
  EXPECT_STREQ(zs_get_state()->servlist_file, "");
  EXPECT_TRUE(rows().empty());
}

TEST_F(ZsServList, WriterMakesTheDirectoryAndRoundTrips) {
  set_rows({{"alpha", 391783}, {"beta.example.com", 7}});
  ASSERT_EQ(zs_write_servlist(kLp, win_file().c_str()), 1);
  expect_golden("pdmservers.txt", read_native(file()));
  // Emptied first, so the rows compared below can only come from the file.
  set_rows({});
  ASSERT_EQ(zs_read_servlist(kLp, "pdmservers.txt"), 1);
  EXPECT_EQ(rows(), (std::vector<std::pair<std::string, int>>{{"alpha", 391783}, {"beta.example.com", 7}}));
}

// A name with a blank would write a line the reader skips: refused, and the
// old file kept.
TEST_F(ZsServList, RowsTheFileCannotCarryAreRefused) {
  struct Case {
    const char* what;
    std::string name;
    int message;
  };
  const Case cases[] = {
      {"blank", "a b", 727},
      {"tab", "a\tb", 727},
      {"line end", "a\nb", 727},
      {"empty", "", 723},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.what);
    EXPECT_EQ(zs_servlist_name_error(t.name.c_str()), t.message);
    write_native(file(), "old 1\n");
    // The good row comes first, so a writer that checked rows while writing would already have
    // replaced the old file.
    set_rows({{"good", 2}, {t.name, 3}});
    const std::string out = stdout_of([&] { EXPECT_EQ(zs_write_servlist(kLp, win_file().c_str()), 0); });
    EXPECT_NE(out.find("ERROR:  "), std::string::npos);
    EXPECT_EQ(read_native(file()), "old 1\n");
  }
  EXPECT_EQ(zs_servlist_name_error(std::string(255, 'n').c_str()), 0);
  EXPECT_EQ(zs_servlist_name_error(std::string(256, 'n').c_str()), 728);
}

TEST_F(ZsServList, CheckWantsOneRow) {
  int message = 0;
  set_rows({});
  EXPECT_EQ(zs_check_servlist(391783, zs_get_state()->servlist, &message), 0);
  EXPECT_EQ(message, 729);
  set_rows({{"one", 1}});
  message = 0;
  EXPECT_EQ(zs_check_servlist(391783, zs_get_state()->servlist, &message), 1);
  EXPECT_EQ(message, 0);
}

TEST_F(ZsServList, UnwritableFileIsReported) {
  set_rows({{"alpha", 1}});
  // A plain file in the directory's place makes the write fail whatever rights the user has.
  write_native(c("blocker"), "a file where a directory should be");
  const std::string out2 =
      stdout_of([&] { EXPECT_EQ(zs_write_servlist(kLp, "C:\\blocker\\pdmservers.txt"), 0); });
  EXPECT_NE(out2.find("ERROR:  writing file"), std::string::npos);
}

TEST_F(ZsServList, InjectedFaultsKeepTheOldFile) {
  const char* kinds[] = {"write", "rename", "create"};
  for (const char* kind : kinds) {
    int failures = 0;
    bool done = false;
    // Each round fails a later operation until the write succeeds; 40 only bounds the search.
    for (int nth = 1; nth <= 40 && !done; nth++) {
      SCOPED_TRACE(std::string(kind) + ":" + std::to_string(nth));
      std::error_code ignored;
      std::filesystem::permissions(c("pdm"), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
      std::filesystem::remove_all(c("pdm"));
      write_native(file(), "old 1\n");
      set_rows({{"new", 2}});
      // Set after the old file is in place and cleared before the checks, so the fault can only
      // strike the writer.
      SetEnvironmentVariableA("ZEL_FAULT", (std::string(kind) + ":" + std::to_string(nth)).c_str());
      win_fault_reset();
      int result = 0;
      stdout_of([&] { result = zs_write_servlist(kLp, win_file().c_str()); });
      SetEnvironmentVariableA("ZEL_FAULT", nullptr);
      win_fault_reset();
      EXPECT_EQ(read_native(file()), result ? "new 2\n" : "old 1\n");
      // No temporary file may stay beside the list, whether the write succeeded or failed.
      EXPECT_EQ(names_in(c("pdm/etc/" + host())), std::vector<std::string>{"pdmservers.txt"});
      if (!result) failures++;
      done = result == 1;
    }
    EXPECT_TRUE(done) << kind;
    // Without one failure the loop would have proved nothing about this kind of fault.
    EXPECT_GE(failures, 1) << kind;
  }
}

}  // namespace
