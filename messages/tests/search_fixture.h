// A base fixture for the tests of the searches: a private platform root
// whose drive C: is current, no directory cache, tracing off and an empty
// component store at the start and at the end; with helpers that make
// directories and files below drive C:.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/pfa.h"
#include "files/pfalist.h"
#include "foundation/diag.h"
#include "messages/search.h"
#include "platform/tests/temp_root.h"

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    pfa_set_dir_cache(0);
    pfa_refresh_current_dir(nullptr);
    zel_set_debug_level(0);
    zel_search_store_reset();
  }
  void TearDown() override {
    zel_set_debug_level(0);
    zel_search_store_reset();
  }

  // Directories and files below drive C:, named in slash form.
  void dir(const std::string& rel) const {
    std::filesystem::create_directories(root_.drive_c() + "/" + rel);
  }
  void file(const std::string& rel, const std::string& text = "x") const {
    std::filesystem::path path = root_.drive_c() + "/" + rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  void remove(const std::string& rel) const {
    std::filesystem::remove_all(root_.drive_c() + "/" + rel);
  }

  TempPlatformRoot root_;
};
