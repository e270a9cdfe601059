// The batch interpreter of zelcmd: splits lines into commands, replaces
// variables and arguments, runs the built-in commands and batch files, and
// starts every other command as a program.
#include "platform/shell/batch.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/base.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"

extern char** environ;

namespace {

// A command's text after replacement: `literal` marks the characters that
// came from a variable or an argument and are read as plain text.
struct BatText {
  std::string text;
  std::vector<char> literal;
};

struct BatWord {
  std::string text;
  bool quoted = false;   // a double quote took part in it
  bool literal = false;  // text of a variable or an argument took part in it
  size_t begin = 0;      // its offset in the command's text
  size_t end = 0;        // the offset behind it in the command's text
  std::vector<size_t> quotes;  // offsets in `text` where a grouping quote stood
};

enum class BatOp { first, sequence, both, either, pipe };

struct BatSegment {
  BatOp before = BatOp::first;
  std::string text;
  std::vector<char> escaped;  // for each character: a '^' in the line stood before it
};

// Results of a command: it succeeded, failed, or ends the rest of its line.
enum class BatStatus { ok, failed, stop };

struct BatRedirect {
  int fd;
  int target_fd;  // -1: open `name`
  bool append;
  std::string name;
};

constexpr int BAT_NOT_FOUND_LEVEL = 9009;

bool bat_iequal(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

bool bat_is_blank(char c) { return c == ' ' || c == '\t'; }

// For each character: inside double quotes (or a quote that opens or closes
// them), by the Windows rules. Literal characters never count as quotes.
std::vector<char> bat_quote_states(const std::string& text, const std::vector<char>* literal,
                                   bool* ends_quoted = nullptr) {
  std::vector<char> state(text.size(), 0);
  bool quoted = false;
  size_t backslashes = 0;
  auto plain = [&](size_t i) { return literal == nullptr || (*literal)[i] == 0; };
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c == '"' && plain(i)) {
      if (backslashes % 2 == 1) {
        state[i] = quoted;  // an escaped quote is an ordinary character
      } else if (quoted && i + 1 < text.size() && text[i + 1] == '"' && plain(i + 1)) {
        state[i] = state[i + 1] = 1;  // a doubled quote inside quotes
        i++;
      } else {
        state[i] = 1;
        quoted = !quoted;
      }
      backslashes = 0;
      continue;
    }
    backslashes = c == '\\' && plain(i) ? backslashes + 1 : 0;
    state[i] = quoted;
  }
  if (ends_quoted != nullptr) *ends_quoted = quoted;
  return state;
}

// A line's own text after its '^' escapes: for each character whether a
// '^' stood before it and whether it is inside double quotes. A '^' outside
// quotes makes the next character plain text (and goes); one at the very
// end goes alone.
struct BatRaw {
  std::string text;
  std::vector<char> escaped;
  std::vector<char> quoted;
};

BatRaw bat_raw_line(const std::string& raw) {
  BatRaw line;
  const std::vector<char> raw_quoted = bat_quote_states(raw, nullptr);
  for (size_t i = 0; i < raw.size(); i++) {
    const bool caret = raw[i] == '^' && !raw_quoted[i];
    if (caret) i++;
    if (i >= raw.size()) break;
    line.text.push_back(raw[i]);
    line.escaped.push_back(caret ? 1 : 0);
  }
  line.quoted = bat_quote_states(line.text, &line.escaped);
  return line;
}

std::string bat_variable(const BatShell* shell, const std::string& name, bool* found) {
  const char* value = win_getenv(name.c_str());
  *found = true;
  if (value != nullptr) return value;
  if (bat_iequal(name, "ERRORLEVEL")) return std::to_string(shell->errorlevel);
  char directory[MAX_PATH];
  if (bat_iequal(name, "CD")) {
    const DWORD length = GetCurrentDirectoryA(sizeof directory, directory);
    if (length > 0 && length < sizeof directory) return directory;
  }
  *found = false;
  return std::string();
}

void bat_add(BatText* out, const std::string& text, bool literal) {
  out->text += text;
  out->literal.insert(out->literal.end(), text.size(), literal ? 1 : 0);
}

// An argument as it was given: its text literal, the quotes that grouped
// it plain again, so that it stays one word and may hold blanks.
void bat_add_given(BatText* out, const BatArg& arg) {
  size_t quote = 0;
  for (size_t k = 0; k <= arg.text.size(); k++) {
    for (; quote < arg.quotes.size() && arg.quotes[quote] == k; quote++) bat_add(out, "\"", false);
    if (k < arg.text.size()) bat_add(out, std::string(1, arg.text[k]), true);
  }
}

// The arguments of a batch file for "%*": each as given, plain blanks
// between them.
void bat_add_arguments(BatText* out, const BatFrame* frame) {
  for (size_t i = 1; i < frame->args.size(); i++) {
    if (i > 1) bat_add(out, " ", false);
    bat_add_given(out, frame->args[i]);
  }
}

bool bat_is_name_part(char c) { return c != '\0' && strchr("fdpnxFDPNX", c) != nullptr; }

}  // namespace

std::string bat_name_parts(const std::string& value, const std::string& parts) {
  if (parts.empty() || value.empty()) return value;
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(value.c_str(), sizeof full, full, nullptr);
  const std::string path = length > 0 && length < sizeof full ? std::string(full, length) : value;
  const size_t drive = path.size() >= 2 && path[1] == ':' ? 2 : 0;
  const size_t slash = path.find_last_of('\\');
  const size_t name_at = slash == std::string::npos || slash < drive ? drive : slash + 1;
  const size_t dot = path.find_last_of('.');
  const size_t type_at = dot != std::string::npos && dot >= name_at ? dot : path.size();
  auto has = [&](char c) { return parts.find(c) != std::string::npos; };
  const bool d = has('d'), p = has('p'), n = has('n'), x = has('x');
  if (!d && !p && !n && !x) return path;  // "f" alone: the full name
  std::string out;
  if (d) out += path.substr(0, drive);
  if (p) out += path.substr(drive, name_at - drive);
  if (n) out += path.substr(name_at, type_at - name_at);
  if (x) out += path.substr(type_at);
  return out;
}

namespace {

// "%~" followed by name-part letters and then `is_name(c)`: the letters
// (lower case) and the offset of the name; false when the text is not such
// a reference.
template <typename IsName>
bool bat_tilde_reference(const std::string& text, size_t tilde, IsName is_name, std::string* parts,
                         size_t* name_at) {
  size_t end = tilde + 1;
  while (end < text.size() && bat_is_name_part(text[end])) end++;
  // The longest run of letters that still leaves a name behind it.
  for (size_t at = end;; at--) {
    if (at < text.size() && is_name(text[at])) {
      parts->clear();
      for (size_t k = tilde + 1; k < at; k++) {
        parts->push_back(static_cast<char>(tolower(static_cast<unsigned char>(text[k]))));
      }
      *name_at = at;
      return true;
    }
    if (at == tilde + 1) return false;
  }
}

// Replaces %NAME%, %0-%9 (as given), %~0-%~9 (without their quotes, or
// parts of their full names), %* and %% everywhere, inside double quotes too. A
// name that is not set is removed in a batch file and kept as written on a
// command line.
BatText bat_expand(const BatShell* shell, const BatSegment& segment) {
  BatText out;
  const std::string& text = segment.text;
  const BatFrame* frame = shell->frame;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '%' || segment.escaped[i] != 0) {
      bat_add(&out, std::string(1, c), segment.escaped[i] != 0);  // an escaped one is plain text
      continue;
    }
    char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (next == '%') {
      bat_add(&out, "%", true);
      i++;
      continue;
    }
    if (frame != nullptr) {
      if (next >= '0' && next <= '9') {
        const size_t index = static_cast<size_t>(next - '0');
        if (index < frame->args.size()) bat_add_given(&out, frame->args[index]);
        i++;
        continue;
      }
      std::string parts;
      size_t digit_at = 0;
      if (next == '~' &&
          bat_tilde_reference(text, i + 1, [](char c) { return c >= '0' && c <= '9'; }, &parts,
                              &digit_at)) {
        const size_t index = static_cast<size_t>(text[digit_at] - '0');
        std::string value = index < frame->args.size() ? frame->args[index].text : std::string();
        // The batch file's own name is its full name, wherever it runs from.
        if (index == 0 && !parts.empty() && !frame->path.empty()) value = frame->path;
        bat_add(&out, bat_name_parts(value, parts), true);
        i = digit_at;
        continue;
      }
      if (next == '*') {
        bat_add_arguments(&out, frame);
        i++;
        continue;
      }
    }
    size_t close = text.find('%', i + 1);
    if (close == std::string::npos) {
      // A lone '%' stays, in batch files too: the system's scripts hold
      // directory names with a '%' written once.
      bat_add(&out, "%", true);
      continue;
    }
    std::string name = text.substr(i + 1, close - i - 1);
    bool found = false;
    std::string value = bat_variable(shell, name, &found);
    if (found) {
      bat_add(&out, value, true);
    } else if (frame == nullptr) {
      bat_add(&out, "%" + name + "%", true);
    }
    i = close;
  }
  return out;
}

// Words of `text` from offset `from` by the Windows rules, at most `most`
// of them; literal characters are plain. With `split_equal`, "==" outside
// quotes is a word of its own (for "if").
std::vector<BatWord> bat_words(const BatText& in, size_t from, bool split_equal,
                               size_t most = SIZE_MAX) {
  const std::string& text = in.text;
  auto plain = [&](size_t i) { return in.literal[i] == 0; };
  std::vector<BatWord> words;
  size_t i = from;
  auto skip_blanks = [&]() {
    while (i < text.size() && plain(i) && bat_is_blank(text[i])) i++;
  };
  skip_blanks();
  while (i < text.size()) {
    BatWord word;
    word.begin = i;
    bool quoted = false, started = false;
    while (i < text.size()) {
      char c = text[i];
      if (!plain(i)) {
        word.text.push_back(c);
        word.literal = true;
        started = true;
        i++;
        continue;
      }
      if (bat_is_blank(c) && !quoted) break;
      if (split_equal && !quoted && c == '=' && i + 1 < text.size() && text[i + 1] == '=' &&
          plain(i + 1)) {
        if (!started) {
          word.text = "==";
          i += 2;
        }
        started = true;
        break;
      }
      started = true;
      if (c == '\\') {
        size_t count = 0;
        while (i < text.size() && text[i] == '\\' && plain(i)) count++, i++;
        if (i < text.size() && text[i] == '"' && plain(i)) {
          word.text.append(count / 2, '\\');
          if (count % 2 == 1) word.text.push_back('"'), i++;
        } else {
          word.text.append(count, '\\');
        }
      } else if (c == '"') {
        word.quoted = true;
        if (quoted && i + 1 < text.size() && text[i + 1] == '"' && plain(i + 1)) {
          word.text.push_back('"');
          i += 2;
        } else {
          word.quotes.push_back(word.text.size());
          quoted = !quoted;
          i++;
        }
      } else {
        word.text.push_back(c);
        i++;
      }
    }
    word.end = i;
    if (started) words.push_back(word);
    if (words.size() >= most) break;  // the caller reads no further
    skip_blanks();
  }
  return words;
}

BatText bat_tail(const BatText& in, size_t from) {
  BatText out;
  if (from >= in.text.size()) return out;
  out.text = in.text.substr(from);
  out.literal.assign(in.literal.begin() + static_cast<std::ptrdiff_t>(from), in.literal.end());
  return out;
}

// Takes the redirections out of `in` (outside quotes, not literal).
bool bat_take_redirects(BatText* in, std::vector<BatRedirect>* redirects) {
  std::vector<char> quoted = bat_quote_states(in->text, &in->literal);
  BatText rest;
  const std::string& text = in->text;
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    bool active = !quoted[i] && in->literal[i] == 0 && (c == '>' || c == '<');
    if (!active) {
      rest.text.push_back(c);
      rest.literal.push_back(in->literal[i]);
      i++;
      continue;
    }
    BatRedirect redirect{c == '<' ? 0 : 1, -1, false, std::string()};
    // A digit standing alone before '>' names the handle.
    if (c == '>' && !rest.text.empty() && (rest.text.back() == '1' || rest.text.back() == '2') &&
        rest.literal.back() == 0 &&
        (rest.text.size() == 1 || bat_is_blank(rest.text[rest.text.size() - 2]))) {
      redirect.fd = rest.text.back() - '0';
      rest.text.pop_back();
      rest.literal.pop_back();
    }
    i++;
    // Only the line's own text continues the operator: a variable's value
    // behind it is the target's name.
    auto own = [&](size_t at) { return in->literal[at] == 0; };
    if (c == '>' && i < text.size() && text[i] == '>' && own(i)) redirect.append = true, i++;
    if (c == '>' && i + 1 < text.size() && text[i] == '&' && own(i) && own(i + 1) &&
        (text[i + 1] == '1' || text[i + 1] == '2')) {
      redirect.target_fd = text[i + 1] - '0';
      i += 2;
    } else {
      // Only the target's word: the rest of the line is read once, here.
      std::vector<BatWord> target = bat_words(*in, i, false, 1);
      if (target.empty()) return false;
      redirect.name = target[0].text;
      i = target[0].end;
    }
    redirects->push_back(redirect);
  }
  *in = rest;
  return true;
}

// The standard handles as they were before a command's redirections.
struct BatSaved {
  int fd;
  int copy;
};

bool bat_apply_redirects(const std::vector<BatRedirect>& redirects, std::vector<BatSaved>* saved) {
  fflush(stdout);
  fflush(stderr);
  for (const BatRedirect& redirect : redirects) {
    int source;
    if (redirect.target_fd >= 0) {
      source = dup(redirect.target_fd);
    } else if (bat_iequal(redirect.name, "nul")) {
      source = open("/dev/null", redirect.fd == 0 ? O_RDONLY : O_WRONLY);
    } else if (redirect.fd == 0) {
      source = win_open(redirect.name.c_str(), O_RDONLY, 0);
    } else {
      int flags = O_WRONLY | O_CREAT | (redirect.append ? O_APPEND : O_TRUNC);
      source = win_open(redirect.name.c_str(), flags, 0666);
    }
    if (source < 0) {
      fprintf(stderr, "The system cannot find the path specified.\n");
      return false;
    }
    saved->push_back(BatSaved{redirect.fd, dup(redirect.fd)});
    dup2(source, redirect.fd);
    close(source);
  }
  return true;
}

void bat_restore(std::vector<BatSaved>* saved) {
  fflush(stdout);
  fflush(stderr);
  for (auto it = saved->rbegin(); it != saved->rend(); ++it) {
    if (it->copy >= 0) {
      dup2(it->copy, it->fd);
      close(it->copy);
    }
  }
  saved->clear();
}

void bat_syntax_error(BatShell* shell) {
  fprintf(stderr, "The syntax of the command is incorrect.\n");
  shell->errorlevel = 1;
}

bool bat_file_exists(const std::string& name) {
  DWORD attributes = GetFileAttributesA(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool bat_has_directory(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

bool bat_has_wildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

// The directory part of a name, with its separator ("" for none).
std::string bat_directory_of(const std::string& name) {
  size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

std::string bat_join(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  char last = directory.back();
  return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
}

// The batch file a command word names: a ".bat"/".cmd" name, or a bare name
// with one of those added, as given or else along PATH.
bool bat_find_batch(const std::string& word, std::string* found) {
  std::vector<std::string> names;
  std::string lower = word;
  for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  auto ends_with = [&](const char* tail) {
    size_t n = strlen(tail);
    return lower.size() > n && lower.compare(lower.size() - n, n, tail) == 0;
  };
  std::string last = word.substr(bat_directory_of(word).size());
  if (ends_with(".bat") || ends_with(".cmd")) {
    names.push_back(word);
  } else if (!last.empty() && last.find('.') == std::string::npos) {
    names.push_back(word + ".bat");
    names.push_back(word + ".cmd");
  } else {
    return false;
  }
  for (const std::string& name : names) {
    if (bat_file_exists(name)) return *found = name, true;
  }
  if (bat_has_directory(word)) return false;
  const char* path = win_getenv("PATH");
  std::string list = path != nullptr ? path : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string directory = list.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    for (const std::string& name : names) {
      std::string candidate = bat_join(directory, name);
      if (bat_file_exists(candidate)) return *found = candidate, true;
    }
  }
  return false;
}

// "command" (and "command.com"), the interpreter of Windows 95 that scripts
// start, is this interpreter: its own program in Windows form.
std::string bat_program_of(const std::string& word) {
  if (strcasecmp(word.c_str(), "command") != 0 && strcasecmp(word.c_str(), "command.com") != 0) {
    return word;
  }
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return word;
  self[length] = '\0';
  std::vector<char> windows(static_cast<size_t>(length) + 8);
  return win_from_native_path(self, windows.data(), windows.size()) ? std::string(windows.data()) : word;
}

// Starts a program with `words` as its arguments; waits when asked.
BatStatus bat_start_program(BatShell* shell, const std::vector<std::string>& words, DWORD flags,
                            bool wait, const char* directory) {
  std::string line;
  win_append_quoted_argument(&line, bat_program_of(words[0]).c_str());
  for (size_t i = 1; i < words.size(); i++) win_append_quoted_argument(&line, words[i].c_str());
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  fflush(stdout);
  fflush(stderr);
  if (CreateProcessA(nullptr, text.data(), nullptr, nullptr, 0, flags, nullptr, directory, &startup,
                     &info) == 0) {
    fprintf(stderr,
            "'%s' is not recognized as an internal or external command,\n"
            "operable program or batch file.\n",
            words[0].c_str());
    shell->errorlevel = BAT_NOT_FOUND_LEVEL;
    return BatStatus::failed;
  }
  DWORD code = 0;
  if (wait) {
    WaitForSingleObject(info.hProcess, INFINITE);
    if (GetExitCodeProcess(info.hProcess, &code) == 0) code = 1;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  shell->errorlevel = static_cast<int>(code);
  return code == 0 ? BatStatus::ok : BatStatus::failed;
}

// The words from `from` on as a batch file's arguments, with their quotes.
std::vector<BatArg> bat_args(const std::vector<BatWord>& words, size_t from) {
  std::vector<BatArg> args;
  for (size_t i = from; i < words.size(); i++) {
    BatArg arg;
    arg.text = words[i].text;
    arg.quotes = words[i].quotes;
    // An unclosed quote is closed, so that no argument changes what the
    // quotes of the line it is put into group.
    if (arg.quotes.size() % 2 == 1) arg.quotes.push_back(arg.text.size());
    args.push_back(std::move(arg));
  }
  return args;
}

std::vector<std::string> bat_texts(const std::vector<BatWord>& words, size_t from) {
  std::vector<std::string> texts;
  for (size_t i = from; i < words.size(); i++) texts.push_back(words[i].text);
  return texts;
}

BatStatus bat_run_command(BatShell* shell, const BatText& command);

// ---- Built-in commands ----

struct BatCommand {
  BatText text;
  std::vector<BatWord> words;
};

BatStatus bat_echo(BatShell* shell, const BatText& text, size_t from) {
  // One separator after the word "echo" is not part of the text.
  std::string rest = from < text.text.size() ? text.text.substr(from + 1) : std::string();
  bool separator_is_blank = from < text.text.size() && bat_is_blank(text.text[from]);
  std::string trimmed = rest;
  while (!trimmed.empty() && bat_is_blank(trimmed.back())) trimmed.pop_back();
  while (!trimmed.empty() && bat_is_blank(trimmed.front())) trimmed.erase(0, 1);
  if ((from >= text.text.size() || separator_is_blank) && trimmed.empty()) {
    printf("ECHO is %s.\n", shell->echo_on ? "on" : "off");
  } else if (separator_is_blank && bat_iequal(trimmed, "on")) {
    shell->echo_on = true;
  } else if (separator_is_blank && bat_iequal(trimmed, "off")) {
    shell->echo_on = false;
  } else {
    printf("%s\n", rest.c_str());
  }
  return BatStatus::ok;
}

BatStatus bat_not_supported(BatShell* shell, const std::string& what);

// ---- "set /a": integer arithmetic on 32-bit values, as cmd computes ----

struct BatCalc {
  std::string text;
  size_t at = 0;
  const char* error = nullptr;  // the first error met
  int nesting = 0;              // parentheses, signs and assignments open
};

// Deeper expressions are refused rather than run the stack out.
constexpr int kBatCalcMaxNesting = 256;

using BatNumber = int32_t;

BatNumber bat_wrap(int64_t value) {
  return static_cast<BatNumber>(static_cast<uint32_t>(static_cast<uint64_t>(value)));
}

void bat_calc_fail(BatCalc* calc, const char* error) {
  if (calc->error == nullptr) calc->error = error;
}

void bat_calc_blanks(BatCalc* calc) {
  while (calc->at < calc->text.size() && bat_is_blank(calc->text[calc->at])) calc->at++;
}

bool bat_calc_name_char(char c) {
  return c != '\0' && strchr(" \t+-*/%()!~&|^<>=,", c) == nullptr;
}

// A number as cmd writes them: 0x hexadecimal, a leading 0 octal, else
// decimal; false when it is not one or does not fit 32 bits.
bool bat_calc_number(const std::string& text, size_t* at, BatNumber* value, const char** error) {
  size_t i = *at;
  int base = 10;
  if (text.compare(i, 2, "0x") == 0 || text.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  } else if (text[i] == '0') {
    base = 8;
  }
  uint64_t number = 0;
  size_t digits = 0;
  for (; i < text.size() && isalnum(static_cast<unsigned char>(text[i])); i++, digits++) {
    const char c = static_cast<char>(tolower(static_cast<unsigned char>(text[i])));
    const int digit = isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
    if (digit >= base) {
      *error = "Invalid number.  Numeric constants are either decimal (17), hexadecimal (0x11), or octal (021).";
      return false;
    }
    number = number * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    if (number > (base == 10 ? 0x7FFFFFFFull : 0xFFFFFFFFull)) {
      *error = "Invalid number.  Numbers are limited to 32-bits of precision.";
      return false;
    }
  }
  if (digits == 0) {
    *error = "Invalid number.  Numeric constants are either decimal (17), hexadecimal (0x11), or octal (021).";
    return false;
  }
  *at = i;
  *value = bat_wrap(static_cast<int64_t>(number));
  return true;
}

// A variable's value as a number: 0 when it is unset or not a number.
BatNumber bat_calc_variable(const std::string& name) {
  const char* value = win_getenv(name.c_str());
  if (value == nullptr) return 0;
  std::string text = value;
  size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return 0;
  bool negative = text[at] == '-';
  if (negative || text[at] == '+') at++;
  BatNumber number = 0;
  const char* error = nullptr;
  if (at >= text.size() || !isdigit(static_cast<unsigned char>(text[at])) ||
      !bat_calc_number(text, &at, &number, &error)) {
    return 0;
  }
  return negative ? bat_wrap(-static_cast<int64_t>(number)) : number;
}

BatNumber bat_calc_assignment(BatCalc* calc);

BatNumber bat_calc_primary(BatCalc* calc) {
  bat_calc_blanks(calc);
  const std::string& text = calc->text;
  if (calc->at >= text.size()) {
    bat_calc_fail(calc, "Missing operand.");
    return 0;
  }
  const char c = text[calc->at];
  if (c == '(') {
    calc->at++;
    BatNumber value = bat_calc_assignment(calc);
    while (calc->error == nullptr) {  // "," inside parentheses too
      bat_calc_blanks(calc);
      if (calc->at >= text.size() || text[calc->at] != ',') break;
      calc->at++;
      value = bat_calc_assignment(calc);
    }
    bat_calc_blanks(calc);
    if (calc->at >= text.size() || text[calc->at] != ')') {
      bat_calc_fail(calc, "Unbalanced parenthesis.");
      return 0;
    }
    calc->at++;
    return value;
  }
  if (isdigit(static_cast<unsigned char>(c))) {
    BatNumber value = 0;
    const char* error = nullptr;
    if (!bat_calc_number(text, &calc->at, &value, &error)) bat_calc_fail(calc, error);
    return value;
  }
  if (!bat_calc_name_char(c)) {
    bat_calc_fail(calc, "Missing operand.");
    return 0;
  }
  size_t end = calc->at;
  while (end < text.size() && bat_calc_name_char(text[end])) end++;
  const std::string name = text.substr(calc->at, end - calc->at);
  calc->at = end;
  return bat_calc_variable(name);
}

BatNumber bat_calc_unary_inner(BatCalc* calc);

// Every way an expression nests goes through here.
BatNumber bat_calc_unary(BatCalc* calc) {
  if (calc->nesting >= kBatCalcMaxNesting) {
    bat_calc_fail(calc, "The expression is too complex.");
    return 0;
  }
  calc->nesting++;
  const BatNumber value = bat_calc_unary_inner(calc);
  calc->nesting--;
  return value;
}

BatNumber bat_calc_unary_inner(BatCalc* calc) {
  bat_calc_blanks(calc);
  if (calc->at < calc->text.size()) {
    const char c = calc->text[calc->at];
    if (c == '!' || c == '~' || c == '-' || c == '+') {
      calc->at++;
      const BatNumber value = bat_calc_unary(calc);
      if (c == '!') return value == 0 ? 1 : 0;
      if (c == '~') return bat_wrap(~static_cast<int64_t>(value));
      if (c == '-') return bat_wrap(-static_cast<int64_t>(value));
      return value;
    }
  }
  return bat_calc_primary(calc);
}

// The binary operators from the loosest binding to the tightest.
const char* const bat_calc_levels[][3] = {
    {"|", nullptr, nullptr}, {"^", nullptr, nullptr}, {"&", nullptr, nullptr},
    {"<<", ">>", nullptr},   {"+", "-", nullptr},     {"*", "/", "%"},
};
constexpr size_t kBatCalcLevels = sizeof bat_calc_levels / sizeof bat_calc_levels[0];

BatNumber bat_calc_apply(BatCalc* calc, const std::string& op, BatNumber left, BatNumber right) {
  const int64_t a = left, b = right;
  if (op == "|") return bat_wrap(a | b);
  if (op == "^") return bat_wrap(a ^ b);
  if (op == "&") return bat_wrap(a & b);
  if (op == "<<") return b < 0 || b > 31 ? 0 : bat_wrap(static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(left)) << b));
  if (op == ">>") return b < 0 || b > 31 ? (left < 0 ? -1 : 0) : bat_wrap(a >> b);
  if (op == "+") return bat_wrap(a + b);
  if (op == "-") return bat_wrap(a - b);
  if (op == "*") return bat_wrap(a * b);
  if (b == 0) {
    bat_calc_fail(calc, "Divide by zero error.");
    return 0;
  }
  return op == "/" ? bat_wrap(a / b) : bat_wrap(a % b);
}

// The operator of `level` at the current place ("" for none); an operator
// followed by "=" is an assignment, not this one.
std::string bat_calc_operator(BatCalc* calc, size_t level) {
  bat_calc_blanks(calc);
  for (const char* op : bat_calc_levels[level]) {
    if (op == nullptr) break;
    const size_t length = strlen(op);
    if (calc->text.compare(calc->at, length, op) != 0) continue;
    if (calc->at + length < calc->text.size() && calc->text[calc->at + length] == '=') continue;
    if (length == 1 && calc->text.compare(calc->at, 2, std::string(2, op[0])) == 0 &&
        (op[0] == '<' || op[0] == '>')) {
      continue;
    }
    return op;
  }
  return std::string();
}

BatNumber bat_calc_binary(BatCalc* calc, size_t level) {
  auto operand = [&]() { return level + 1 < kBatCalcLevels ? bat_calc_binary(calc, level + 1) : bat_calc_unary(calc); };
  BatNumber value = operand();
  while (calc->error == nullptr) {
    const std::string op = bat_calc_operator(calc, level);
    if (op.empty()) break;
    calc->at += op.size();
    value = bat_calc_apply(calc, op, value, operand());
  }
  return value;
}

// NAME op= expression (right to left), or an expression.
BatNumber bat_calc_assignment(BatCalc* calc) {
  bat_calc_blanks(calc);
  const size_t start = calc->at;
  const std::string& text = calc->text;
  size_t end = start;
  if (end < text.size() && !isdigit(static_cast<unsigned char>(text[end]))) {
    while (end < text.size() && bat_calc_name_char(text[end])) end++;
  }
  if (end > start) {
    const std::string name = text.substr(start, end - start);
    calc->at = end;
    bat_calc_blanks(calc);
    static const char* const assignments[] = {"<<=", ">>=", "*=", "/=", "%=", "+=",
                                              "-=",  "&=",  "^=", "|=", "="};
    for (const char* assignment : assignments) {
      const size_t length = strlen(assignment);
      if (text.compare(calc->at, length, assignment) != 0) continue;
      calc->at += length;
      if (calc->nesting >= kBatCalcMaxNesting) {
        bat_calc_fail(calc, "The expression is too complex.");
        return 0;
      }
      calc->nesting++;
      BatNumber value = bat_calc_assignment(calc);
      calc->nesting--;
      if (length > 1) {
        value = bat_calc_apply(calc, std::string(assignment, length - 1), bat_calc_variable(name), value);
      }
      if (calc->error == nullptr) SetEnvironmentVariableA(name.c_str(), std::to_string(value).c_str());
      return value;
    }
  }
  calc->at = start;
  return bat_calc_binary(calc, 0);
}

// "set /a EXPRESSION[, ...]": sets the variables it assigns; on a command
// line the last value is shown, without a line end.
BatStatus bat_set_arithmetic(BatShell* shell, const std::string& expression) {
  BatCalc calc;
  for (char c : expression) {
    if (c != '"') calc.text.push_back(c);
  }
  BatNumber value = 0;
  for (;;) {
    value = bat_calc_assignment(&calc);
    bat_calc_blanks(&calc);
    if (calc.error != nullptr || calc.at >= calc.text.size() || calc.text[calc.at] != ',') break;
    calc.at++;
  }
  if (calc.error == nullptr && calc.at < calc.text.size()) {
    bat_calc_fail(&calc, calc.text[calc.at] == ')' ? "Unbalanced parenthesis." : "Missing operator.");
  }
  if (calc.error != nullptr) {
    fprintf(stderr, "%s\n", calc.error);
    shell->errorlevel = 1;
    return BatStatus::failed;
  }
  if (shell->frame == nullptr) printf("%d", value);
  return BatStatus::ok;
}

BatStatus bat_set(BatShell* shell, BatCommand* command) {
  size_t from = command->words[0].end;
  std::string rest = from < command->text.text.size() ? command->text.text.substr(from) : "";
  while (!rest.empty() && bat_is_blank(rest.front())) rest.erase(0, 1);
  if (rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'a' || rest[1] == 'A') &&
      (rest.size() == 2 || bat_is_blank(rest[2]) || rest[2] == '"')) {
    return bat_set_arithmetic(shell, rest.substr(2));
  }
  if (rest.size() >= 2 && rest[0] == '/' && (rest[1] == 'p' || rest[1] == 'P')) {
    return bat_not_supported(shell, "set /p");
  }
  if (!rest.empty() && rest.front() == '"') {
    size_t close = rest.find_last_of('"');
    rest = close > 0 ? rest.substr(1, close - 1) : rest.substr(1);
  }
  size_t equal = rest.find('=');
  if (rest.empty() || equal == std::string::npos) {
    std::vector<std::string> lines;
    for (char** entry = environ; *entry != nullptr; entry++) {
      if (strncasecmp(*entry, rest.c_str(), rest.size()) == 0) lines.push_back(*entry);
    }
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
      return strcasecmp(a.c_str(), b.c_str()) < 0;
    });
    for (const std::string& line : lines) printf("%s\n", line.c_str());
    if (lines.empty()) {
      fprintf(stderr, "Environment variable %s not defined\n", rest.c_str());
      shell->errorlevel = 1;
      return BatStatus::failed;
    }
    return BatStatus::ok;
  }
  if (equal == 0 || rest[0] == '/') {
    bat_syntax_error(shell);
    return BatStatus::failed;
  }
  std::string name = rest.substr(0, equal);
  std::string value = rest.substr(equal + 1);
  SetEnvironmentVariableA(name.c_str(), value.empty() ? nullptr : value.c_str());
  return BatStatus::ok;
}

bool bat_exists(const std::string& name) {
  if (!bat_has_wildcard(name)) return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// A word of "if" written bare in the line itself: only such a word is one
// of its keywords or the "==" between two texts, never a quoted text or one
// that came from a variable or an argument.
bool bat_if_keyword(const std::vector<BatWord>& words, size_t at, const char* keyword) {
  return at < words.size() && !words[at].quoted && !words[at].literal &&
         bat_iequal(words[at].text, keyword);
}

// Reads an if's condition from offset `from` of `text`: whether it holds
// and the offset of what follows it; false for a syntax error.
bool bat_condition(BatShell* shell, const BatText& text, size_t from, bool* holds, size_t* body) {
  std::vector<BatWord> words = bat_words(text, from, true);
  size_t at = 0;
  bool ignore_case = false, negate = false;
  if (bat_if_keyword(words, at, "/i")) ignore_case = true, at++;
  if (bat_if_keyword(words, at, "not")) negate = true, at++;
  bool condition = false;
  if (at + 1 < words.size() && bat_if_keyword(words, at, "defined")) {
    bool found = false;
    bat_variable(shell, words[at + 1].text, &found);
    condition = found;
    *body = words[at + 1].end;
  } else if (at + 1 < words.size() && bat_if_keyword(words, at, "exist")) {
    condition = bat_exists(words[at + 1].text);
    *body = words[at + 1].end;
  } else if (at + 1 < words.size() && bat_if_keyword(words, at, "errorlevel")) {
    condition = shell->errorlevel >= atoi(words[at + 1].text.c_str());
    *body = words[at + 1].end;
  } else if (at + 2 < words.size() && bat_if_keyword(words, at + 1, "==") &&
             !bat_if_keyword(words, at, "==")) {
    // The texts as written, quotes included: "a"==a is false, as in cmd.
    const std::string& all = text.text;
    const std::string left = all.substr(words[at].begin, words[at].end - words[at].begin);
    const std::string right = all.substr(words[at + 2].begin, words[at + 2].end - words[at + 2].begin);
    condition = ignore_case ? bat_iequal(left, right.c_str()) : left == right;
    *body = words[at + 2].end;
  } else {
    return false;
  }
  *holds = condition != negate;
  return true;
}

// An "if" run as a plain command (a malformed one, or one named by a
// variable): the rest of the command is its body. A line's own "if" is read
// with its blocks and "else" before the line runs.
BatStatus bat_if(BatShell* shell, BatCommand* command) {
  bool holds = false;
  size_t body = 0;
  if (!bat_condition(shell, command->text, command->words[0].end, &holds, &body)) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  BatText rest = bat_tail(command->text, body);
  if (bat_words(rest, 0, false).empty()) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  if (!holds) return BatStatus::stop;  // the rest of the line is the body
  return bat_run_command(shell, rest);
}

// The line after label `name` (a leading ':' dropped), searched from the
// current line on and then from the top, as the interpreter reads them.
bool bat_find_label(const BatFrame* frame, std::string name, size_t* line) {
  if (!name.empty() && name[0] == ':') name.erase(0, 1);
  size_t count = frame->lines.size();
  for (size_t step = 0; step < count; step++) {
    size_t index = (frame->next + step) % count;
    const std::string& text = frame->lines[index];
    size_t at = text.find_first_not_of(" \t@");
    if (at == std::string::npos || text[at] != ':') continue;
    size_t end = text.find_first_of(" \t", at + 1);
    std::string label = text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
    if (bat_iequal(label, name.c_str())) return *line = index + 1, true;
  }
  return false;
}

BatStatus bat_goto(BatShell* shell, BatCommand* command) {
  if (shell->frame == nullptr || command->words.size() < 2) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  const std::string& label = command->words[1].text;
  if (bat_iequal(label, ":eof")) {
    shell->frame->done = true;
    return BatStatus::stop;
  }
  size_t line = 0;
  if (!bat_find_label(shell->frame, label, &line)) {
    fprintf(stderr, "The system cannot find the batch label specified - %s\n", label.c_str());
    shell->errorlevel = 1;
    shell->frame->done = true;
    return BatStatus::stop;
  }
  shell->frame->next = line;
  return BatStatus::stop;
}

BatStatus bat_call(BatShell* shell, BatCommand* command) {
  if (command->words.size() < 2) return BatStatus::ok;
  const BatWord& target = command->words[1];
  if (!target.quoted && !target.literal && target.text.size() > 1 && target.text[0] == ':' &&
      shell->frame != nullptr) {
    // A label of this file runs as a batch file of its own: its arguments,
    // its own end (goto :eof, exit /b), back here afterwards.
    size_t line = 0;
    if (!bat_find_label(shell->frame, target.text, &line)) {
      fprintf(stderr, "The system cannot find the batch label specified - %s\n", target.text.c_str() + 1);
      shell->errorlevel = 1;
      return BatStatus::failed;
    }
    BatFrame frame;
    frame.lines = shell->frame->lines;
    frame.next = line;
    frame.args.push_back(target.text);
    const std::vector<BatArg> args = bat_args(command->words, 2);
    frame.args.insert(frame.args.end(), args.begin(), args.end());
    frame.path = shell->frame->path;
    bat_run_frame(shell, &frame);
    return shell->errorlevel == 0 ? BatStatus::ok : BatStatus::failed;
  }
  std::string batch;
  if (bat_find_batch(command->words[1].text, &batch)) {
    bat_run_file(shell, batch, bat_args(command->words, 2));
    return shell->errorlevel == 0 ? BatStatus::ok : BatStatus::failed;
  }
  return bat_run_command(shell, bat_tail(command->text, command->words[0].end));
}

// A switch of "start": a bare word beginning with "/", or a word that came
// from a variable when it is one of the known switch words (so a value
// cannot pass a directory or anything else as a switch).
bool bat_start_switch(const BatWord& word) {
  if (word.quoted || word.text.compare(0, 1, "/") != 0) return false;
  if (!word.literal) return true;
  for (const char* known : {"/b", "/w", "/wait", "/min", "/max", "/i"}) {
    if (bat_iequal(word.text, known)) return true;
  }
  return false;
}

BatStatus bat_start(BatShell* shell, BatCommand* command) {
  size_t at = 1;
  bool wait = false, titled = false;
  std::string directory;
  const std::vector<BatWord>& words = command->words;
  // The window title (the first quoted word) may stand before, between or
  // after the switches; the next quoted word is the program.
  for (; at < words.size(); at++) {
    if (!titled && words[at].quoted) {
      titled = true;
      continue;
    }
    if (!bat_start_switch(words[at])) break;
    const std::string& option = words[at].text;
    if (bat_iequal(option, "/wait") || bat_iequal(option, "/w")) wait = true;
    if (!words[at].literal && option.size() > 2 && (option[1] == 'd' || option[1] == 'D')) {
      directory = option.substr(2);
    }
  }
  if (at >= words.size()) return BatStatus::ok;
  return bat_start_program(shell, bat_texts(words, at), wait ? 0 : DETACHED_PROCESS, wait,
                           directory.empty() ? nullptr : directory.c_str());
}

BatStatus bat_cd(BatShell* shell, BatCommand* command) {
  std::string path;
  for (size_t i = 1; i < command->words.size(); i++) {
    if (i == 1 && bat_iequal(command->words[i].text, "/d")) continue;
    if (!path.empty()) path.push_back(' ');  // unquoted blanks belong to the name
    path += command->words[i].text;
  }
  if (path.empty()) {
    char current[MAX_PATH];
    if (GetCurrentDirectoryA(sizeof current, current) > 0) printf("%s\n", current);
    return BatStatus::ok;
  }
  if (SetCurrentDirectoryA(path.c_str()) == 0) {
    fprintf(stderr, "The system cannot find the path specified.\n");
    shell->errorlevel = 1;
    return BatStatus::failed;
  }
  return BatStatus::ok;
}

// Makes `name` with every missing directory above it.
bool bat_make_directories(const std::string& name) {
  char full[MAX_PATH];
  DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return false;
  std::string path(full, length);
  size_t at = 3;  // behind "X:\"
  if (path.compare(0, 2, "\\\\") == 0) {
    at = path.find('\\', 2);
    at = at == std::string::npos ? path.size() : path.find('\\', at + 1);
    if (at == std::string::npos) at = path.size();
  }
  while (at < path.size()) {
    size_t end = path.find('\\', at);
    if (end == std::string::npos) end = path.size();
    std::string prefix = path.substr(0, end);
    if (GetFileAttributesA(prefix.c_str()) == INVALID_FILE_ATTRIBUTES &&
        CreateDirectoryA(prefix.c_str(), nullptr) == 0) {
      return false;
    }
    at = end + 1;
  }
  DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

BatStatus bat_mkdir(BatShell* shell, BatCommand* command) {
  if (command->words.size() < 2) {
    bat_syntax_error(shell);
    return BatStatus::failed;
  }
  BatStatus status = BatStatus::ok;
  for (size_t i = 1; i < command->words.size(); i++) {
    const std::string& name = command->words[i].text;
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) {
      fprintf(stderr, "A subdirectory or file %s already exists.\n", name.c_str());
      status = BatStatus::failed;
    } else if (!bat_make_directories(name)) {
      fprintf(stderr, "The system cannot find the path specified.\n");
      status = BatStatus::failed;
    }
  }
  if (status != BatStatus::ok) shell->errorlevel = 1;
  return status;
}

// The files a name stands for: the matches of a pattern, the files of a
// directory, or the name itself. Directories found are passed over.
std::vector<std::string> bat_matches(const std::string& name) {
  std::vector<std::string> files;
  DWORD attributes = GetFileAttributesA(name.c_str());
  std::string pattern = name;
  if (!bat_has_wildcard(name)) {
    if (attributes == INVALID_FILE_ATTRIBUTES) return files;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return {name};
    pattern = bat_join(name, "*");
  }
  std::string directory = bat_directory_of(pattern);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return files;
  do {
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      files.push_back(bat_join(directory, found.cFileName));
    }
  } while (FindNextFileA(search, &found) != 0);
  FindClose(search);
  return files;
}

std::vector<std::string> bat_operands(const std::vector<BatWord>& words) {
  std::vector<std::string> operands;
  for (size_t i = 1; i < words.size(); i++) {
    if (!words[i].quoted && !words[i].literal && !words[i].text.empty() && words[i].text[0] == '/') {
      continue;  // a switch written in the line
    }
    operands.push_back(words[i].text);
  }
  return operands;
}

BatStatus bat_copy(BatShell* shell, BatCommand* command) {
  std::vector<std::string> operands = bat_operands(command->words);
  if (operands.empty() || operands.size() > 2) {
    bat_syntax_error(shell);
    return BatStatus::failed;
  }
  std::vector<std::string> sources = bat_matches(operands[0]);
  std::string target = operands.size() == 2 ? operands[1] : ".";
  DWORD attributes = GetFileAttributesA(target.c_str());
  bool into_directory =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (sources.empty() || (sources.size() > 1 && !into_directory)) {
    fprintf(stderr, "The system cannot find the file specified.\n");
    shell->errorlevel = 1;
    return BatStatus::failed;
  }
  int copied = 0;
  for (const std::string& source : sources) {
    std::string name = source.substr(bat_directory_of(source).size());
    std::string to = into_directory ? bat_join(target, name) : target;
    if (CopyFileA(source.c_str(), to.c_str(), 0) != 0) copied++;
  }
  printf("%9d file(s) copied.\n", copied);
  shell->errorlevel = copied == static_cast<int>(sources.size()) ? 0 : 1;
  return shell->errorlevel == 0 ? BatStatus::ok : BatStatus::failed;
}

BatStatus bat_del(BatShell* shell, BatCommand* command) {
  std::vector<std::string> operands = bat_operands(command->words);
  if (operands.empty()) {
    bat_syntax_error(shell);
    return BatStatus::failed;
  }
  BatStatus status = BatStatus::ok;
  for (const std::string& operand : operands) {
    std::vector<std::string> files = bat_matches(operand);
    if (files.empty()) {
      // As cmd: said, but the error level stays as it was.
      fprintf(stderr, "Could Not Find %s\n", operand.c_str());
    }
    for (const std::string& file : files) {
      if (DeleteFileA(file.c_str()) == 0) {
        fprintf(stderr, "Access is denied: %s\n", file.c_str());
        status = BatStatus::failed;
      }
    }
  }
  if (status != BatStatus::ok) shell->errorlevel = 1;
  return status;
}

BatStatus bat_exit(BatShell* shell, BatCommand* command) {
  size_t at = 1;
  bool batch_only = at < command->words.size() && bat_iequal(command->words[at].text, "/b");
  if (batch_only) at++;
  if (at < command->words.size()) shell->errorlevel = atoi(command->words[at].text.c_str());
  if (batch_only && shell->frame != nullptr) {
    shell->frame->done = true;
  } else {
    shell->leave = true;
  }
  return BatStatus::stop;
}

BatStatus bat_rem(BatShell*, BatCommand*) { return BatStatus::ok; }

// The process environment as "NAME=value" entries.
std::vector<std::string> bat_environment() {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; entry++) entries.emplace_back(*entry);
  return entries;
}

// Makes the process environment `entries` again.
void bat_restore_environment(const std::vector<std::string>& entries) {
  for (const std::string& entry : bat_environment()) {
    const size_t equal = entry.find('=', 1);
    if (equal != std::string::npos) SetEnvironmentVariableA(entry.substr(0, equal).c_str(), nullptr);
  }
  for (const std::string& entry : entries) {
    const size_t equal = entry.find('=', 1);
    if (equal == std::string::npos) continue;
    SetEnvironmentVariableA(entry.substr(0, equal).c_str(), entry.c_str() + equal + 1);
  }
}

BatStatus bat_not_supported(BatShell* shell, const std::string& what);

// "setlocal": later changes of variables last until "endlocal" or the end
// of the batch file. Delayed expansion is not read by this interpreter.
BatStatus bat_setlocal(BatShell* shell, BatCommand* command) {
  for (size_t i = 1; i < command->words.size(); i++) {
    if (bat_iequal(command->words[i].text, "enabledelayedexpansion")) {
      return bat_not_supported(shell, "setlocal enabledelayedexpansion");
    }
  }
  if (shell->frame != nullptr) shell->frame->saved_environments.push_back(bat_environment());
  return BatStatus::ok;
}

BatStatus bat_endlocal(BatShell* shell, BatCommand*) {
  BatFrame* frame = shell->frame;
  if (frame == nullptr || frame->saved_environments.empty()) return BatStatus::ok;
  bat_restore_environment(frame->saved_environments.back());
  frame->saved_environments.pop_back();
  return BatStatus::ok;
}

// "shift": %1 becomes %0, and so on (nothing outside a batch file).
BatStatus bat_shift(BatShell* shell, BatCommand*) {
  if (shell->frame != nullptr && !shell->frame->args.empty()) {
    shell->frame->args.erase(shell->frame->args.begin());
  }
  return BatStatus::ok;
}

// "type": each named file to standard output as it is.
BatStatus bat_type(BatShell* shell, BatCommand* command) {
  std::vector<std::string> operands = bat_operands(command->words);
  if (operands.empty()) {
    bat_syntax_error(shell);
    return BatStatus::failed;
  }
  BatStatus status = BatStatus::ok;
  for (const std::string& operand : operands) {
    FILE* file = win_fopen(operand.c_str(), "rb");
    if (file == nullptr) {
      fprintf(stderr, "The system cannot find the file specified.\n");
      shell->errorlevel = 1;
      status = BatStatus::failed;
      continue;
    }
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) fwrite(buffer, 1, got, stdout);
    fclose(file);
  }
  fflush(stdout);
  return status;
}

struct BatBuiltin {
  const char* name;
  BatStatus (*run)(BatShell* shell, BatCommand* command);
};

const BatBuiltin bat_builtins[] = {
    {"rem", bat_rem},     {"set", bat_set},     {"if", bat_if},     {"goto", bat_goto},
    {"call", bat_call},   {"start", bat_start}, {"cd", bat_cd},     {"chdir", bat_cd},
    {"mkdir", bat_mkdir}, {"md", bat_mkdir},    {"copy", bat_copy}, {"del", bat_del},
    {"erase", bat_del},   {"exit", bat_exit},   {"shift", bat_shift}, {"type", bat_type},
    {"setlocal", bat_setlocal}, {"endlocal", bat_endlocal},
};

// Commands of cmd that this interpreter does not have. They are never
// looked for as programs (a "for.exe" on PATH never runs in their place):
// the script ends, saying which.
const char* const bat_unsupported[] = {
    "for",   "pushd",  "popd",   "rd",    "rmdir",  "ren",   "rename", "move",  "dir",
    "cls",   "title",  "color",  "ver",   "vol",    "path",  "prompt", "break", "verify",
    "assoc", "ftype",  "mklink", "date",  "time",   "else",
};

BatStatus bat_not_supported(BatShell* shell, const std::string& what) {
  fprintf(stderr, "zelcmd does not support \"%s\"; the script ends.\n", what.c_str());
  shell->errorlevel = kBatNotSupported;
  shell->leave = true;
  return BatStatus::stop;
}

bool bat_is_drive(const std::string& word) {
  return word.size() == 2 && word[1] == ':' && isalpha(static_cast<unsigned char>(word[0]));
}

// "echo" directly followed by end, blank, '.', ':' or '(' (as in "echo.").
bool bat_echo_offset(const BatText& text, size_t* from) {
  size_t at = 0;
  while (at < text.text.size() && bat_is_blank(text.text[at]) && text.literal[at] == 0) at++;
  if (text.text.size() - at < 4 || strncasecmp(text.text.c_str() + at, "echo", 4) != 0) {
    return false;
  }
  at += 4;
  if (at < text.text.size() && strchr(" \t.:(", text.text[at]) == nullptr) return false;
  *from = at;
  return true;
}

BatStatus bat_run_simple(BatShell* shell, const BatText& text) {
  size_t echo_from = 0;
  if (bat_echo_offset(text, &echo_from)) return bat_echo(shell, text, echo_from);
  BatCommand command{text, bat_words(text, 0, false)};
  if (command.words.empty()) return BatStatus::ok;
  const std::string& name = command.words[0].text;
  if (!command.words[0].quoted) {
    for (const BatBuiltin& builtin : bat_builtins) {
      if (bat_iequal(name, builtin.name)) return builtin.run(shell, &command);
    }
    for (const char* unsupported : bat_unsupported) {
      if (bat_iequal(name, unsupported)) return bat_not_supported(shell, unsupported);
    }
    if (!command.words[0].literal && name[0] == '(') return bat_not_supported(shell, "(");
    if (bat_is_drive(name) && command.words.size() == 1) {
      int drive = toupper(static_cast<unsigned char>(name[0])) - 'A' + 1;
      if (win_chdrive(drive) != 0) {
        fprintf(stderr, "The system cannot find the drive specified.\n");
        shell->errorlevel = 1;
        return BatStatus::failed;
      }
      return BatStatus::ok;
    }
  }
  std::string batch;
  if (bat_find_batch(name, &batch)) {
    // A batch file named without "call" takes over: the calling one ends.
    BatFrame* caller = shell->frame;
    bat_run_file(shell, batch, bat_args(command.words, 1));
    if (caller != nullptr) caller->done = true;
    return shell->errorlevel == 0 ? BatStatus::ok : BatStatus::failed;
  }
  return bat_start_program(shell, bat_texts(command.words, 0), 0, true, nullptr);
}

// Runs `run` with the standard handles redirected, then puts them back.
template <typename Run>
BatStatus bat_redirected(BatShell* shell, const std::vector<BatRedirect>& redirects, Run run) {
  std::vector<BatSaved> saved;
  BatStatus status = BatStatus::failed;
  if (bat_apply_redirects(redirects, &saved)) {
    status = run();
  } else {
    shell->errorlevel = 1;
  }
  bat_restore(&saved);
  return status;
}

// One command, already replaced: its redirections, then the command.
BatStatus bat_run_command(BatShell* shell, const BatText& command) {
  BatText text = command;
  std::vector<BatRedirect> redirects;
  if (!bat_take_redirects(&text, &redirects)) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  return bat_redirected(shell, redirects, [&]() { return bat_run_simple(shell, text); });
}

bool bat_is_rem(const std::string& line) {
  if (line.compare(0, 2, "::") == 0) return true;
  return line.size() >= 3 && strncasecmp(line.c_str(), "rem", 3) == 0 &&
         (line.size() == 3 || bat_is_blank(line[3]));
}

// The text of a line to run: without its line end, blanks and "@"s in
// front (`quiet` tells of an "@"); false for an empty line or a label.
bool bat_line_text(const std::string& input, std::string* line, bool* quiet) {
  *line = input;
  while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
  size_t at = line->find_first_not_of(" \t");
  *quiet = false;
  while (at != std::string::npos && (*line)[at] == '@') {
    *quiet = true;
    at = line->find_first_not_of(" \t", at + 1);
  }
  if (at == std::string::npos) return false;
  line->erase(0, at);
  return !((*line)[0] == ':' && line->compare(0, 2, "::") != 0);  // a label
}

const char* bat_op_text(BatOp op) {
  switch (op) {
    case BatOp::sequence:
      return "&";
    case BatOp::both:
      return "&&";
    case BatOp::either:
      return "||";
    case BatOp::pipe:
      return "|";
    default:
      return "";
  }
}

// Adds the next line of an open block: quotes end with their line, so an
// unclosed one is closed first.
void bat_join_block_line(std::string* line, const std::string& next) {
  bool open_quote = false;
  bat_quote_states(*line, nullptr, &open_quote);
  if (open_quote) line->push_back('"');
  line->push_back('\n');
  *line += next;
}

void bat_show_line(const std::string& line) {
  char current[MAX_PATH];
  if (GetCurrentDirectoryA(sizeof current, current) == 0) current[0] = '\0';
  printf("\n%s>%s\n", current, line.c_str());
}

// ---- A line read as a tree: blocks, "if" with "else", "for" ----

enum class BatKind { simple, block, condition, loop, unsupported };

struct BatNode;
struct BatPart {
  BatOp before = BatOp::first;
  std::unique_ptr<BatNode> node;
};
using BatSequence = std::vector<BatPart>;

struct BatNode {
  BatKind kind = BatKind::simple;
  // simple: the command; block: the redirections behind its ")";
  // condition: the words after "if"; loop: the list in its parentheses.
  BatText text;
  BatSequence body;       // a block's commands, the "if" branch, the loop's body
  BatSequence otherwise;  // the "else" branch
  char variable = 0;      // the loop's variable
  std::string what;       // unsupported: what this interpreter lacks
};

// Reads the structure from the line's own text only, so that nothing a
// variable or an argument holds can open or close a block; each piece is
// replaced as it is found, the whole line before any of it runs.
struct BatParser {
  const BatShell* shell;
  BatRaw line;
  size_t at = 0;
  bool open = false;  // the text ended inside a block
  bool bad = false;   // a syntax error
  int nesting = 0;    // commands being read one inside another
};

// Blocks and conditions nest at most this deep in one line; a deeper line
// is a syntax error rather than the end of the stack.
constexpr int kBatMaxNesting = 200;

struct BatRawWord {
  std::string text;
  bool plain = true;  // no quote and no '^' took part in it
};

bool bat_raw_plain(const BatParser& p, size_t i) {
  return i < p.line.text.size() && p.line.quoted[i] == 0 && p.line.escaped[i] == 0;
}

bool bat_raw_is(const BatParser& p, size_t i, char c) {
  return bat_raw_plain(p, i) && p.line.text[i] == c;
}

// An operator, a line end, or inside a block the ")" that closes it.
bool bat_raw_ends_command(const BatParser& p, size_t i, int depth) {
  if (!bat_raw_plain(p, i)) return false;
  const char c = p.line.text[i];
  if (c == '|' || c == '\n' || (c == ')' && depth > 0)) return true;
  // "&" right after ">" belongs to a redirection such as "2>&1".
  return c == '&' && !(i > 0 && p.line.text[i - 1] == '>' && p.line.escaped[i - 1] == 0);
}

void bat_raw_skip_blanks(BatParser* p) {
  while (bat_raw_plain(*p, p->at) && bat_is_blank(p->line.text[p->at])) p->at++;
}

size_t bat_raw_command_end(const BatParser& p, size_t from, int depth) {
  size_t i = from;
  while (i < p.line.text.size() && !bat_raw_ends_command(p, i, depth)) i++;
  return i;
}

bool bat_raw_equal_sign(const BatParser& p, size_t i) {
  return bat_raw_is(p, i, '=') && bat_raw_is(p, i + 1, '=');
}

// The next word of the line's own text; with `split_equal` "==" is a word
// of its own. "else(" and "do(" end before their "(".
bool bat_raw_word(BatParser* p, int depth, bool split_equal, BatRawWord* word) {
  bat_raw_skip_blanks(p);
  const std::string& text = p->line.text;
  size_t i = p->at;
  if (i >= text.size() || bat_raw_ends_command(*p, i, depth)) return false;
  word->text.clear();
  word->plain = true;
  if (split_equal && bat_raw_equal_sign(*p, i)) {
    word->text = "==";
    p->at = i + 2;
    return true;
  }
  while (i < text.size() && !bat_raw_ends_command(*p, i, depth)) {
    if (bat_raw_plain(*p, i) && bat_is_blank(text[i])) break;
    if (split_equal && bat_raw_equal_sign(*p, i)) break;
    if (bat_raw_is(*p, i, '(') && (bat_iequal(word->text, "else") || bat_iequal(word->text, "do"))) break;
    if (text[i] == '"' || p->line.escaped[i] != 0) word->plain = false;
    word->text.push_back(text[i]);
    i++;
  }
  p->at = i;
  return true;
}

bool bat_raw_keyword(const BatRawWord& word, const char* keyword) {
  return word.plain && bat_iequal(word.text, keyword);
}

BatText bat_raw_piece(const BatParser& p, size_t from, size_t to) {
  BatSegment segment;
  segment.text = p.line.text.substr(from, to - from);
  segment.escaped.assign(p.line.escaped.begin() + static_cast<std::ptrdiff_t>(from),
                         p.line.escaped.begin() + static_cast<std::ptrdiff_t>(to));
  return bat_expand(p.shell, segment);
}

void bat_parse_sequence(BatParser* p, int depth, BatSequence* out);

// The block whose "(" is at the parser's place: its commands into `body`.
bool bat_parse_block(BatParser* p, int depth, BatSequence* body) {
  p->at++;
  bat_parse_sequence(p, depth + 1, body);
  if (p->bad || p->open) return false;
  if (!bat_raw_is(*p, p->at, ')')) {
    p->open = true;
    return false;
  }
  p->at++;
  return true;
}

std::unique_ptr<BatNode> bat_simple_node(BatParser* p, int depth) {
  auto node = std::make_unique<BatNode>();
  const size_t end = bat_raw_command_end(*p, p->at, depth);
  node->text = bat_raw_piece(*p, p->at, end);
  p->at = end;
  return node;
}

// The branch behind a condition, "do" or "else": a block, or else the rest
// of the commands at this level (`rest` tells which).
void bat_parse_branch(BatParser* p, int depth, BatSequence* out, bool* rest) {
  bat_raw_skip_blanks(p);
  if (p->at >= p->line.text.size() || bat_raw_ends_command(*p, p->at, depth)) {
    p->bad = true;
    return;
  }
  if (bat_raw_is(*p, p->at, '(')) {
    bat_parse_block(p, depth, out);
    return;
  }
  bat_parse_sequence(p, depth, out);
  *rest = true;
}

// "if" [/i] [not] (exist X | defined X | errorlevel N | A==B) branch
// [else branch], "else" only behind a block.
std::unique_ptr<BatNode> bat_parse_if(BatParser* p, int depth, size_t start, bool* rest) {
  auto node = std::make_unique<BatNode>();
  node->kind = BatKind::condition;
  const size_t from = p->at;
  BatRawWord word;
  bool ok = bat_raw_word(p, depth, true, &word);
  if (ok && bat_raw_keyword(word, "/i")) ok = bat_raw_word(p, depth, true, &word);
  if (ok && bat_raw_keyword(word, "not")) ok = bat_raw_word(p, depth, true, &word);
  if (ok && (bat_raw_keyword(word, "exist") || bat_raw_keyword(word, "defined") ||
             bat_raw_keyword(word, "errorlevel"))) {
    ok = bat_raw_word(p, depth, true, &word);
  } else if (ok && word.text != "==") {
    BatRawWord equal;
    ok = bat_raw_word(p, depth, true, &equal) && equal.text == "==" &&
         bat_raw_word(p, depth, true, &word);
  } else {
    ok = false;
  }
  const size_t condition_end = p->at;
  bat_raw_skip_blanks(p);
  if (!ok || p->at >= p->line.text.size() || bat_raw_ends_command(*p, p->at, depth)) {
    // The "if" command itself says what is wrong.
    p->at = start;
    return bat_simple_node(p, depth);
  }
  node->text = bat_raw_piece(*p, from, condition_end);
  bat_parse_branch(p, depth, &node->body, rest);
  if (*rest || p->bad || p->open) return node;
  const size_t after = p->at;
  BatRawWord next;
  if (bat_raw_word(p, depth, false, &next) && bat_raw_keyword(next, "else")) {
    bat_parse_branch(p, depth, &node->otherwise, rest);
  } else {
    p->at = after;
  }
  return node;
}

// "for" %%v "in" (list) "do" branch.
std::unique_ptr<BatNode> bat_parse_for(BatParser* p, int depth, bool* rest) {
  auto node = std::make_unique<BatNode>();
  node->kind = BatKind::loop;
  BatRawWord word;
  if (bat_raw_word(p, depth, false, &word) && word.plain && word.text.size() == 2 &&
      word.text[0] == '/') {
    node->kind = BatKind::unsupported;
    node->what = "for /" + std::string(1, static_cast<char>(tolower(static_cast<unsigned char>(word.text[1]))));
    p->at = bat_raw_command_end(*p, p->at, depth);
    return node;
  }
  const std::string& name = word.text;
  const bool named = word.plain && ((name.size() == 3 && name.compare(0, 2, "%%") == 0) ||
                                    (name.size() == 2 && name[0] == '%'));
  BatRawWord in;
  if (!named || !bat_raw_word(p, depth, false, &in) || !bat_raw_keyword(in, "in")) {
    p->bad = true;
    return node;
  }
  node->variable = name.back();
  bat_raw_skip_blanks(p);
  if (!bat_raw_is(*p, p->at, '(')) {
    p->bad = true;
    return node;
  }
  size_t close = p->at + 1;
  while (close < p->line.text.size() && !bat_raw_is(*p, close, ')')) close++;
  if (close >= p->line.text.size()) {
    p->open = true;
    return node;
  }
  node->text = bat_raw_piece(*p, p->at + 1, close);
  p->at = close + 1;
  BatRawWord keyword;
  if (!bat_raw_word(p, depth, false, &keyword) || !bat_raw_keyword(keyword, "do")) {
    p->bad = true;
    return node;
  }
  bat_parse_branch(p, depth, &node->body, rest);
  return node;
}

std::unique_ptr<BatNode> bat_parse_nested(BatParser* p, int depth, bool* rest);

std::unique_ptr<BatNode> bat_parse_command(BatParser* p, int depth, bool* rest) {
  *rest = false;
  if (p->nesting >= kBatMaxNesting) {
    p->bad = true;
    return std::make_unique<BatNode>();
  }
  p->nesting++;
  std::unique_ptr<BatNode> node = bat_parse_nested(p, depth, rest);
  p->nesting--;
  return node;
}

std::unique_ptr<BatNode> bat_parse_nested(BatParser* p, int depth, bool* rest) {
  bat_raw_skip_blanks(p);
  while (bat_raw_is(*p, p->at, '@')) p->at++;  // "@" in front of a command inside a block
  if (bat_raw_is(*p, p->at, '(')) {
    auto node = std::make_unique<BatNode>();
    node->kind = BatKind::block;
    if (bat_parse_block(p, depth, &node->body)) {
      const size_t end = bat_raw_command_end(*p, p->at, depth);
      node->text = bat_raw_piece(*p, p->at, end);
      p->at = end;
    }
    return node;
  }
  const size_t start = p->at;
  BatRawWord first;
  if (bat_raw_word(p, depth, false, &first) && first.plain) {
    if (bat_iequal(first.text, "if")) return bat_parse_if(p, depth, start, rest);
    if (bat_iequal(first.text, "for")) return bat_parse_for(p, depth, rest);
    if (bat_iequal(first.text, "rem") || first.text.compare(0, 2, "::") == 0) {
      // A remark runs to the end of its line, operators included.
      while (p->at < p->line.text.size() && p->line.text[p->at] != '\n') p->at++;
      return std::make_unique<BatNode>();
    }
  }
  p->at = start;
  return bat_simple_node(p, depth);
}

// Commands joined by "&", "&&", "||", "|" and, inside a block, line ends;
// up to the end of the text or the ")" of the block.
void bat_parse_sequence(BatParser* p, int depth, BatSequence* out) {
  BatOp op = BatOp::first;
  const std::string& text = p->line.text;
  while (!p->bad && !p->open) {
    bat_raw_skip_blanks(p);
    if (p->at >= text.size()) {
      if (depth > 0) p->open = true;
      return;
    }
    if (depth > 0 && bat_raw_is(*p, p->at, ')')) return;
    if (bat_raw_is(*p, p->at, '\n')) {
      p->at++;
      op = BatOp::sequence;
      continue;
    }
    BatPart part;
    part.before = op;
    bool rest = false;
    part.node = bat_parse_command(p, depth, &rest);
    out->push_back(std::move(part));
    if (rest || p->bad || p->open) return;
    bat_raw_skip_blanks(p);
    if (p->at >= text.size() || (depth > 0 && bat_raw_is(*p, p->at, ')'))) continue;
    if (bat_raw_is(*p, p->at, '\n')) continue;
    if (!bat_raw_ends_command(*p, p->at, depth)) {
      p->bad = true;  // text behind a block that is not a redirection
      return;
    }
    const char c = text[p->at];
    const bool doubled = bat_raw_is(*p, p->at + 1, c);
    op = c == '&' ? (doubled ? BatOp::both : BatOp::sequence) : (doubled ? BatOp::either : BatOp::pipe);
    p->at += doubled ? 2 : 1;
  }
}

bool bat_has_pipe(const BatSequence& parts) {
  for (const BatPart& part : parts) {
    if (part.before == BatOp::pipe || bat_has_pipe(part.node->body) ||
        bat_has_pipe(part.node->otherwise)) {
      return true;
    }
  }
  return false;
}

// Reads a whole line (a block may have joined several) into `parts`.
bool bat_parse_line(const BatShell* shell, const std::string& line, BatSequence* parts, bool* open) {
  BatParser parser{shell, bat_raw_line(line)};
  bat_parse_sequence(&parser, 0, parts);
  if (open != nullptr) *open = parser.open;
  return !parser.bad && !parser.open;
}

// ---- Running the tree ----

// The values of the loops running around a command, innermost last.
struct BatLoopValue {
  char name;
  BatArg value;
};
using BatLoopValues = std::vector<BatLoopValue>;

const BatLoopValue* bat_loop_value(const BatLoopValues& values, char name) {
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (it->name == name) return &*it;
  }
  return nullptr;
}

// `in` with each "%v" of a running loop replaced by its value as given and
// each "%~v" (with name parts such as "%~nxv") by its text.
BatText bat_substitute(const BatText& in, const BatLoopValues& values) {
  if (values.empty()) return in;
  BatText out;
  const std::string& text = in.text;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '%' && i + 1 < text.size()) {
      if (const BatLoopValue* value = bat_loop_value(values, text[i + 1])) {
        bat_add_given(&out, value->value);
        i++;
        continue;
      }
      std::string parts;
      size_t name_at = 0;
      auto is_name = [&](char c) { return bat_loop_value(values, c) != nullptr; };
      if (text[i + 1] == '~' && bat_tilde_reference(text, i + 1, is_name, &parts, &name_at)) {
        bat_add(&out, bat_name_parts(bat_loop_value(values, text[name_at])->value.text, parts), true);
        i = name_at;
        continue;
      }
    }
    out.text.push_back(text[i]);
    out.literal.push_back(in.literal[i]);
  }
  return out;
}

// The items of a loop's list: blanks, commas, semicolons and "=" separate
// them (also inside a variable's value, as cmd splits it); only the line's
// own quotes group, and an item keeps them.
std::vector<BatArg> bat_loop_items(const BatText& list) {
  std::vector<BatArg> items;
  BatArg item;
  bool started = false, quoted = false;
  for (size_t i = 0; i <= list.text.size(); i++) {
    const bool end = i == list.text.size();
    const char c = end ? ' ' : list.text[i];
    if (!end && c == '"' && list.literal[i] == 0) {
      item.quotes.push_back(item.text.size());
      quoted = !quoted;
      started = true;
      continue;
    }
    if (end || (!quoted && c != '\0' && strchr(" \t,;=", c) != nullptr)) {
      if (started) {
        if (item.quotes.size() % 2 == 1) item.quotes.push_back(item.text.size());
        items.push_back(item);
      }
      item = BatArg();
      started = quoted = false;
      continue;
    }
    item.text.push_back(c);
    started = true;
  }
  return items;
}

// An item with "*" or "?" stands for the files it matches, in name order.
void bat_add_loop_values(const BatArg& item, std::vector<BatArg>* out) {
  if (!bat_has_wildcard(item.text)) {
    out->push_back(item);
    return;
  }
  std::vector<std::string> files = bat_matches(item.text);
  std::sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
  for (const std::string& file : files) out->push_back(BatArg(file));
}

bool bat_line_over(const BatShell* shell) {
  return shell->leave || (shell->frame != nullptr && shell->frame->done);
}

BatStatus bat_run_sequence(BatShell* shell, const BatSequence& parts, const BatLoopValues& values);

BatStatus bat_run_block(BatShell* shell, const BatNode& node, const BatLoopValues& values) {
  BatText text = bat_substitute(node.text, values);
  std::vector<BatRedirect> redirects;
  if (!bat_take_redirects(&text, &redirects) || !bat_words(text, 0, false).empty()) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  return bat_redirected(shell, redirects, [&]() { return bat_run_sequence(shell, node.body, values); });
}

BatStatus bat_run_loop(BatShell* shell, const BatNode& node, const BatLoopValues& values) {
  std::vector<BatArg> items;
  for (const BatArg& item : bat_loop_items(bat_substitute(node.text, values))) {
    bat_add_loop_values(item, &items);
  }
  BatStatus status = BatStatus::ok;
  for (const BatArg& item : items) {
    BatLoopValues inner = values;
    inner.push_back(BatLoopValue{node.variable, item});
    status = bat_run_sequence(shell, node.body, inner);
    if (status == BatStatus::stop || bat_line_over(shell)) return BatStatus::stop;
  }
  return status;
}

BatStatus bat_run_node(BatShell* shell, const BatNode& node, const BatLoopValues& values) {
  switch (node.kind) {
    case BatKind::simple:
      return bat_run_command(shell, bat_substitute(node.text, values));
    case BatKind::block:
      return bat_run_block(shell, node, values);
    case BatKind::condition: {
      bool condition = false;
      size_t body = 0;
      if (!bat_condition(shell, bat_substitute(node.text, values), 0, &condition, &body)) {
        bat_syntax_error(shell);
        return BatStatus::stop;
      }
      return bat_run_sequence(shell, condition ? node.body : node.otherwise, values);
    }
    case BatKind::loop:
      return bat_run_loop(shell, node, values);
    case BatKind::unsupported:
      return bat_not_supported(shell, node.what);
  }
  return BatStatus::failed;
}

BatStatus bat_run_sequence(BatShell* shell, const BatSequence& parts, const BatLoopValues& values) {
  BatStatus last = BatStatus::ok;
  for (const BatPart& part : parts) {
    if (part.before == BatOp::both && last != BatStatus::ok) continue;
    if (part.before == BatOp::either && last == BatStatus::ok) continue;
    last = bat_run_node(shell, *part.node, values);
    if (last == BatStatus::stop || bat_line_over(shell)) return BatStatus::stop;
  }
  return last;
}

// The commands of a read line for bat_read_line, depth first.
void bat_flatten(const BatSequence& parts, std::vector<BatReadCommand>* out, bool* ok) {
  for (const BatPart& part : parts) {
    const BatNode& node = *part.node;
    BatReadCommand command;
    command.op = bat_op_text(part.before);
    BatText text = node.text;
    if (node.kind == BatKind::simple || node.kind == BatKind::block) {
      std::vector<BatRedirect> redirects;
      if (!bat_take_redirects(&text, &redirects)) *ok = false;
      command.redirects = redirects.size();
    }
    if (node.kind == BatKind::condition) command.words.push_back("if");
    if (node.kind == BatKind::loop) command.words.push_back("for");
    for (const BatWord& word : bat_words(text, 0, false)) command.words.push_back(word.text);
    out->push_back(std::move(command));
    bat_flatten(node.body, out, ok);
    bat_flatten(node.otherwise, out, ok);
  }
}

}  // namespace

bool bat_read_line(const BatShell* shell, const std::string& input,
                   std::vector<BatReadCommand>* out) {
  out->clear();
  std::string line;
  bool quiet = false;
  if (!bat_line_text(input, &line, &quiet) || bat_is_rem(line)) return true;
  BatSequence parts;
  if (!bat_parse_line(shell, line, &parts, nullptr)) return false;
  bool ok = true;
  bat_flatten(parts, out, &ok);
  return ok;
}

bool bat_line_is_open(const std::string& input) {
  std::string line;
  bool quiet = false;
  if (!bat_line_text(input, &line, &quiet) || bat_is_rem(line)) return false;
  const BatShell reader;  // the structure does not depend on any value
  BatSequence parts;
  bool open = false;
  bat_parse_line(&reader, line, &parts, &open);
  return open;
}

void bat_run_line(BatShell* shell, const std::string& input) {
  std::string line;
  bool quiet = false;
  if (!bat_line_text(input, &line, &quiet)) return;
  if (shell->echo_on && shell->frame != nullptr && !quiet) bat_show_line(line);
  if (bat_is_rem(line)) return;
  // The whole line, blocks included, is replaced before its first command runs.
  BatSequence parts;
  if (!bat_parse_line(shell, line, &parts, nullptr)) {
    bat_syntax_error(shell);
    return;
  }
  if (bat_has_pipe(parts)) {
    fprintf(stderr, "Pipes between commands are not supported.\n");
    shell->errorlevel = 1;
    return;
  }
  bat_run_sequence(shell, parts, BatLoopValues());
}

int bat_run_file(BatShell* shell, const std::string& name, const std::vector<BatArg>& args) {
  FILE* file = win_fopen(name.c_str(), "rb");
  if (file == nullptr) {
    fprintf(stderr, "The system cannot find the batch file specified - %s\n", name.c_str());
    shell->errorlevel = 1;
    return shell->errorlevel;
  }
  BatFrame frame;
  frame.args.push_back(name);
  frame.args.insert(frame.args.end(), args.begin(), args.end());
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
  if (length > 0 && length < sizeof full) frame.path.assign(full, length);
  std::string line;
  int c;
  while ((c = fgetc(file)) != EOF) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      frame.lines.push_back(line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  if (!line.empty()) frame.lines.push_back(line);
  fclose(file);
  return bat_run_frame(shell, &frame);
}

int bat_run_frame(BatShell* shell, BatFrame* frame) {
  if (shell->depth >= kBatMaxDepth) {
    // A script that calls itself without end stops here, with the stack whole.
    fprintf(stderr, "Batch recursion exceeds the limit of %d levels; the script ends.\n", kBatMaxDepth);
    shell->errorlevel = 1;
    shell->leave = true;
    return shell->errorlevel;
  }
  BatFrame* caller = shell->frame;
  shell->frame = frame;
  shell->depth++;
  while (frame->next < frame->lines.size() && !frame->done && !shell->leave) {
    std::string line = frame->lines[frame->next++];
    // A block that is still open takes the lines after it.
    while (frame->next < frame->lines.size() && bat_line_is_open(line)) {
      bat_join_block_line(&line, frame->lines[frame->next++]);
    }
    bat_run_line(shell, line);
  }
  shell->depth--;
  // What "setlocal" kept and no "endlocal" put back returns at the end.
  if (!frame->saved_environments.empty()) bat_restore_environment(frame->saved_environments.front());
  shell->frame = caller;
  return shell->errorlevel;
}

void bat_run_stream(BatShell* shell, FILE* input) {
  std::string line, pending;
  int c;
  while (!shell->leave && (c = fgetc(input)) != EOF) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!pending.empty()) {
      bat_join_block_line(&pending, line);
    } else {
      pending = line;
    }
    line.clear();
    if (bat_line_is_open(pending)) continue;  // the block goes on in the next line
    bat_run_line(shell, pending);
    pending.clear();
  }
  if (!line.empty()) {
    if (!pending.empty()) {
      bat_join_block_line(&pending, line);
    } else {
      pending = line;
    }
  }
  if (!shell->leave && !pending.empty()) bat_run_line(shell, pending);
}
