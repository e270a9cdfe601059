// Compare functions, list-change tests and the small utilities.
#include "setup/zsutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "foundation/sort.h"
#include "foundation/xarray.h"
#include "setup/tests/setup_support.h"

namespace {

// Checks the compare and list-difference functions, the user name helpers and the wait by calling
// them with fixed input. The list tests build paired arrays with xar_of, ask whether they differ
// under a given compare function, and free both. The sorting test hands the same kind of compare
// function to sort_elem_array and reads the resulting order.
class ZsUtil : public SetupTest {};

// Starts from an array with no elements and appends copies one by one, so an empty vector gives a
// valid empty list. The caller releases the result with XAR_FREE.
template <typename T>
T* xar_of(const std::vector<T>& items) {
  T* list = static_cast<T*>(xar_alloc(0, sizeof(T), 4));
  for (const T& item : items) XAR_APPEND(&list, 1, &item);
  return list;
}

TEST_F(ZsUtil, IntegerListsDifferByContentNotOrder) {
  struct Case {
    std::vector<int> a;
    std::vector<int> b;
    int differs;
  };
  // The pair {1, 1, 2} and {1, 2, 2} has equal length and the same distinct values, so only a
  // comparison that counts duplicates reports 1.
  const Case cases[] = {
      {{}, {}, 0},           {{1}, {}, 1},           {{3, 1, 2}, {2, 3, 1}, 0},
      {{1, 1, 2}, {1, 2, 2}, 1}, {{5, 5}, {5, 5}, 0}, {{1, 2}, {1, 2, 3}, 1},
  };
  for (const Case& k : cases) {
    int* a = xar_of(k.a);
    int* b = xar_of(k.b);
    const std::vector<int> before(a, a + k.a.size());
    EXPECT_EQ(zs_intlist_differs(&a, &b, sizeof(int), zs_cmp_int_asc), k.differs);
    // Either sort direction must give the same answer, as long as both lists are ordered alike.
    EXPECT_EQ(zs_intlist_differs(&a, &b, sizeof(int), zs_cmp_int_desc), k.differs);
    EXPECT_EQ(std::vector<int>(a, a + k.a.size()), before);  // the caller's list stays
    // The in-place variant comes last because it is not held to keep the order that the snapshot
    // check above relies on.
    EXPECT_EQ(zs_list_differs_inplace(&a, &b, sizeof(int), zs_cmp_int_asc), k.differs);
    XAR_FREE(&a);
    XAR_FREE(&b);
  }
}

TEST_F(ZsUtil, ServerListsCompareNamesAndPorts) {
  using Rows = std::vector<ServerListRow>;
  struct Case {
    const char* name;
    Rows a;
    Rows b;
    int differs;
  };
  const Case cases[] = {
      {"same rows, other order", {{"alpha", 1}, {"beta", 2}}, {{"beta", 2}, {"alpha", 1}}, 0},
      {"one port changed", {{"alpha", 1}, {"beta", 2}}, {{"alpha", 1}, {"beta", 3}}, 1},
      {"name case counts", {{"alpha", 1}}, {{"Alpha", 1}}, 1},
      {"one row more", {{"alpha", 1}}, {{"alpha", 1}, {"beta", 2}}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ServerListRow* a = xar_of(k.a);
    ServerListRow* b = xar_of(k.b);
    EXPECT_EQ(zs_servlist_differs(&a, &b, sizeof(ServerListRow), zs_cmp_str), k.differs);
    // Here only the ports count: alpha and Alpha both have port 1, so that case must give 0
    // although the server comparison gives 1.
    EXPECT_EQ(zs_rowlist_differs(&a, &b, sizeof(ServerListRow), zs_cmp_rowint_asc),
              k.differs && std::string(k.name) != "name case counts" ? 1 : 0);
    XAR_FREE(&a);
    XAR_FREE(&b);
  }
}

TEST_F(ZsUtil, CompareFunctionsOrder) {
  using Text = char[16];
  // The input is already in descending text order, so only a comparison by number moves "10" in
  // front of "2".
  Text numbers[] = {"2", "10", "1"};
  sort_elem_array(3, zs_cmp_numstr, numbers, sizeof(Text));
  EXPECT_STREQ(numbers[0], "10");
  EXPECT_STREQ(numbers[1], "2");
  EXPECT_STREQ(numbers[2], "1");
  // Text that is no number compares as equal to "2" instead of being ordered before or after it.
  EXPECT_EQ(zs_cmp_numstr("x", "2"), 0);
  EXPECT_EQ(zs_cmp_numstr("7", "7"), 0);
  int ints[] = {3, 9, 1};
  sort_elem_array(3, zs_cmp_int_desc, ints, sizeof(int));
  EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{9, 3, 1}));
  sort_elem_array(3, zs_cmp_int_asc, ints, sizeof(int));
  EXPECT_EQ(std::vector<int>(ints, ints + 3), (std::vector<int>{1, 3, 9}));
  // Case matters here: "B" is 66 and "a" is 97, while a comparison without case would put "a"
  // first.
  EXPECT_LT(zs_cmp_str("B", "a"), 0);
  EXPECT_EQ(zs_cmp_str("a", "a"), 0);
  ServerListRow rows[] = {{"x", 9}, {"y", 2}};
  sort_elem_array(2, zs_cmp_rowint_asc, rows, sizeof(ServerListRow));
  EXPECT_STREQ(rows[0].name, "y");
}

TEST_F(ZsUtil, UserNameAndWaits) {
  char user[256] = "";
  EXPECT_EQ(zs_get_username(user), user);
  EXPECT_NE(user[0], '\0');
  std::string upper = user;
  // The cast to unsigned char is needed because toupper is undefined for negative char values
  // other than EOF.
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(zs_is_current_user(upper.c_str()), 1);
  EXPECT_EQ(zs_is_current_user("surely-not-this-user"), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zs_wait(0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

}  // namespace
