// The application manager's menu file: reader of its two entry sections
// (copying every other text through), writer and list operations.
#pragma once
#include <cstdio>

struct AppmgrEntry {
  char* word;     // "zel", "pdm", or NULL when the entry has no keyword
  char* label;    // quoted pieces joined by "."; NULL in list 0
  char* command;  // the last string of the entry, without quotes
  AppmgrEntry* next;
};

struct AppmgrConfig {
  AppmgrEntry* on_start_head;  // list 0: "start_on_appmgr_start"
  AppmgrEntry* on_start_tail;
  AppmgrEntry* start_head;  // list 1: "start"
  AppmgrEntry* start_tail;
};

// Reads the whole input (and closes it); text outside the two sections goes
// to `out`, which stays open. NULL, reading nothing, when a stream is NULL.
// When the file held a section, the empty lines that end the copied text
// are dropped, so that a rewrite through apm_write keeps the file's length.
AppmgrConfig* apm_read(FILE* in, FILE* out);
void apm_write(const AppmgrConfig* config, FILE* out);
void apm_free(AppmgrConfig* config);

void apm_add_entry(AppmgrConfig* config, int list, const char* word, const char* label,
                   const char* command);
int apm_count_entries(const AppmgrConfig* config, int list);
// Buffers of 256 characters each; 1, or 0 when n is out of range.
int apm_get_entry(const AppmgrConfig* config, int list, int n, char* word, char* label,
                  char* command);
void apm_clear_list(AppmgrConfig* config, int list);

// The file is written without escapes, so a label or command that would
// change its syntax cannot be written: 1 when the text can stand in an
// entry. A label is one or more pieces joined by "\".\"", none holding
// a quote or line end.
int apm_command_ok(const char* command);
int apm_label_ok(const char* label);

// The reader's pieces, over the module's read in progress.
int apm_next_token();
int apm_scan_token();
int apm_keyword_index(int token);
const char* apm_last_word();
const char* apm_last_string();
void apm_syntax_error();
AppmgrEntry* apm_new_entry(const char* word, const char* label, const char* command);
void apm_append_on_start(AppmgrConfig* config, AppmgrEntry* entry);
void apm_append_start(AppmgrConfig* config, AppmgrEntry* entry);

// The path of config.apm under the load point of the first action; 0 when
// there is no action or the path does not fit the buffer (ZS_PATH_SIZE).
int zs_get_apm_path(char* buffer);
