// The handle table: kinds, generations, reserved values and aliases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "uihandles.h"

namespace {

// The tests compare the addresses of these two records to tell which one a handle leads to; the
// numbers in them are not read.
int g_record_a = 1;
int g_record_b = 2;

TEST(UiHandles, ValuesAreNeverSmallNorOfThePublishedForm) {
  std::vector<void*> handles;
  // All 200 handles are live together, since freeing waits for the second loop, and they share one
  // record: the table does not ask for a distinct record per handle.
  for (int i = 0; i < 200; i++) handles.push_back(ui_handle_new(UiKind::gdiobj, &g_record_a));
  for (void* handle : handles) {
    const auto value = reinterpret_cast<uintptr_t>(handle);
    EXPECT_GT(value, 31u);
    EXPECT_EQ(value & 0xFFF, 0u);  // a published handle's serial is never 0
    EXPECT_TRUE(ui_handle_free(handle, UiKind::gdiobj));
  }
}

TEST(UiHandles, StaleAndWrongKindAndForgedHandlesFailWithTheKindsError) {
  void* window = ui_handle_new(UiKind::window, &g_record_a);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(ui_handle_get(window, UiKind::window), &g_record_a);

  // The error follows the kind asked for, not the kind of the handle: the live window asked for as
  // a menu gives 1401, while null asked for as a window gives 1400.
  struct Case {
    const void* handle;
    UiKind kind;
    DWORD error;
  };
  // Adding 0x1000 leaves the low 12 bits zero, so the value still looks like a table handle and
  // must be refused for what stands above them.
  const auto forged = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(window) + 0x1000);
  const Case cases[] = {
      {window, UiKind::menu, 1401},
      {window, UiKind::dc, ERROR_INVALID_HANDLE},
      {window, UiKind::accel, ERROR_INVALID_HANDLE},
      {nullptr, UiKind::window, 1400},
      {reinterpret_cast<void*>(6), UiKind::gdiobj, ERROR_INVALID_HANDLE},
      {forged, UiKind::window, 1400},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that an error left by the row before cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(ui_handle_get(c.handle, c.kind), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A free with the wrong kind must leave the handle alive, or the correct free on the next line
  // would fail.
  EXPECT_FALSE(ui_handle_free(window, UiKind::menu));
  EXPECT_TRUE(ui_handle_free(window, UiKind::window));

  // The slot comes back under a new generation: the old handle stays dead.
  std::vector<void*> later;
  // These use the other record, so a stale handle that wrongly matched a reused slot would answer
  // g_record_b instead of null.
  for (int i = 0; i < 50; i++) later.push_back(ui_handle_new(UiKind::window, &g_record_b));
  SetLastError(0);
  EXPECT_EQ(ui_handle_get(window, UiKind::window), nullptr);
  EXPECT_EQ(GetLastError(), 1400u);
  EXPECT_FALSE(ui_handle_free(window, UiKind::window));
  for (void* handle : later) {
    EXPECT_NE(handle, window);
    ui_handle_free(handle, UiKind::window);
  }
}

TEST(UiHandles, LiveCountsPerKind) {
  // Counts are compared with their starting values, so handles already live in this process do not
  // matter.
  const size_t menus = ui_handle_live(UiKind::menu);
  const size_t dcs = ui_handle_live(UiKind::dc);
  void* menu = ui_handle_new(UiKind::menu, &g_record_a);
  void* dc = ui_handle_new(UiKind::dc, &g_record_b);
  EXPECT_EQ(ui_handle_live(UiKind::menu), menus + 1);
  EXPECT_EQ(ui_handle_live(UiKind::dc), dcs + 1);
  ui_handle_free(menu, UiKind::menu);
  ui_handle_free(dc, UiKind::dc);
  EXPECT_EQ(ui_handle_live(UiKind::menu), menus);
  EXPECT_EQ(ui_handle_live(UiKind::dc), dcs);
}

TEST(UiHandles, AnAliasReplacesTheTableHandle) {
  void* handle = ui_handle_new(UiKind::window, &g_record_a);
  // This is 0x4D2007: the low 12 bits hold 7, and being nonzero they set it apart from table
  // handles such as 0x5000, which is refused as an alias.
  const auto published = reinterpret_cast<void*>((uintptr_t{1234} << 12) | 7);
  EXPECT_FALSE(ui_handle_set_alias(handle, reinterpret_cast<void*>(0x5000)));  // table form
  ASSERT_TRUE(ui_handle_set_alias(handle, published));
  // Once the alias is set the table value is dead, and both lookup and free must use the alias.
  EXPECT_EQ(ui_handle_peek(handle, UiKind::window), nullptr);
  EXPECT_EQ(ui_handle_peek(published, UiKind::window), &g_record_a);
  void* other = ui_handle_new(UiKind::window, &g_record_b);
  EXPECT_FALSE(ui_handle_set_alias(other, published));  // taken
  EXPECT_TRUE(ui_handle_free(published, UiKind::window));
  EXPECT_EQ(ui_handle_peek(published, UiKind::window), nullptr);
  ui_handle_free(other, UiKind::window);
}

}  // namespace
