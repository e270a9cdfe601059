// The batch interpreter of zelcmd: command lines and .bat files in the
// subset of batch the system writes and runs.
//
// Reading a line: "&", "&&", "||" (and "|", refused) outside double quotes
// separate commands; "@" in front keeps a line from being echoed; ":label"
// lines are labels. %NAME% (names match regardless of case; ERRORLEVEL is
// the current exit level unless set), %0 to %9 (the batch file and its
// arguments with the quotes they were given), %~0 to %~9 (without them),
// %~f1 %~d1 %~p1 %~n1 %~x1 and their combinations such as %~dp0 (parts of
// the full name), %* (all arguments as given) and %% are replaced
// everywhere in a line, inside double quotes too. "%%" stands for one literal '%' both in batch files and on
// command lines, so that a literal percent can always be written (and a
// caller can keep any text from being replaced by doubling its '%'s). The
// text they give is literal: it never splits a word, never quotes and never
// makes an operator. A double-quoted part is one part of a word in which no
// operator or redirection is read. Words follow the Windows command-line
// rules (blanks separate, quotes group, backslashes before a quote escape
// it). ">", ">>", "<", "2>" and "2>&1" redirect a command's standard
// handles ("nul" discards).
//
// A '^' outside quotes in the line's own text makes the next character plain.
// "(" at the start of a command, after an if's condition, after "do" or
// after "else" opens a block that ")" closes; a block may span lines (the
// whole of it is replaced at once, as cmd does), and its lines are commands
// one after the other. Only the line's own text makes blocks.
//
// Built in: rem, echo (on, off, "echo." and "echo(" for an empty line), set,
// set /a (integer arithmetic), if ([/i] [not] exist NAME | defined NAME |
// S1==S2, compared as written with their quotes | errorlevel N) with a
// block and "else", for %%v in (words and file patterns) do, goto (":eof"
// ends the file), call (a file or ":label" with arguments), shift,
// setlocal/endlocal, type, start, cd/chdir, a drive "X:", mkdir/md, copy,
// del/erase, exit ([/b] [N]). Other commands of cmd (pushd, for /f, set /p
// ...) end the script with error level 9009, named; they are never looked
// for as programs. A .bat or .cmd file runs inside this interpreter; any
// other command starts as a program through CreateProcessA and its exit
// code becomes the exit level.
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/cmdquote.h"

// An argument of a batch file: its text without the double quotes that
// grouped it, and where those quotes stood ("%1" gives them back, "%~1"
// leaves them out). The quotes always pair up.
struct BatArg {
  std::string text;
  std::vector<size_t> quotes;  // offsets in `text`, in order; one may repeat
  BatArg() = default;
  BatArg(std::string plain) : text(std::move(plain)) {}  // NOLINT: an unquoted argument
  BatArg(const char* plain) : text(plain) {}             // NOLINT
};

// One batch file being run.
struct BatFrame {
  std::vector<std::string> lines;
  size_t next = 0;           // the line run next
  std::vector<BatArg> args;  // %0 (the file as named) to the last argument
  std::string path;          // the batch file's full name, for "%~dp0"
  bool done = false;              // goto :eof, exit /b or the end of the file
  // The environments that "setlocal" kept ("NAME=value" entries), put back
  // by "endlocal" and, for those still kept, at the end of the frame.
  std::vector<std::vector<std::string>> saved_environments;
};

struct BatShell {
  int errorlevel = 0;
  bool echo_on = true;        // batch lines are shown before they run
  bool leave = false;         // "exit": the interpreter ends
  BatFrame* frame = nullptr;  // the batch file being run; NULL for a command line
  int depth = 0;              // batch files and called labels running one inside another
};

// Batch files (and called labels) nest at most this deep; a deeper one ends
// the script with an error rather than the interpreter's stack.
constexpr int kBatMaxDepth = 200;
// The error level of a command or construct this interpreter does not have.
constexpr int kBatNotSupported = 9009;

// Runs one line (several commands joined by operators).
void bat_run_line(BatShell* shell, const std::string& line);

// One command of a line as the interpreter reads it.
struct BatReadCommand {
  std::string op;                  // "" first, "&", "&&", "||" or "|" before it
  std::vector<std::string> words;  // the command's words after its redirections
  size_t redirects = 0;
};
// Reads `line` as bat_run_line does (labels, "@", rem, the replacements with
// the shell's variables and batch arguments, operators, redirections and
// words) and runs nothing: false for a line that bat_run_line refuses as a
// syntax error; a label, rem or empty line gives no command.
bool bat_read_line(const BatShell* shell, const std::string& line,
                   std::vector<BatReadCommand>* out);
// Parts of the full name of `value` as "%~dp1" gives them: `parts` holds
// any of the letters f, d, p, n, x; "" gives `value` itself.
std::string bat_name_parts(const std::string& value, const std::string& parts);
// True when `line` opens a block that it does not close: the lines after it
// belong to the same command until one closes it.
bool bat_line_is_open(const std::string& line);
// Runs the batch file `name` (Windows form) with `args`; the exit level.
int bat_run_file(BatShell* shell, const std::string& name, const std::vector<BatArg>& args);
// Runs `frame` (a file's lines, or a called label's) to its end.
int bat_run_frame(BatShell* shell, BatFrame* frame);
// Runs every line of `input` (standard input when no command is given).
void bat_run_stream(BatShell* shell, FILE* input);

// bat_append_word and bat_is_operator_token: platform/cmdquote.h.
