// The trail's input: lines of any length read whole, with push-back, and
// the tokenizer of value lines.
#include "uif/uifsrc/uiftrailin.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/wtext.h"

namespace {

// Reads a trail stream one whole line at a time and splits value lines into tokens that can be
// turned into numbers. One shared Input record holds the stream, the line counter and a
// pushed-back line, so attaching, reading and closing act on the same state. A stream has to be
// attached before reading; without one a read answers as at the end, unless a line was pushed
// back.
struct Input {
  FILE* stream = nullptr;
  int32_t line = -1;
  bool pushed = false;
  std::string back;
};

Input& in() {
  static Input* i = new Input();
  return *i;
}

}  // namespace

void _uif_trail_in_attach(FILE* stream, int32_t next_line) {
  Input& i = in();
  if (i.stream != nullptr && i.stream != stream) std::fclose(i.stream);
  i.stream = stream;
  // The counter names the last line read: with next_line 1 it starts at 0 and the first read makes
  // it 1.
  i.line = stream != nullptr ? next_line - 1 : -1;
  i.pushed = false;
  i.back.clear();
}

FILE* _uif_trail_in_stream() { return in().stream; }

void _uif_trail_in_close() {
  Input& i = in();
  if (i.stream != nullptr) std::fclose(i.stream);
  i.stream = nullptr;
  i.line = -1;
  i.pushed = false;
  i.back.clear();
}

int32_t _uif_trail_in_line() { return in().line; }

int _uif_trail_in_read(std::string* line) {
  Input& i = in();
  // The counter stays put here, because the pushed-back line was counted when it was first read.
  // There is one slot, so a second push replaces the first.
  if (i.pushed) {
    i.pushed = false;
    *line = i.back;
    return 1;
  }
  if (i.stream == nullptr) return 0;
  line->clear();
  int c = 0;
  // Tells an empty line from the end: a lone newline gives 1 with empty text, and a last line
  // without a newline still counts.
  bool any = false;
  while ((c = std::fgetc(i.stream)) != EOF) {
    any = true;
    if (c == '\n') break;
    line->push_back(static_cast<char>(c));
  }
  if (c == EOF && std::ferror(i.stream)) return -1;
  if (!any) return 0;
  if (!line->empty() && line->back() == '\r') line->pop_back();
  i.line++;
  return 1;
}

void _uif_trail_in_push(const std::string& line) {
  Input& i = in();
  i.back = line;
  i.pushed = true;
}

std::u16string _uif_trail_wide(const std::string& text) {
  std::u16string out(text.size() + 1, u'\0');
  strtows(out.data(), text.c_str());
  size_t n = 0;
  while (n < out.size() && out[n] != 0) n++;
  out.resize(n);
  return out;
}

std::string _uif_trail_narrow(const std::u16string& text) {
  std::string out(text.size() * 4 + 1, '\0');
  wstostr(out.data(), text.c_str());
  out.resize(std::strlen(out.c_str()));
  return out;
}

int _uif_trail_tokens(const ZelWchar* line, std::vector<uifTrailToken>* tokens) {
  tokens->clear();
  const ZelWchar* p = line;
  auto space = [](ZelWchar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
  while (p != nullptr && *p != 0) {
    while (*p != 0 && space(*p)) p++;
    if (*p == 0) break;
    uifTrailToken token;
    if (*p == u'"') {
      token.string = true;
      p++;
      while (*p != 0 && *p != u'"') {
        // A backslash takes the next character as it is, so "a\"b" yields a"b instead of ending at
        // the inner quote.
        if (*p == u'\\' && p[1] != 0) p++;
        token.text += *p++;
      }
      if (*p != u'"') return 0;
      p++;
    } else {
      token.string = false;
      while (*p != 0 && !space(*p)) token.text += *p++;
      if (token.text.size() > 39) return 0;
    }
    tokens->push_back(token);
  }
  return 1;
}

int _uif_trail_token_int(const uifTrailToken& token, int32_t* value) {
  if (token.string || token.text.empty()) return 0;
  std::string n = _uif_trail_narrow(token.text);
  char* end = nullptr;
  // strtol reports overflow through errno but does not clear it on success, so an old error would
  // refuse a good number.
  errno = 0;
  long v = std::strtol(n.c_str(), &end, 10);
  if (end == n.c_str() || *end != 0 || errno != 0 || v < INT32_MIN || v > INT32_MAX) return 0;
  *value = static_cast<int32_t>(v);
  return 1;
}

int _uif_trail_token_float(const uifTrailToken& token, double* value) {
  if (token.string || token.text.empty()) return 0;
  std::string n = _uif_trail_narrow(token.text);
  char* end = nullptr;
  double v = std::strtod(n.c_str(), &end);
  if (end == n.c_str() || *end != 0) return 0;
  *value = v;
  return 1;
}
