// The application manager's menu file: tokens, the two entry sections,
// the copy of all other text, the writer and the entry lists.
#include "setup/config/zsappmgr.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/print.h"
#include "foundation/xarray.h"
#include "setup/zsstate.h"

namespace {

// TOK_END stands for the end of a line in apm_scan_token but for the end of the input in
// apm_next_token. Numbers have no place in an entry and end a section like other unexpected
// tokens.
enum { TOK_END = 0, TOK_INT = 1, TOK_WORD = 2, TOK_STRING = 3, TOK_REAL = 4, TOK_PERIOD = 5,
       TOK_OTHER = -1 };

// The most characters taken by one fgets; the buffer has two more bytes. A longer line arrives in
// pieces, and each piece counts as a line of its own in the reader's counter.
constexpr int LINE_MAX_READ = 1022;
constexpr int WORD_MAX = 128;
constexpr int FIELD_SIZE = 256;

// apm_keyword_index answers positions in this array, and its loop bound of 2 must follow the
// array's size. The names are in lower case because the scanner lowers each word.
const char* const kKeywords[] = {"zel", "pdm"};

// State of the read in progress; one read at a time.
struct ApmReader {
  FILE* in;
  FILE* out;
  char line[LINE_MAX_READ + 2];
  // The characters from pos up to length are still to be scanned; when the two are equal,
  // apm_next_token reads the next line.
  int length;
  int pos;
  int lines;
  int last_token;
  char word[WORD_MAX + 1];
  std::string string;
  unsigned long integer;
  double real;
  // 1 while scanned text goes to the output. A section word clears it, and the first word that is
  // not a keyword sets it again.
  int copying;
  // Set by the first section word and kept to the end of the read; flush_held trims the tail only
  // when it is set.
  int saw_section;
  std::string held;  // copied text of blanks and line ends not yet written
  int wrote_text;    // 1 once text other than blanks was copied
};
ApmReader g_rd;

// Null stays null, since in an entry it means that there is no keyword or no label. The copy comes
// from malloc, to be released by free_entries.
char* dup_text(const char* text) {
  if (text == nullptr) return nullptr;
  size_t n = strlen(text);
  char* copy = static_cast<char*>(malloc(n + 1));
  if (copy != nullptr) memcpy(copy, text, n + 1);
  return copy;
}

int is_blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Copied text goes out unchanged, except that a run of blanks and line ends
// is held until other text follows, so the end of the copy can be trimmed.
void copy_out(const char* text, int n) {
  if (n <= 0) return;
  int all_blank = 1;
  for (int i = 0; i < n; i++) {
    if (!is_blank(text[i])) {
      all_blank = 0;
      break;
    }
  }
  if (all_blank) {
    g_rd.held.append(text, static_cast<size_t>(n));
    return;
  }
  // The held blanks come before this text in the input, so they must be written first.
  if (!g_rd.held.empty()) fwrite(g_rd.held.data(), 1, g_rd.held.size(), g_rd.out);
  g_rd.held.clear();
  fwrite(text, 1, static_cast<size_t>(n), g_rd.out);
  g_rd.wrote_text = 1;
}

// The held tail: whole when the file had no section (it is then copied
// unchanged), else only up to its first line end (nothing when no other
// text was copied), since the writer opens each section with empty lines
// of its own.
void flush_held() {
  // When the input held nothing but blanks beside its sections, none of them are kept.
  if (g_rd.saw_section && !g_rd.wrote_text) g_rd.held.clear();
  if (g_rd.saw_section) {
    // Keeps the line end that closes the last copied line: a held tail of three line ends shrinks
    // to one, and apm_write then adds its own two before the section word.
    size_t nl = g_rd.held.find('\n');
    if (nl != std::string::npos) g_rd.held.resize(nl + 1);
  }
  if (!g_rd.held.empty()) fwrite(g_rd.held.data(), 1, g_rd.held.size(), g_rd.out);
  g_rd.held.clear();
}

}  // namespace

// Looks at the word scanned last, so it has to be asked before another word is read. Tokens that
// are not words answer -1 even though an older word is still stored.
int apm_keyword_index(int token) {
  if (token != TOK_WORD) return -1;
  for (int i = 0; i < 2; i++) {
    if (strcmp(g_rd.word, kKeywords[i]) == 0) return i;
  }
  return -1;
}

// This pointer and the one below refer to the reader's own storage; the text must be copied before
// scanning on, because the next word or string replaces it.
const char* apm_last_word() { return g_rd.word; }
const char* apm_last_string() { return g_rd.string.c_str(); }

// Takes one token from the current line and moves pos behind it. The blanks before the token
// belong to its stretch of text, from s to p, so that copying such stretches one after the other
// reproduces the line exactly.
int apm_scan_token() {
  const char* ln = g_rd.line;
  int len = g_rd.length;
  int s = g_rd.pos;
  int p = s;
  while (p < len && is_blank(ln[p])) p++;
  int token;
  int word_start = p;
  if (p >= len) {
    token = TOK_END;
    p = len;
  } else if (isdigit(static_cast<unsigned char>(ln[p]))) {
    // The value has no use to the setup; unsigned, a long run of digits
    // wraps instead of overflowing.
    unsigned long whole = 0;
    while (p < len && isdigit(static_cast<unsigned char>(ln[p]))) {
      whole = whole * 10 + static_cast<unsigned long>(ln[p++] - '0');
    }
    // Digits after the period are optional: 12.5 gives 12 plus 5 times 0.1, and "3." is a real
    // number too.
    if (p < len && ln[p] == '.') {
      double value = static_cast<double>(whole), scale = 0.1;
      p++;
      while (p < len && isdigit(static_cast<unsigned char>(ln[p]))) {
        value += (ln[p++] - '0') * scale;
        scale *= 0.1;
      }
      g_rd.real = value;
      token = TOK_REAL;
    } else {
      g_rd.integer = whole;
      token = TOK_INT;
    }
  } else if (isalpha(tolower(static_cast<unsigned char>(ln[p])))) {
    int n = 0;
    while (p < len && (isalnum(static_cast<unsigned char>(ln[p])) || ln[p] == '_')) {
      // Characters past WORD_MAX are dropped from the stored word but still consumed. Lowering
      // makes START open a section as well, while copied text is taken from the line and keeps its
      // case.
      if (n < WORD_MAX) g_rd.word[n++] = static_cast<char>(tolower(static_cast<unsigned char>(ln[p])));
      p++;
    }
    g_rd.word[n] = '\0';
    token = TOK_WORD;
  } else if (ln[p] == '"') {
    // For "ab" at position 0, q stops at 3, two characters are stored and scanning goes on at 4.
    // Without a closing quote the string takes the rest of the line, its line end included.
    int q = p + 1;
    while (q < len && ln[q] != '"') q++;
    g_rd.string.assign(ln + p + 1, static_cast<size_t>(q - p - 1));
    p = q < len ? q + 1 : len;
    token = TOK_STRING;
  } else if (ln[p] == '!' || (ln[p] == '/' && p + 1 < len && ln[p + 1] == '/')) {
    p = len;  // the line read ends with its newline
    token = TOK_END;
  } else if (ln[p] == '.') {
    p++;
    token = TOK_PERIOD;
  } else {
    p++;
    token = TOK_OTHER;
  }
  g_rd.pos = p;
  g_rd.last_token = token;

  if (token == TOK_WORD && (strcmp(g_rd.word, "start") == 0 ||
                            strcmp(g_rd.word, "start_on_appmgr_start") == 0)) {
    // Only the blanks before the section word are copied. The word itself is left out because
    // apm_write puts out the section names.
    copy_out(ln + s, word_start - s);
    g_rd.copying = 0;
    g_rd.saw_section = 1;
  } else {
    // A word that is no keyword ends the section, and copying is switched on before the next line
    // so that this word is copied too. Other tokens, comments among them, do not switch it on.
    if (!g_rd.copying && token == TOK_WORD && apm_keyword_index(token) < 0) g_rd.copying = 1;
    if (g_rd.copying) copy_out(ln + s, p - s);
  }
  return token;
}

int apm_next_token() {
  for (;;) {
    while (g_rd.pos < g_rd.length) {
      int token = apm_scan_token();
      // TOK_END from the scanner means that the line holds nothing more, so the loop goes on to
      // the next line instead of reporting the end of the input.
      if (token != TOK_END) return token;
      g_rd.pos = g_rd.length;  // the rest of the line is given up
    }
    if (g_rd.in == nullptr || feof(g_rd.in)) return TOK_END;
    if (fgets(g_rd.line, LINE_MAX_READ + 1, g_rd.in) == nullptr) return TOK_END;
    g_rd.length = static_cast<int>(strlen(g_rd.line));
    g_rd.pos = 0;
    g_rd.lines++;
  }
}

void apm_syntax_error() {
  fprintf(stderr, "Line %d: %s\n", g_rd.lines, "Start Command (String) expected");
  fprintf(stderr, "      %.*s\n", g_rd.length, g_rd.line);
  fputs("      ", stderr);
  // Puts the caret right behind the token scanned last, as pos already stands after it. The six
  // leading blanks match those before the line above.
  for (int i = 0; i < g_rd.pos; i++) fputc(' ', stderr);
  fputs("^\n\n", stderr);
}

// All three texts are copied, so the reader's own buffers may be passed in. calloc leaves next
// null, which the loops over the lists need as their end.
AppmgrEntry* apm_new_entry(const char* word, const char* label, const char* command) {
  AppmgrEntry* entry = static_cast<AppmgrEntry*>(calloc(1, sizeof(AppmgrEntry)));
  if (entry == nullptr) return nullptr;
  entry->word = dup_text(word);
  entry->label = dup_text(label);
  entry->command = dup_text(command);
  return entry;
}

// The tail keeps the entries in file order without walking the list. An entry that could not be
// allocated is ignored, leaving the list as it was.
static void append_to(AppmgrEntry** head, AppmgrEntry** tail, AppmgrEntry* entry) {
  if (entry == nullptr) return;
  if (*tail != nullptr) {
    (*tail)->next = entry;
  } else {
    *head = entry;
  }
  *tail = entry;
}

void apm_append_on_start(AppmgrConfig* config, AppmgrEntry* entry) {
  append_to(&config->on_start_head, &config->on_start_tail, entry);
}

void apm_append_start(AppmgrConfig* config, AppmgrEntry* entry) {
  append_to(&config->start_head, &config->start_tail, entry);
}

// Entries of the "start" section; answers the token that ended it.
static int read_start_section(AppmgrConfig* config) {
  // An entry is an optional keyword, a label of one or more strings joined by periods, and a
  // command string. zel "Menu"."Plot" "plot.com" gives the word zel, the label "Menu"."Plot" with
  // its quotes, and the command plot.com without them.
  int token = apm_next_token();
  for (;;) {
    int keyword = -1;
    if (token != TOK_STRING) {
      keyword = apm_keyword_index(token);
      // The token that does not fit is handed back, not dropped, because it may be the word that
      // opens the next section.
      if (keyword < 0) return token;
      token = apm_next_token();
      if (token != TOK_STRING) return token;
    }
    // The scanner strips the quotes, so they are put back here. The label must be saved before the
    // next token, since the command will replace g_rd.string.
    std::string label = "\"" + g_rd.string + "\"";
    token = apm_next_token();
    int broken = 0;
    while (token == TOK_PERIOD) {
      token = apm_next_token();
      if (token != TOK_STRING) {
        broken = 1;
        break;
      }
      label += ".\"" + g_rd.string + "\"";
      token = apm_next_token();
    }
    if (!broken && token == TOK_STRING) {
      apm_append_start(config, apm_new_entry(keyword >= 0 ? kKeywords[keyword] : nullptr,
                                             label.c_str(), g_rd.string.c_str()));
      token = apm_next_token();
      continue;
    }
    apm_syntax_error();
    // After an error the section continues only if the token in hand is a keyword, which the top
    // of the loop takes as the start of the next entry.
    if (apm_keyword_index(token) < 0) return token;
  }
}

// Entries of "start_on_appmgr_start"; answers the token that ended it.
static int read_on_start_section(AppmgrConfig* config) {
  // Here an entry is just an optional keyword and one string, the command; its label stays null.
  int token = apm_next_token();
  for (;;) {
    int keyword = -1;
    if (token != TOK_STRING) {
      keyword = apm_keyword_index(token);
      if (keyword < 0) return token;
      token = apm_next_token();
      if (token != TOK_STRING) return token;
    }
    apm_append_on_start(config, apm_new_entry(keyword >= 0 ? kKeywords[keyword] : nullptr,
                                              nullptr, g_rd.string.c_str()));
    token = apm_next_token();
  }
}

// The input is closed on every path once both streams are known to be there, so the caller must
// not close it again after such a call.
AppmgrConfig* apm_read(FILE* in, FILE* out) {
  if (in == nullptr || out == nullptr) return nullptr;
  AppmgrConfig* config = static_cast<AppmgrConfig*>(calloc(1, sizeof(AppmgrConfig)));
  if (config == nullptr) {
    fclose(in);
    return nullptr;
  }
  g_rd.in = in;
  g_rd.out = out;
  g_rd.line[0] = '\0';
  g_rd.length = g_rd.pos = g_rd.lines = 0;
  g_rd.last_token = TOK_END;
  g_rd.word[0] = '\0';
  g_rd.string.clear();
  // Copying starts switched on, so text before the first section is kept. The whole state is reset
  // here because g_rd still holds the values of an earlier read.
  g_rd.copying = 1;
  g_rd.saw_section = 0;
  g_rd.wrote_text = 0;
  g_rd.held.clear();

  int token = apm_next_token();
  while (token != TOK_END) {
    if (token == TOK_WORD && strcmp(g_rd.word, "start") == 0) {
      // The section readers return the token that ended them, and it is tested in the next round.
      // Reading a fresh one here would lose a section word that directly follows another section.
      token = read_start_section(config);
    } else if (token == TOK_WORD && strcmp(g_rd.word, "start_on_appmgr_start") == 0) {
      token = read_on_start_section(config);
    } else {
      token = apm_next_token();
    }
  }
  // Must run while g_rd.out is still set, as the held tail is written through it.
  flush_held();
  fclose(in);
  g_rd.in = nullptr;
  g_rd.out = nullptr;
  return config;
}

// Both forms take eight columns, four blanks, a three-letter keyword and one blank or eight
// blanks, so the strings behind them line up.
static void write_lead(FILE* out, const AppmgrEntry* entry) {
  if (entry->word != nullptr) {
    fprintf(out, "    %s ", entry->word);
  } else {
    fputs("        ", out);
  }
}

void apm_write(const AppmgrConfig* config, FILE* out) {
  if (config == nullptr || out == nullptr) return;
  // An empty list writes nothing at all, not even its section word.
  if (config->on_start_head != nullptr) {
    fputs("\n\nstart_on_appmgr_start\n", out);
    for (const AppmgrEntry* e = config->on_start_head; e != nullptr; e = e->next) {
      write_lead(out, e);
      fprintf(out, "\"%s\"\n", e->command != nullptr ? e->command : "");
    }
  }
  if (config->start_head != nullptr) {
    fputs("\n\nstart\n", out);
    for (const AppmgrEntry* e = config->start_head; e != nullptr; e = e->next) {
      write_lead(out, e);
      // The label already carries its quotes and is written as it is; only the command gets them
      // here.
      fprintf(out, "%s \"%s\"\n", e->label != nullptr ? e->label : "",
              e->command != nullptr ? e->command : "");
    }
  }
}

static AppmgrEntry** head_of(AppmgrConfig* config, int list) {
  return list == 0 ? &config->on_start_head : &config->start_head;
}

void apm_add_entry(AppmgrConfig* config, int list, const char* word, const char* label,
                   const char* command) {
  if (config == nullptr || (list != 0 && list != 1)) return;
  // For list 1 the label must come with its quotes, since apm_write adds none. The list number was
  // checked above, so no entry is made that could not be attached.
  AppmgrEntry* entry = apm_new_entry(word, label, command);
  if (list == 0) {
    apm_append_on_start(config, entry);
  } else {
    apm_append_start(config, entry);
  }
}

int apm_count_entries(const AppmgrConfig* config, int list) {
  if (config == nullptr || (list != 0 && list != 1)) return 0;
  int n = 0;
  for (const AppmgrEntry* e = list == 0 ? config->on_start_head : config->start_head; e != nullptr;
       e = e->next) {
    n++;
  }
  return n;
}

static void copy_field(char* out, const char* text, size_t skip_front, size_t cut) {
  size_t n = text != nullptr ? strlen(text) : 0;
  // Tested before subtracting, because the unsigned length would otherwise wrap to a huge number.
  // The output gets at most 255 characters and a terminator, so each buffer needs FIELD_SIZE
  // bytes.
  if (text == nullptr || n < skip_front + cut) {
    out[0] = '\0';
    return;
  }
  n -= skip_front + cut;
  if (n > FIELD_SIZE - 1) n = FIELD_SIZE - 1;
  memcpy(out, text + skip_front, n);
  out[n] = '\0';
}

int apm_get_entry(const AppmgrConfig* config, int list, int n, char* word, char* label,
                  char* command) {
  if (config == nullptr || (list != 0 && list != 1) || n < 0) return 0;
  const AppmgrEntry* e = list == 0 ? config->on_start_head : config->start_head;
  for (int i = 0; e != nullptr && i < n; i++) e = e->next;
  if (e == nullptr) return 0;
  copy_field(word, e->word, 0, 0);
  // Only the outer quotes are removed: "Menu"."Plot" becomes Menu"."Plot, the form that
  // apm_label_ok accepts.
  if (e->label != nullptr && strlen(e->label) >= 2) {
    copy_field(label, e->label, 1, 1);
  } else {
    label[0] = '\0';
  }
  copy_field(command, e->command, 0, 0);
  return 1;
}

static void free_entries(AppmgrEntry* e) {
  while (e != nullptr) {
    // The link is saved first, since it cannot be read once the entry is freed.
    AppmgrEntry* next = e->next;
    free(e->word);
    free(e->label);
    free(e->command);
    free(e);
    e = next;
  }
}

void apm_clear_list(AppmgrConfig* config, int list) {
  if (config == nullptr || (list != 0 && list != 1)) return;
  free_entries(*head_of(config, list));
  *head_of(config, list) = nullptr;
  // The tail must be cleared along with the head; otherwise append_to would link the next entry to
  // freed memory.
  if (list == 0) {
    config->on_start_tail = nullptr;
  } else {
    config->start_tail = nullptr;
  }
}

void apm_free(AppmgrConfig* config) {
  if (config == nullptr) return;
  apm_clear_list(config, 0);
  apm_clear_list(config, 1);
  free(config);
}

int apm_command_ok(const char* command) {
  if (command == nullptr) return 0;
  return strpbrk(command, "\"\r\n") == nullptr;
}

int apm_label_ok(const char* label) {
  if (label == nullptr) return 0;
  // Pieces are separated by quote, period, quote; any other quote breaks
  // the line when written.
  for (const char* p = label; *p != '\0'; p++) {
    if (*p == '\r' || *p == '\n') return 0;
    if (*p == '"') {
      // If the text ends after the quote, the first comparison already fails and p[2] is not read.
      // In a"."b the quote is at 1, p moves to 3, and the loop goes on with b.
      if (p[1] != '.' || p[2] != '"') return 0;
      p += 2;
    }
  }
  return 1;
}

static int format_path(char* out, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  int n = zel_vsnprintf(out, size, format, arguments);
  va_end(arguments);
  return n;
}

int zs_get_apm_path(char* buffer) {
  buffer[0] = '\0';
  SetupState* state = zs_get_state();
  if (state == nullptr || state->actions == nullptr || XAR_COUNT(&state->actions) < 1) return 0;
  char path[ZS_PATH_SIZE * 2];
  int n = format_path(path, sizeof path, "%s\\appmgr\\text\\usascii\\config.apm",
                      state->actions[0].loadpoint);
  // The local buffer is twice the permitted size, so a path that is too long is measured and
  // refused instead of being cut. The caller's buffer then keeps the empty string set at the
  // start.
  if (n < 0 || n >= ZS_PATH_SIZE) return 0;
  return zs_copy_text(buffer, ZS_PATH_SIZE, path);
}
