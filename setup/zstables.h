// The setup's static tables: products a CD can carry, action types,
// architectures and languages, with their lookups and the test whether a
// directory is an existing installation for an action type.
#pragma once
#include "foundation/wtext.h"
#include "setup/zsstate.h"

struct ProductRow {
  const char* name;
  const char* vdir;
  const char* title;
  int prodnum;
  const char* subtitle;
};

constexpr int ZS_ACT_SECTIONS = 4;
constexpr int ZS_ACT_SUFFIXES = 4;
constexpr int ZS_ACT_ARCHLIMITS = 5;

struct ActionTypeRow {
  int type;
  int kind;   // message number
  int title;  // message number
  int bincmds;
  int ask_archs;
  int ask_langs;
  const char* sections[ZS_ACT_SECTIONS];
  const char* suffixes[ZS_ACT_SUFFIXES];
  const char* archlimits[ZS_ACT_ARCHLIMITS];
};

int zs_prodname_to_title(const char* name, char* out);
int zs_prodname_to_num(const char* name, int* out);
int zs_prodname_to_vdir(const char* name, char* out);
int zs_prodname_to_subtitle(const char* name, char* out);
void zs_get_prodvdir(char* out);
int zs_get_prodnum();
ActionTypeRow* zs_get_actrow(int type);
ActionTypeRow* zs_actrow_by_title(const ZelWchar* title);
void zs_get_custom_types(int** list);
void zs_limit_archs(ZsName** list, const ActionTypeRow* row);
void zs_get_archnames(ZsName** list);
const char* zs_get_archtitle(const char* name);
void zs_get_archshort(const char* name, char* out);
int zs_check_instdir(const char* dir, int type, ZelWchar* message);
int zs_has_subdir(const char* dir, const char* sub);
// The four languages appended to a list; the architectures' titles into
// `out` (ZS_ARCH_COUNT entries); the check of the product's main action.
constexpr int ZS_ARCH_COUNT = 12;
void zs_get_langnames(ZsName** list);
void zs_get_archtitles(const char** out);
int zs_check_main_instdir(const char* dir, ZelWchar* message);
