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
std::vector<char> bat_quote_states(const std::string& text, const std::vector<char>* literal) {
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
  return state;
}

// Splits a line at the operators outside quotes ("&" right after ">" belongs
// to a redirection such as "2>&1").
// A '^' outside quotes in the line's own text makes the next character
// plain text (and goes); one at the very end goes alone.
std::vector<BatSegment> bat_split_line(const std::string& raw) {
  std::string line;
  std::vector<char> escaped;
  const std::vector<char> raw_quoted = bat_quote_states(raw, nullptr);
  for (size_t i = 0; i < raw.size(); i++) {
    const bool caret = raw[i] == '^' && !raw_quoted[i];
    if (caret) i++;
    if (i >= raw.size()) break;
    line.push_back(raw[i]);
    escaped.push_back(caret ? 1 : 0);
  }
  std::vector<BatSegment> segments(1);
  std::vector<char> quoted = bat_quote_states(line, &escaped);
  for (size_t i = 0; i < line.size(); i++) {
    char c = line[i];
    bool op = !quoted[i] && escaped[i] == 0 &&
              (c == '|' || (c == '&' && (i == 0 || line[i - 1] != '>' || escaped[i - 1] != 0)));
    if (!op) {
      segments.back().text.push_back(c);
      segments.back().escaped.push_back(escaped[i]);
      continue;
    }
    bool doubled = i + 1 < line.size() && line[i + 1] == c;
    BatSegment next;
    next.before = c == '&' ? (doubled ? BatOp::both : BatOp::sequence)
                           : (doubled ? BatOp::either : BatOp::pipe);
    if (doubled) i++;
    segments.push_back(next);
  }
  return segments;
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

// The arguments of a batch file for "%*": each one literal, plain blanks
// between them, so that each stays one word; outside quotes an empty one is
// written as "" so that it stays a word too.
void bat_add_arguments(BatText* out, const BatFrame* frame, bool quoted) {
  for (size_t i = 1; i < frame->args.size(); i++) {
    if (i > 1) bat_add(out, " ", false);
    if (frame->args[i].empty() && !quoted) {
      bat_add(out, "\"\"", false);
    } else {
      bat_add(out, frame->args[i], true);
    }
  }
}

// Replaces %NAME%, %0-%9, %~0-%~9 (the same texts: arguments are held
// without their quotes), %* and %% everywhere, inside double quotes too. A
// name that is not set is removed in a batch file and kept as written on a
// command line.
BatText bat_expand(const BatShell* shell, const BatSegment& segment) {
  BatText out;
  const std::string& text = segment.text;
  const BatFrame* frame = shell->frame;
  std::vector<char> quoted = bat_quote_states(text, &segment.escaped);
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
      size_t digit_at = next == '~' ? i + 2 : i + 1;
      char digit = digit_at < text.size() ? text[digit_at] : '\0';
      if (digit >= '0' && digit <= '9') {
        size_t index = static_cast<size_t>(digit - '0');
        bat_add(&out, index < frame->args.size() ? frame->args[index] : std::string(), true);
        i = digit_at;
        continue;
      }
      if (next == '*') {
        bat_add_arguments(&out, frame, quoted[i] != 0);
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

BatStatus bat_set(BatShell* shell, BatCommand* command) {
  size_t from = command->words[0].end;
  std::string rest = from < command->text.text.size() ? command->text.text.substr(from) : "";
  while (!rest.empty() && bat_is_blank(rest.front())) rest.erase(0, 1);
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
  if (rest.size() >= 2 && rest[0] == '/' && strchr("aApP", rest[1]) != nullptr) {
    return bat_not_supported(shell, std::string("set /") + static_cast<char>(tolower(rest[1])));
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

BatStatus bat_if(BatShell* shell, BatCommand* command) {
  std::vector<BatWord> words = bat_words(command->text, command->words[0].end, true);
  size_t at = 0;
  bool ignore_case = false, negate = false;
  if (bat_if_keyword(words, at, "/i")) ignore_case = true, at++;
  if (bat_if_keyword(words, at, "not")) negate = true, at++;
  bool condition = false;
  size_t body = 0;
  if (at + 1 < words.size() && bat_if_keyword(words, at, "defined")) {
    bool found = false;
    bat_variable(shell, words[at + 1].text, &found);
    condition = found;
    body = words[at + 1].end;
  } else if (at + 1 < words.size() && bat_if_keyword(words, at, "exist")) {
    condition = bat_exists(words[at + 1].text);
    body = words[at + 1].end;
  } else if (at + 1 < words.size() && bat_if_keyword(words, at, "errorlevel")) {
    condition = shell->errorlevel >= atoi(words[at + 1].text.c_str());
    body = words[at + 1].end;
  } else if (at + 2 < words.size() && bat_if_keyword(words, at + 1, "==") &&
             !bat_if_keyword(words, at, "==")) {
    // The texts as written, quotes included: "a"==a is false, as in cmd.
    const std::string& text = command->text.text;
    const std::string left = text.substr(words[at].begin, words[at].end - words[at].begin);
    const std::string right = text.substr(words[at + 2].begin, words[at + 2].end - words[at + 2].begin);
    condition = ignore_case ? bat_iequal(left, right.c_str()) : left == right;
    body = words[at + 2].end;
  } else {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  BatText rest = bat_tail(command->text, body);
  if (bat_words(rest, 0, false).empty()) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  if (condition == negate) return BatStatus::stop;  // the rest of the line is the body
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
    const std::vector<std::string> args = bat_texts(command->words, 2);
    frame.args.insert(frame.args.end(), args.begin(), args.end());
    bat_run_frame(shell, &frame);
    return shell->errorlevel == 0 ? BatStatus::ok : BatStatus::failed;
  }
  std::string batch;
  if (bat_find_batch(command->words[1].text, &batch)) {
    bat_run_file(shell, batch, bat_texts(command->words, 2));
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
    bat_run_file(shell, batch, bat_texts(command.words, 1));
    if (caller != nullptr) caller->done = true;
    return shell->errorlevel == 0 ? BatStatus::ok : BatStatus::failed;
  }
  return bat_start_program(shell, bat_texts(command.words, 0), 0, true, nullptr);
}

// One command, already replaced: its redirections, then the command.
BatStatus bat_run_command(BatShell* shell, const BatText& command) {
  BatText text = command;
  std::vector<BatRedirect> redirects;
  if (!bat_take_redirects(&text, &redirects)) {
    bat_syntax_error(shell);
    return BatStatus::stop;
  }
  std::vector<BatSaved> saved;
  BatStatus status = BatStatus::failed;
  if (bat_apply_redirects(redirects, &saved)) {
    status = bat_run_simple(shell, text);
  } else {
    shell->errorlevel = 1;
  }
  bat_restore(&saved);
  return status;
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

void bat_show_line(const std::string& line) {
  char current[MAX_PATH];
  if (GetCurrentDirectoryA(sizeof current, current) == 0) current[0] = '\0';
  printf("\n%s>%s\n", current, line.c_str());
}

}  // namespace

bool bat_read_line(const BatShell* shell, const std::string& input,
                   std::vector<BatReadCommand>* out) {
  out->clear();
  std::string line;
  bool quiet = false;
  if (!bat_line_text(input, &line, &quiet) || bat_is_rem(line)) return true;
  for (const BatSegment& segment : bat_split_line(line)) {
    BatText text = bat_expand(shell, segment);
    BatReadCommand command;
    command.op = bat_op_text(segment.before);
    std::vector<BatRedirect> redirects;
    if (!bat_take_redirects(&text, &redirects)) return false;
    command.redirects = redirects.size();
    for (const BatWord& word : bat_words(text, 0, false)) command.words.push_back(word.text);
    out->push_back(std::move(command));
  }
  return true;
}

void bat_run_line(BatShell* shell, const std::string& input) {
  std::string line;
  bool quiet = false;
  if (!bat_line_text(input, &line, &quiet)) return;
  if (shell->echo_on && shell->frame != nullptr && !quiet) bat_show_line(line);
  if (bat_is_rem(line)) return;
  // The whole line is replaced before its first command runs.
  std::vector<BatSegment> segments = bat_split_line(line);
  std::vector<BatText> texts;
  for (const BatSegment& segment : segments) texts.push_back(bat_expand(shell, segment));
  for (const BatSegment& segment : segments) {
    if (segment.before == BatOp::pipe) {
      fprintf(stderr, "Pipes between commands are not supported.\n");
      shell->errorlevel = 1;
      return;
    }
  }
  BatStatus last = BatStatus::ok;
  for (size_t i = 0; i < segments.size(); i++) {
    BatOp op = segments[i].before;
    if (op == BatOp::both && last != BatStatus::ok) continue;
    if (op == BatOp::either && last == BatStatus::ok) continue;
    last = bat_run_command(shell, texts[i]);
    if (last == BatStatus::stop || shell->leave) return;
    if (shell->frame != nullptr && shell->frame->done) return;
  }
}

int bat_run_file(BatShell* shell, const std::string& name, const std::vector<std::string>& args) {
  FILE* file = win_fopen(name.c_str(), "rb");
  if (file == nullptr) {
    fprintf(stderr, "The system cannot find the batch file specified - %s\n", name.c_str());
    shell->errorlevel = 1;
    return shell->errorlevel;
  }
  BatFrame frame;
  frame.args.push_back(name);
  frame.args.insert(frame.args.end(), args.begin(), args.end());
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
    bat_run_line(shell, frame->lines[frame->next++]);
  }
  shell->depth--;
  // What "setlocal" kept and no "endlocal" put back returns at the end.
  if (!frame->saved_environments.empty()) bat_restore_environment(frame->saved_environments.front());
  shell->frame = caller;
  return shell->errorlevel;
}

void bat_run_stream(BatShell* shell, FILE* input) {
  std::string line;
  int c;
  while (!shell->leave && (c = fgetc(input)) != EOF) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    bat_run_line(shell, line);
    line.clear();
  }
  if (!shell->leave && !line.empty()) bat_run_line(shell, line);
}
