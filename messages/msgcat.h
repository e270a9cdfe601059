// The message catalogue: every user-visible text of the system by number.
// An index file ("mstg.ndx") names the message files and the range of
// numbers each one covers; a file is loaded at the first lookup of one of
// its numbers and kept to the end of the run.
#pragma once
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "files/pfa.h"
#include "foundation/wtext.h"

// Only the low 24 bits of a message number count.
constexpr int32_t MSTG_NUMBER_MASK = 0xFFFFFF;
// The candidate directories of message files: six 256-byte multibyte
// entries, the last one empty.
constexpr int32_t MSTG_DIR_ENTRY_SIZE = 256;
constexpr int32_t MSTG_DIR_ENTRIES = 6;
using MstgDirEntry = char[MSTG_DIR_ENTRY_SIZE];

constexpr const char* MSTG_INDEX_NAME = "mstg.ndx";
// Bound by programs that can find message files themselves (nothing here
// binds it): given the wanted file's operating-system name, it opens a file
// and writes its wide name (MSTG_HOOK_NAME_UNITS) into `opened`.
constexpr const char* MSTG_SEARCH_HOOK = "zelguide_mstg_search_func";
constexpr int32_t MSTG_HOOK_NAME_UNITS = 256;
using MstgSearchHookFunc = FILE* (*)(const ZelWchar* os_name, ZelWchar* opened);

// State of a message file.
enum MstgFileState : int32_t {
  MSTG_STATE_COMPILED = 0,
  MSTG_STATE_TEXT = 1,
  MSTG_STATE_DECLARED = 2,  // named with its range in the index, not yet validated
  MSTG_STATE_INVALID = 3,
};

// One slot of a file's open-addressing table; number -1 marks an empty slot.
struct MstgHashEntry {
  int32_t number;
  int32_t offset;  // in UTF-16 units from the start of the text block
};

// One message file, owned by the index.
struct MstgFileDesc {
  int32_t first;
  int32_t last;
  ZelWchar* name;       // as written in the index; released after the first load attempt
  MstgHashEntry* hash;  // hash_size slots, NULL until loaded
  ZelWchar* text;       // every text with its 0 unit; NULL until loaded
  int32_t hash_size;
  int32_t text_length;  // in UTF-16 units
  int32_t state;        // MstgFileState
};

// Start-up: the candidate directories (a new block, released by the caller
// with rlsmem after mstg_init) and the search components built from them.
MstgDirEntry* mstg_build_message_dirs();
void mstg_init(const MstgDirEntry* dirs);
// The name under which the UI framework's start-up calls mstg_init.
void mstg_set_message_components(const MstgDirEntry* dirs);
// Sets MSTG_CWD to the current directory.
void mstg_record_cwd();

// Diagnostics: 0 silent, above 0 printed with "MSTG: ", above 1 printed and
// then the program ends through zel_fatal_exit.
void mstg_set_verbosity(int32_t level);
int32_t mstg_get_verbosity();
void mstg_diag(const char* format, ...);
void mstg_vdiag(const char* format, va_list arguments);

// Loads the index; a second call only reports "database re-initialised".
void mstg_load_index();
// Loads the index at the first call and never again: the formatter's first
// step.
void mstg_load_index_once();
// Declares a file with its range (1 added, 0 refused as malformed or
// overlapping), or a bare file whose own header gives the range (1 added).
int mstg_add_file(int32_t first, int32_t last, const ZelWchar* name, int32_t state);
int mstg_declare_file(const ZelWchar* name);

// The stored, unformatted text of a number inside its file's text block
// (never freed), loading the file at its first use; NULL when unknown.
// mstg_get_text reports "message tag %d not found"; mstg_find_text is silent.
const ZelWchar* mstg_get_text(int32_t number);
const ZelWchar* mstg_find_text(int32_t number);

// The first slot probed for a number: ((tag * (tag + 2 * size) * 2) / size)
// mod size with the products wrapping at 32 bits, brought into 0..size-1.
int32_t mstg_hash_start(int32_t tag, int32_t size);
// Probes from mstg_hash_start by +1 mod size for the number; the slot or -1.
int32_t mstg_hash_find(const MstgHashEntry* table, int32_t size, int32_t number);
// Enters number and offset at the first empty slot of its probe; 1 done,
// 0 when the number is there already (the first entry stays), -1 when the
// table is full.
int mstg_hash_insert(MstgHashEntry* table, int32_t size, int32_t number, int32_t offset);

// Opens the record's file along the comma-separated component list, or
// through the hook MSTG_SEARCH_HOOK; 0 when the record is open.
int mstg_search_fopen(ZelFile* file, const ZelWchar* list, const char* mode, int version);
// The same along the component list of message files, mode "rb".
int mstg_open_file(ZelFile* file);
// Loads a descriptor's file; 1 loaded, 0 failed.
int mstg_load_desc(MstgFileDesc* desc);

// The index as it stands, for tests and tools.
int32_t mstg_index_count();
const MstgFileDesc* mstg_index_at(int32_t position);

// Forgets the index, the component lists and every flag, as at start. For
// tests only: the running programs never call it.
void mstg_reset();
