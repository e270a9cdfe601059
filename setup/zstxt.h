// The console pages' toolkit: titles, numbered lists, menus with their
// answer parser, yes/no and list menus, the navigation menu that ends
// every page, prompts for numbers and texts, rules and messages. Texts come
// from the catalogue; answers are whole lines of standard input. When the
// input ends where an answer is still needed, a line says so and the
// program ends with -1.
#pragma once
#include <cstdint>

#include "foundation/wtext.h"
#include "setup/zsstate.h"

struct TxtMenu {
  const ZelWchar* title;   // printed above the items; nothing when empty
  const ZelWchar* header;  // printed above the items, indented
  int spare;
  ZsWideLine* items;     // xarray
  ZsWideLine* keys;      // xarray; empty: the item texts are the keys
  ZsWideLine* defaults;  // xarray: the keys chosen by an empty answer
  int allow_many;
  ZsName* result;  // xarray: the chosen keys
};

using ZsTxtAction = void (*)();

void zs_txt_init_columns();
int zs_txt_columns();
void zs_txt_title(const ZelWchar* text, int blank_lines, int centre);
void zs_txt_list(const ZelWchar* header, ZsWideLine* items);
int zs_txt_menu(TxtMenu* menu);
int zs_txt_yesno(const ZelWchar* question, int default_answer);
int zs_txt_listmenu(const ZelWchar* title, int current, int edit, int* choice);
int zs_txt_navigate(ZsTxtAction next, ZsTxtAction redo, ZsTxtAction back, const char* page,
                    int first_page);
void zs_txt_pause(int message, const ZelWchar* text);
int zs_txt_getint(int message, int allow_minus, int allow_empty, const char* default_text,
                  int* value);
int zs_txt_getnum(int message, int allow_minus, int allow_empty, const char* default_text,
                  int* value);
int zs_txt_getstr(const ZelWchar* prompt, int allow_blanks, const char* default_text, char* out);
int zs_txt_confirm_del();
void zs_txt_message(int blank_before, int message, int blank_after);
void zs_txt_rule(int count, char character, int extra);

// The menu's steps. Item numbers are 1-based.
void zs_txt_default_numbers(const TxtMenu* menu, int** numbers);
// 1 with the chosen numbers in `numbers`; 0 when refused, with the message
// to show in `message` (0: refused without one).
int zs_txt_parse_answer(const char* answer, int item_count, int allow_many, int* const* defaults,
                        int** numbers, int* message);
void zs_txt_numbers_text(int* const* numbers, char* out, int size);
// Between list-menu items' message numbers (10016 to 10020) and their keys
// (1 to 5): the key, 0 for 10021 or another number; the message number, 0
// for a key that is none.
int zs_txt_listcode(int message);
int zs_txt_listnum(int key);
