// Fixture of the resource-language tests: the classes registered, an empty
// defaults database, and the resource search components pointing at
// directories of the private platform root that the tests write files into.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/wtext.h"
#include "messages/restext.h"
#include "messages/search.h"
#include "uif/uifsrc/tests/uif_fixture.h"
#include "uif/uifsrc/uifdefaults.h"
#include "uif/uifsrc/uifinst.h"
#include "uif/uifsrc/uiflex.h"
#include "uif/uifsrc/uifprep.h"
#include "uif/uifsrc/uifread.h"
#include "uif/uifsrc/uifshortcut.h"

class ResTest : public UifTest {
 protected:
  void SetUp() override {
    UifTest::SetUp();
    _uif_register_classes();
    _uif_defaults_init();
    _uif_accelerators_reset();
    _uif_res_line_reset();
    zel_set_lang_code(ZEL_LANG_ENGLISH);
    set_text_translation_mode(TEXT_TRANSLATION_BASE);
    zel_search_store_reset();
    for (const char* dir : {"cur", "user", "app", "lang", "sys"}) {
      std::filesystem::create_directories(root_.drive_c() + "/" + dir);
    }
    zel_search_component_set_dir(u"CURRENT_DIR", u"C:\\cur\\");
    zel_search_component_set_dir(u"UIF_USER_RESOURCE", u"C:\\user\\");
    zel_search_component_set_dir(u"UIF_USER_APP_RESOURCE", u"C:\\app\\");
    zel_search_component_set_dir(u"UIF_LANG_RESOURCE", u"C:\\lang\\");
    zel_search_component_set_dir(u"UIF_SYSTEM_RESOURCE", u"C:\\sys\\");
  }
  void TearDown() override {
    _uif_templates_free_all();
    _uif_defaults_reset();
    _uif_set_system_file_name(nullptr);
    _uif_set_defaults_file_name(nullptr);
    zel_set_lang_code(ZEL_LANG_ENGLISH);
    set_text_translation_mode(TEXT_TRANSLATION_BASE);
    zel_search_store_reset();
    UifTest::TearDown();
  }
  // Writes a text file under drive C (dir is "cur", "user", ...).
  std::string write(const std::string& dir, const std::string& file, const std::string& text) {
    std::string path = root_.drive_c() + "/" + dir + "/" + file;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A stream over the text, for the lexer.
  FILE* stream_of(const std::string& text) {
    std::string path = write("cur", "lexer.txt", text);
    return std::fopen(path.c_str(), "rb");
  }
};

inline std::string narrow_of(const ZelWchar* text) {
  std::string out;
  for (const ZelWchar* p = text; p != nullptr && *p != 0; p++) out += static_cast<char>(*p);
  return out;
}

inline std::u16string wide_of(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}
