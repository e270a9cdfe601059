// The core's test fixture: a private platform root, every registry of the
// core emptied, the fake back end installed and a chosen diagnostic level.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "platform/base.h"
#include "platform/tests/temp_root.h"
#include "uif/uifsrc/tests/fake_backend.h"
#include "uif/uifsrc/uifclass.h"
#include "uif/uifsrc/uifcomp.h"
#include "uif/uifsrc/uifdb.h"
#include "uif/uifsrc/uifdiag.h"
#include "uif/uifsrc/uifextreg.h"

inline void uif_set_level(const char* level) {
  SetEnvironmentVariableA("UIF_DEBUG_LEVEL", level);
  _uif_diag_reset_level();
}

class UifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _uif_db_reset();
    _uif_classes_reset();
    _uif_ext_classes_reset();
    _uif_colors_init();
    _uif_fonts_reset();
    _uif_set_trail_error_mark(nullptr);
    fake_backend_install();
    fake_log_clear();
    uif_set_level("2");
  }
  void TearDown() override {
    _uif_set_backend(nullptr);
    _uif_db_reset();
  }
  TempPlatformRoot root_;
};

// What a call printed on standard error.
template <typename F>
std::string uif_stderr_of(F&& call) {
  testing::internal::CaptureStderr();
  call();
  return testing::internal::GetCapturedStderr();
}
template <typename F>
std::string uif_stdout_of(F&& call) {
  testing::internal::CaptureStdout();
  call();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}
