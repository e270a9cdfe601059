// Tolerance compare of numeric text files: lines are cut into tokens, numbers
// compare within tolerances, and differences go to "dbgfile.dat"; in step,
// in any order, or by the fixed per-line rules of one result format.
#include "files/tolcmp.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/strutil.h"

namespace {

// ---- Tokens ----

enum TokenKind { TOKEN_INTEGER = 1, TOKEN_REAL = 2, TOKEN_WORD = 3, TOKEN_STAR = 4 };

struct Token {
  std::string text;      // with Fortran exponents rewritten
  std::string original;  // as read, for reports
  int kind;
  double value;          // integers and reals
  size_t gap;            // length of the separating text in front
  size_t start;          // position in the line
};

struct Line {
  std::string text;
  std::vector<Token> tokens;
};

struct Tolerance {
  double abs_eps;
  double rel_eps;
};

constexpr double MP_ABS_EPS = 1e-6;
constexpr double MP_REL_EPS = 1e-5;
constexpr double TINY = 1e-9;
constexpr size_t MP_REALS = 6;
constexpr double PI = 3.14159265358979323846;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_char(char c) { return is_digit(c) || c == '.'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == '(' || c == ')' || c == '\n' || c == '\r';
}

// An optional sign, then digits with at most two '.'.
bool is_mantissa(const std::string& text) {
  size_t k = (!text.empty() && is_sign(text[0])) ? 1 : 0;
  int digits = 0;
  int dots = 0;
  for (; k < text.size(); ++k) {
    if (is_digit(text[k])) ++digits;
    else if (text[k] == '.') ++dots;
    else return false;
  }
  return digits > 0 && dots <= 2;
}

// 'd', 'D', 'e' or 'E' behind a number and before a digit, or before a sign
// and a digit, becomes 'e' with an explicit sign.
std::string rewrite_exponents(const std::string& text) {
  std::string out;
  for (size_t k = 0; k < text.size(); ++k) {
    const char c = text[k];
    const bool letter = c == 'd' || c == 'D' || c == 'e' || c == 'E';
    const bool digit_next = k + 1 < text.size() && is_digit(text[k + 1]);
    const bool signed_next =
        k + 2 < text.size() && is_sign(text[k + 1]) && is_digit(text[k + 2]);
    if (letter && (digit_next || signed_next) && is_mantissa(out)) {
      out += 'e';
      if (digit_next) {
        out += '+';
      } else {
        out += text[k + 1];
        ++k;
      }
    } else {
      out += c;
    }
  }
  return out;
}

int token_kind(const std::string& text) {
  if (text == "*") return TOKEN_STAR;
  size_t k = (!text.empty() && is_sign(text[0])) ? 1 : 0;
  int digits = 0;
  int dots = 0;
  for (; k < text.size() && is_number_char(text[k]); ++k) {
    if (text[k] == '.') ++dots;
    else ++digits;
  }
  if (digits == 0 || dots > 2) return TOKEN_WORD;
  if (k == text.size()) return dots == 0 ? TOKEN_INTEGER : TOKEN_REAL;
  // An exponent: 'e', a sign and digits to the end.
  if (text[k] != 'e' || k + 1 >= text.size() || !is_sign(text[k + 1])) return TOKEN_WORD;
  k += 2;
  const size_t exponent = k;
  while (k < text.size() && is_digit(text[k])) ++k;
  return (k == text.size() && k > exponent) ? TOKEN_REAL : TOKEN_WORD;
}

// A '+' or '-' between two number characters starts a new token.
bool starts_signed_token(const std::string& line, size_t at, size_t token_start) {
  return at > token_start && is_sign(line[at]) && is_number_char(line[at - 1]) &&
         at + 1 < line.size() && is_number_char(line[at + 1]);
}

std::vector<Token> tokenize(const std::string& line, size_t from = 0) {
  std::vector<Token> tokens;
  size_t i = from;
  while (i < line.size()) {
    const size_t gap_start = i;
    while (i < line.size() && is_separator(line[i])) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && !is_separator(line[j]) && !starts_signed_token(line, j, i)) ++j;
    Token token;
    token.original = line.substr(i, j - i);
    token.text = rewrite_exponents(token.original);
    token.kind = token_kind(token.text);
    token.value = (token.kind == TOKEN_INTEGER || token.kind == TOKEN_REAL)
                      ? strtod(token.text.c_str(), nullptr)
                      : 0.0;
    token.gap = i - gap_start;
    token.start = i;
    tokens.push_back(token);
    i = j;
  }
  return tokens;
}

// ---- Lines ----

enum LineKind { LINE_SKIP, LINE_OPTION, LINE_DATA };

// At most TOL_LINE_LIMIT characters of the next line; the rest of a longer
// line is passed over. The line end is not kept.
bool read_line(FILE* file, std::string* line) {
  line->clear();
  int c = fgetc(file);
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = fgetc(file))
    if (line->size() < static_cast<size_t>(TOL_LINE_LIMIT)) *line += static_cast<char>(c);
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return true;
}

LineKind line_kind(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  const std::string rest = line.substr(i);
  if (rest.compare(0, 2, "<<") == 0) return LINE_OPTION;
  if (rest.empty() || rest[0] == '!' || rest[0] == '<') return LINE_SKIP;
  if (rest.size() > 1 && rest[1] == '<') return LINE_SKIP;
  return LINE_DATA;
}

// Only blanks, tabs, line ends and ',' around exactly one '&'.
bool is_continuation(const std::string& line) {
  int marks = 0;
  for (char c : line) {
    if (c == '&') ++marks;
    else if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != ',') return false;
  }
  return marks == 1;
}

bool is_abs_name(const std::string& word) { return word == "ABS_EPS" || word == "abs_eps"; }
bool is_rel_name(const std::string& word) {
  return word == "REL_EPS" || word == "rel_eps" || word == "mp_eps";
}

// An option line: both names and two reals set both, in the order of the
// names; one name and one real set that one; anything else changes nothing.
void apply_options(const std::string& line, Tolerance* tol) {
  const size_t marker = line.find("<<");
  std::vector<double*> names;
  std::vector<double> reals;
  for (const Token& token : tokenize(line, marker + 2)) {
    double* target = is_abs_name(token.text)   ? &tol->abs_eps
                     : is_rel_name(token.text) ? &tol->rel_eps
                                               : nullptr;
    if (target != nullptr) {
      bool seen = false;
      for (double* name : names) seen = seen || name == target;
      if (!seen) names.push_back(target);
    } else if (token.kind == TOKEN_REAL && reals.size() < 2) {
      reals.push_back(token.value);
    }
  }
  if (names.size() != reals.size()) return;
  for (size_t i = 0; i < names.size(); ++i) *names[i] = reals[i];
}

// The next data line, applying the option lines met on the way.
bool next_data_line(FILE* file, Tolerance* tol, Line* line) {
  while (read_line(file, &line->text)) {
    const LineKind kind = line_kind(line->text);
    if (kind == LINE_OPTION) {
      apply_options(line->text, tol);
    } else if (kind == LINE_DATA) {
      line->tokens = tokenize(line->text);
      return true;
    }
  }
  return false;
}

// ---- Equality ----

bool reals_equal(const Token& a, const Token& b, const Tolerance& tol) {
  if (a.text == b.text) return true;
  const double d = std::fabs(a.value - b.value);
  if (!std::isfinite(d)) return false;
  if (d == 0.0) return true;  // equal values, whatever the tolerance
  const double m = std::fmax(std::fabs(a.value), std::fabs(b.value));
  if (d >= tol.abs_eps) return false;
  return !(m > tol.abs_eps && d > tol.rel_eps * m);
}

// The digits of an integer without a '+' or leading zeros: "-007" is "-7".
std::string normal_integer(const std::string& text) {
  size_t k = 0;
  std::string sign;
  if (!text.empty() && is_sign(text[0])) {
    if (text[0] == '-') sign = "-";
    k = 1;
  }
  while (k + 1 < text.size() && text[k] == '0') ++k;
  return sign + text.substr(k);
}

bool integers_equal(const Token& a, const Token& b, bool int_tol, const Tolerance& tol) {
  if (a.value == 0.0 && b.value == 0.0) return true;
  if (int_tol && tol.abs_eps > 1.0) {
    const double d = std::fabs(a.value - b.value);
    const double m = std::fmax(std::fabs(a.value), std::fabs(b.value));
    return !(tol.abs_eps < d || d > tol.rel_eps * m);
  }
  return normal_integer(a.text) == normal_integer(b.text);
}

bool has_wildcard(const std::string& word) {
  return word.find_first_of("*?") != std::string::npos;
}

bool words_equal(const std::string& a, const std::string& b) {
  const bool a_pattern = has_wildcard(a);
  const bool b_pattern = has_wildcard(b);
  if (a_pattern != b_pattern) {
    return a_pattern ? zel_wildcard_match(b.c_str(), a.c_str()) != 0
                     : zel_wildcard_match(a.c_str(), b.c_str()) != 0;
  }
  return a == b;
}

bool tokens_equal(const Token& a, const Token& b, bool int_tol, const Tolerance& tol) {
  if (a.kind == TOKEN_STAR || b.kind == TOKEN_STAR) return true;
  const bool mixed = int_tol && ((a.kind == TOKEN_INTEGER && b.kind == TOKEN_REAL) ||
                                 (a.kind == TOKEN_REAL && b.kind == TOKEN_INTEGER));
  if (a.kind != b.kind && !mixed) return false;
  if (mixed || a.kind == TOKEN_REAL) return reals_equal(a, b, tol);
  if (a.kind == TOKEN_INTEGER) return integers_equal(a, b, int_tol, tol);
  return words_equal(a.text, b.text);
}

std::string blanks_text(size_t gap) {
  char text[48];
  snprintf(text, sizeof text, " %zu blanks ", gap);
  return text;
}

// Token by token; on a difference `left` and `right` get what to report.
bool lines_equal(const Line& a, const Line& b, bool blank_flag, bool int_tol,
                 const Tolerance& tol, std::string* left, std::string* right) {
  if (is_continuation(a.text) || is_continuation(b.text)) return true;
  const size_t longest = std::max(a.tokens.size(), b.tokens.size());
  for (size_t k = 0; k < longest; ++k) {
    if (k >= a.tokens.size() || k >= b.tokens.size()) {
      // The rest of the longer line against nothing.
      *left = k < a.tokens.size() ? a.text.substr(a.tokens[k].start) : " ";
      *right = k < b.tokens.size() ? b.text.substr(b.tokens[k].start) : " ";
      return false;
    }
    const Token& x = a.tokens[k];
    const Token& y = b.tokens[k];
    if (blank_flag && x.gap != y.gap) {
      *left = blanks_text(x.gap);
      *right = blanks_text(y.gap);
      return false;
    }
    if (!tokens_equal(x, y, int_tol, tol)) {
      *left = x.original;
      *right = y.original;
      return false;
    }
  }
  return true;
}

// ---- Report file ----

struct Report {
  FILE* file;
  const char* name1;
  const char* name2;
};

// Opens the report at the first difference, with its header.
FILE* report_file(Report* report) {
  if (report->file == nullptr) {
    report->file = fopen(TOL_REPORT_FILE, "a");
    if (report->file != nullptr) {
      fprintf(report->file, "\n\n\n      ***** Tolerance Compare File *****\n");
      fprintf(report->file, "\n  File_1: %s     File_2: %s\n", report->name1, report->name2);
    }
  }
  return report->file;
}

void report_pair(Report* report, int line, const std::string& left, const std::string& right) {
  FILE* file = report_file(report);
  if (file != nullptr)
    fprintf(file, "\nLine: %d    Differ: %s   %s", line, left.c_str(), right.c_str());
}

void close_report(Report* report) {
  if (report->file != nullptr) fclose(report->file);
  report->file = nullptr;
}

// The summary, when the counts differ or a line differed; the result.
int finish(Report* report, int count1, int count2, bool lines_differ, int total) {
  const bool counts_differ = count1 != count2;
  if (counts_differ || lines_differ) {
    FILE* file = report_file(report);
    if (file != nullptr) fprintf(file, "\n\n\n      **********************************\n");
    if (counts_differ) {
      for (FILE* out : {file, stdout}) {
        if (out == nullptr) continue;
        fprintf(out, "     !!! Line Counts Are Different !!!\n");
        fprintf(out, "     File_1 : %d    File_2 = %d\n", count1, count2);
      }
    }
    if (lines_differ) {
      for (FILE* out : {file, stdout})
        if (out != nullptr) fprintf(out, "     Total num of diff lines: %d\n", total);
    }
  }
  close_report(report);
  return counts_differ || lines_differ ? TOL_DIFFERENT : TOL_EQUAL;
}

// Both files open for reading, or neither.
bool open_pair(const char* name1, const char* name2, FILE** file1, FILE** file2) {
  *file1 = fopen(name1, "r");
  *file2 = fopen(name2, "r");
  if (*file1 != nullptr && *file2 != nullptr) return true;
  if (*file1 != nullptr) fclose(*file1);
  if (*file2 != nullptr) fclose(*file2);
  return false;
}

void print_names(const char* name1, const char* name2) {
  printf("   File_1 is: %s\n", name1);
  printf("   File_2 is: %s\n", name2);
}

// Counts the data lines left in a file.
int count_rest(FILE* file, Tolerance* tol) {
  int count = 0;
  Line line;
  while (next_data_line(file, tol, &line)) ++count;
  return count;
}

// ---- Any order ----

struct Entry {
  bool option;
  Line line;
};

std::vector<Entry> read_entries(FILE* file) {
  std::vector<Entry> entries;
  Entry entry;
  while (read_line(file, &entry.line.text)) {
    const LineKind kind = line_kind(entry.line.text);
    if (kind == LINE_SKIP) continue;
    entry.option = kind == LINE_OPTION;
    entry.line.tokens = entry.option ? std::vector<Token>{} : tokenize(entry.line.text);
    entries.push_back(entry);
  }
  return entries;
}

// Whether some data line of `searched` matches; its option lines apply as
// the search passes them.
bool has_match(const Line& line, const std::vector<Entry>& searched, bool int_tol,
               Tolerance tol) {
  std::string left;
  std::string right;
  for (const Entry& entry : searched) {
    if (entry.option) apply_options(entry.line.text, &tol);
    else if (lines_equal(line, entry.line, false, int_tol, tol, &left, &right)) return true;
  }
  return false;
}

// Reports the data lines of `lines` that match nothing in `searched`.
int report_missing(Report* report, const std::vector<Entry>& lines,
                   const std::vector<Entry>& searched, const char* side, bool int_tol,
                   const Tolerance& tol, int* data_lines) {
  int missing = 0;
  int number = 0;
  for (const Entry& entry : lines) {
    if (entry.option) continue;
    ++number;
    if (!has_match(entry.line, searched, int_tol, tol)) {
      report_pair(report, number, side, entry.line.text);
      ++missing;
    }
  }
  *data_lines = number;
  return missing;
}

// ---- The per-line rules of the result format ----

struct Reals {
  size_t count;            // every real of the line
  double value[MP_REALS];  // the first of them
};

Reals reals_of(const Line& line) {
  Reals reals = {0, {0, 0, 0, 0, 0, 0}};
  for (const Token& token : line.tokens) {
    if (token.kind != TOKEN_REAL) continue;
    if (reals.count < MP_REALS) reals.value[reals.count] = token.value;
    ++reals.count;
  }
  return reals;
}

bool values_differ(double a, double b, double tolerance) {
  const double d = std::fabs(a - b);
  const double m = std::fmax(std::fabs(a), std::fabs(b));
  return m > TINY ? d > tolerance * m : d > tolerance;
}

// The tolerance of a plain line of the format.
double line_tolerance(int number, double t, double length_scale) {
  if (number == 7) return t * length_scale;
  if (number >= 22 && number <= 24) return std::fmax(t, 2e-5);
  if (number == 26) return std::fmax(t * 180.0 / PI, 0.002);
  return t;
}

struct Matrix {
  double row[3][3];
};

// The first line of the 3 by 3 matrix a line belongs to, or 0.
int matrix_base(int number) {
  if (number >= 10 && number <= 12) return 10;
  if (number >= 16 && number <= 18) return 16;
  return 0;
}

void print_row(FILE* file, const double* row) {
  fprintf(file, "\t\t  %e  %e  %e\n", row[0], row[1], row[2]);
}

// Elements compare on the scale of their diagonal elements; returns the
// number of rows that differ.
int compare_matrices(Report* report, int base, const Matrix& a, const Matrix& b, double t) {
  int differing = 0;
  for (int i = 0; i < 3; ++i) {
    bool row_differs = false;
    for (int j = 0; j < 3; ++j) {
      const double s = std::fmax(std::sqrt(std::fabs(a.row[i][i] * a.row[j][j])),
                                 std::sqrt(std::fabs(b.row[i][i] * b.row[j][j])));
      const double d = std::fabs(a.row[i][j] - b.row[i][j]);
      if (s > TINY ? d > t * s : d > t) row_differs = true;
    }
    if (!row_differs) continue;
    ++differing;
    FILE* file = report_file(report);
    if (file == nullptr) continue;
    fprintf(file, "\nLine: %d Differ: \n", base + i);
    print_row(file, a.row[i]);
    print_row(file, b.row[i]);
  }
  return differing;
}

bool plain_lines_differ(int number, const Line& a, const Line& b, double t,
                        double length_scale) {
  const Reals x = reals_of(a);
  const Reals y = reals_of(b);
  if (x.count != y.count) return true;
  if (x.count == 0) return a.text != b.text;
  const double tolerance = line_tolerance(number, t, length_scale);
  const size_t kept = x.count < MP_REALS ? x.count : MP_REALS;
  for (size_t i = 0; i < kept; ++i)
    if (values_differ(x.value[i], y.value[i], tolerance)) return true;
  return false;
}

void report_lines(Report* report, int number, const Line& a, const Line& b) {
  FILE* file = report_file(report);
  if (file == nullptr) return;
  fprintf(file, "\nLine: %d Differ: \n", number);
  fprintf(file, "  %s", (a.text + "\n").c_str());
  fprintf(file, "             VS \n");
  fprintf(file, "  %s\n", b.text.c_str());
}

// Reads the next data line of each file, counting them. False when either
// file has ended; the other's remaining lines are then counted too.
bool next_line_pair(FILE* in1, FILE* in2, Tolerance* tol, Line* a, Line* b, int* count1,
                    int* count2) {
  const bool got1 = next_data_line(in1, tol, a);
  const bool got2 = next_data_line(in2, tol, b);
  *count1 += got1 ? 1 : 0;
  *count2 += got2 ? 1 : 0;
  if (got1 && got2) return true;
  if (got1) *count1 += count_rest(in1, tol);
  if (got2) *count2 += count_rest(in2, tol);
  return false;
}

}  // namespace

int tol_compare_files(const char* file1, const char* file2, int blank_flag, int int_tol_flag,
                      double abs_eps, double rel_eps) {
  printf("\n");
  print_names(file1, file2);
  FILE* in1 = nullptr;
  FILE* in2 = nullptr;
  if (!open_pair(file1, file2, &in1, &in2)) return TOL_NO_FILE;
  Report report = {nullptr, file1, file2};
  Tolerance tol = {abs_eps, rel_eps};
  int count1 = 0;
  int count2 = 0;
  int differing = 0;
  Line a;
  Line b;
  while (next_line_pair(in1, in2, &tol, &a, &b, &count1, &count2)) {
    std::string left;
    std::string right;
    if (!lines_equal(a, b, blank_flag != 0, int_tol_flag != 0, tol, &left, &right)) {
      ++differing;
      report_pair(&report, count1, left, right);
    }
  }
  fclose(in1);
  fclose(in2);
  return finish(&report, count1, count2, differing > 0, differing);
}

int tol_compare_files_any_order(const char* file1, const char* file2, int /*blank_flag*/,
                                int int_tol_flag, double abs_eps, double rel_eps) {
  printf("\n   File_1 is: %s\n", file1);
  printf("   File_2 is: %s\n", file2);
  FILE* in1 = nullptr;
  FILE* in2 = nullptr;
  if (!open_pair(file1, file2, &in1, &in2)) return TOL_NO_FILE;
  const std::vector<Entry> entries1 = read_entries(in1);
  const std::vector<Entry> entries2 = read_entries(in2);
  fclose(in1);
  fclose(in2);
  Report report = {nullptr, file1, file2};
  const Tolerance tol = {abs_eps, rel_eps};
  const bool int_tol = int_tol_flag != 0;
  int count1 = 0;
  int count2 = 0;
  const int missing = report_missing(&report, entries1, entries2, "<", int_tol, tol, &count1) +
                      report_missing(&report, entries2, entries1, ">", int_tol, tol, &count2);
  return finish(&report, count1, count2, missing > 0, missing / 2);
}

int tol_compare_mp_files(const char* file1, const char* file2) {
  print_names(file1, file2);
  FILE* in1 = nullptr;
  FILE* in2 = nullptr;
  if (!open_pair(file1, file2, &in1, &in2)) return TOL_NO_FILE;
  Report report = {nullptr, file1, file2};
  Tolerance tol = {MP_ABS_EPS, MP_REL_EPS};
  double length_scale = 1.0;
  Matrix m1 = {};
  Matrix m2 = {};
  int count1 = 0;
  int count2 = 0;
  int differing = 0;
  Line a;
  Line b;
  while (next_line_pair(in1, in2, &tol, &a, &b, &count1, &count2)) {
    const int number = count1;
    const int base = matrix_base(number);
    if (base > 0) {
      const Reals x = reals_of(a);
      const Reals y = reals_of(b);
      for (int j = 0; j < 3; ++j) {
        m1.row[number - base][j] = x.value[j];
        m2.row[number - base][j] = y.value[j];
      }
      if (number == base + 2) differing += compare_matrices(&report, base, m1, m2, tol.rel_eps);
      continue;
    }
    if (number == 2) {
      const Reals x = reals_of(a);
      if (x.count > 0) length_scale = std::cbrt(x.value[0]);
    }
    if (plain_lines_differ(number, a, b, tol.rel_eps, length_scale)) {
      ++differing;
      report_lines(&report, number, a, b);
    }
  }
  fclose(in1);
  fclose(in2);
  return finish(&report, count1, count2, differing > 0, differing);
}
