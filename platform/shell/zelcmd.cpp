// zelcmd, the command interpreter that COMSPEC names: runs a "/c" command
// line, or the lines of its standard input, through the batch interpreter.
//
// The words after "/c" make the command text. A single word is the text
// itself, with its own quoting intact (so a caller can hand over a whole
// command line as one argument), unless it names an existing file, which
// then runs as one word. Several words are joined back into a line in
// which each stays one literal word, nothing in it replaced. When the first
// word names an existing batch file (as a batch file started as a program
// gets them: its name, then its arguments) every word is only text, an
// operator token included; otherwise bare operator tokens ("&", "&&",
// ">" ...) keep their meaning.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/paths.h"
#include "platform/shell/batch.h"

namespace {

// Options before "/c" that are accepted and change nothing here, such as
// the environment size "/e:N".
bool zelcmd_ignored_option(const char* option) {
  if (strncasecmp(option, "/e:", 3) == 0) return true;
  static const char* const ignored[] = {"/d", "/s", "/a", "/u"};
  for (const char* name : ignored) {
    if (strcasecmp(option, name) == 0) return true;
  }
  return false;
}

bool zelcmd_names_file(const char* word) {
  DWORD attributes = GetFileAttributesA(word);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool zelcmd_names_batch_file(const char* word) {
  size_t length = strlen(word);
  if (length < 4) return false;
  const char* tail = word + length - 4;
  return (strcasecmp(tail, ".bat") == 0 || strcasecmp(tail, ".cmd") == 0) &&
         zelcmd_names_file(word);
}

std::string zelcmd_command_text(int count, char** words) {
  std::string line;
  if (count == 1 && !zelcmd_names_file(words[0])) return words[0];
  // A batch file's arguments arrive already split: none of them may become
  // an operator or a redirection of this line.
  bool keep_operators = !zelcmd_names_batch_file(words[0]);
  for (int i = 0; i < count; i++) bat_append_word(&line, words[i], keep_operators);
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  BatShell shell;
  int at = 1;
  bool command = false;
  for (; at < argc; at++) {
    const char* option = argv[at];
    if (strcasecmp(option, "/c") == 0 || strcasecmp(option, "/k") == 0) {
      command = true;
      at++;
      break;
    }
    if (strcasecmp(option, "/q") == 0) {
      shell.echo_on = false;
    } else if (!zelcmd_ignored_option(option)) {
      command = true;  // the command starts without "/c"
      break;
    }
  }
  if (command) {
    if (at < argc) bat_run_line(&shell, zelcmd_command_text(argc - at, argv + at));
  } else {
    bat_run_stream(&shell, stdin);
  }
  fflush(stdout);
  fflush(stderr);
  return shell.errorlevel;
}
