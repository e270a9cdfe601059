// zelmsgc: compiles the installation's text message files and writes the
// index that names them; a run that fails leaves nothing of its own behind.
//
//   zelmsgc --index <file> --messages <dir> <source>...
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/wtext.h"
#include "messages/msgcat.h"
#include "messages/msgcompile.h"
#include "platform/base.h"
#include "platform/files.h"

namespace fs = std::filesystem;

namespace {

constexpr int STAGE_NAME_TRIES = 100;

struct Options {
  std::string index;
  std::string messages;
  std::vector<std::string> sources;
};

// What this run made, so that a failure can take it back.
struct Run {
  std::vector<fs::path> made_dirs;  // in the order they were made
  fs::path stage;                   // private directory of the compiled files
  fs::path staged_index;
};

int fail(const std::string& file, const std::string& reason) {
  fprintf(stderr, "zelmsgc: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

bool parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if ((arg == "--index" || arg == "--messages") && i + 1 < argc) {
      (arg == "--index" ? options.index : options.messages) = argv[++i];
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      options.sources.push_back(arg);
    }
  }
  return !options.index.empty() && !options.messages.empty() && !options.sources.empty();
}

std::string errno_text(int code) { return std::generic_category().message(code); }

// Makes one directory through the platform's counted creation; EEXIST is
// no failure for a directory.
bool make_directory(const fs::path& dir, bool* made, int* code) {
  *made = win_mkdir(dir.string().c_str()) == 0;
  if (*made) return true;
  *code = errno;
  std::error_code ignored;
  return *code == EEXIST && fs::is_directory(dir, ignored);
}

// Makes `dir` and its missing parents, noting each one made.
bool make_dirs(const fs::path& dir, Run& run, std::string& reason) {
  std::vector<fs::path> missing;
  std::error_code failed;
  for (fs::path at = dir; !at.empty() && !fs::exists(at, failed); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    bool made = false;
    int code = 0;
    if (!make_directory(*it, &made, &code)) {
      reason = "cannot make directory " + it->string() + ": " + errno_text(code);
      return false;
    }
    if (made) run.made_dirs.push_back(*it);
  }
  return true;
}

// A directory of its own beside the compiled files, so that they can be
// renamed into place together once every source compiled.
bool make_stage(const fs::path& messages, Run& run, std::string& reason) {
  std::random_device seed;
  std::mt19937 generator(seed());
  int code = 0;
  for (int attempt = 0; attempt < STAGE_NAME_TRIES; attempt++) {
    char name[32];
    snprintf(name, sizeof name, ".zelmsgc-%08x", static_cast<unsigned>(generator()));
    const fs::path stage = messages / name;
    if (win_mkdir(stage.string().c_str()) == 0) {
      run.stage = stage;
      return true;
    }
    code = errno;
    if (code != EEXIST) break;
  }
  reason = "cannot make a directory in " + messages.string() + ": " + errno_text(code);
  return false;
}

void take_back(const Run& run) {
  std::error_code ignored;
  if (!run.stage.empty()) fs::remove_all(run.stage, ignored);
  if (!run.staged_index.empty()) fs::remove(run.staged_index, ignored);
  // Only directories left empty go: nothing else was put in them.
  for (auto it = run.made_dirs.rbegin(); it != run.made_dirs.rend(); ++it) fs::remove(*it, ignored);
}

// The sources' file names, which name the compiled files: each once.
int check_names(const Options& options, std::vector<std::string>& names) {
  for (size_t i = 0; i < options.sources.size(); i++) {
    const std::string name = fs::path(options.sources[i]).filename().string();
    if (name.empty() || name == "." || name == "..") {
      return fail(options.sources[i], "no file name");
    }
    for (size_t j = 0; j < i; j++) {
      if (names[j] == name) {
        return fail(options.sources[i], "file name " + name + " is also that of " + options.sources[j]);
      }
    }
    names.push_back(name);
  }
  return 0;
}

// Two files can never share a number: the catalogue would drop the later one.
int check_ranges(const Options& options, const std::vector<MstgIndexLine>& lines) {
  for (size_t j = 0; j < lines.size(); j++) {
    for (size_t i = 0; i < j; i++) {
      if (lines[i].first <= lines[j].last && lines[j].first <= lines[i].last) {
        return fail(options.sources[j],
                    "range " + std::to_string(lines[j].first) + "-" + std::to_string(lines[j].last) +
                        " overlaps that of " + options.sources[i] + " (" +
                        std::to_string(lines[i].first) + "-" + std::to_string(lines[i].last) + ")");
      }
    }
  }
  return 0;
}

// Compiles every source into the stage and writes the index beside its
// target; nothing is in place yet.
int stage_all(const Options& options, const std::vector<std::string>& names, Run& run,
              std::vector<MstgIndexLine>& lines) {
  const fs::path messages = options.messages;
  const fs::path index = options.index;
  std::string reason;
  if (!make_dirs(messages, run, reason)) return fail(options.messages, reason);
  if (!make_dirs(index.parent_path(), run, reason)) return fail(options.index, reason);
  if (!make_stage(messages, run, reason)) return fail(options.messages, reason);
  for (size_t i = 0; i < options.sources.size(); i++) {
    MstgIndexLine line;
    const std::string target = (run.stage / names[i]).string();
    if (mstg_compile_file(options.sources[i].c_str(), target.c_str(), &line, &reason) != 1) {
      return fail(options.sources[i], reason);
    }
    lines.push_back(line);
  }
  if (check_ranges(options, lines) != 0) return 1;
  run.staged_index = index.parent_path() / ("." + index.filename().string() + run.stage.filename().string());
  if (mstg_write_index(lines, run.staged_index.string().c_str(), &reason) != 1) {
    return fail(options.index, reason);
  }
  return 0;
}

// Renames a staged file over its target through the platform's counted
// rename.
int place(const fs::path& staged, const fs::path& target) {
  if (MoveFileExA(staged.string().c_str(), target.string().c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
    return 0;
  }
  return fail(target.string(), "cannot rename into place: " + errno_text(errno));
}

// The compiled files first, the index that names them last; each was on
// disk before its rename, and the directories are synced after them.
int commit(const Options& options, const std::vector<std::string>& names, Run& run) {
  for (const std::string& name : names) {
    if (place(run.stage / name, fs::path(options.messages) / name) != 0) return 1;
  }
  if (place(run.staged_index, options.index) != 0) return 1;
  run.staged_index.clear();
  win_sync_parent_directory((fs::path(options.messages) / names.front()).string().c_str());
  win_sync_parent_directory(options.index.c_str());
  std::error_code ignored;
  fs::remove(run.stage, ignored);
  run.stage.clear();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    fprintf(stderr, "usage: zelmsgc --index <file> --messages <dir> <source>...\n");
    return 1;
  }
  // The installation's sources are the English catalogue, whatever LANG the
  // build runs under; the loader's diagnostics show what is wrong in them.
  zel_set_lang_code(ZEL_LANG_ENGLISH);
  mstg_set_verbosity(1);
  std::vector<std::string> names;
  if (check_names(options, names) != 0) return 1;
  Run run;
  std::vector<MstgIndexLine> lines;
  if (stage_all(options, names, run, lines) != 0 || commit(options, names, run) != 0) {
    take_back(run);
    return 1;
  }
  return 0;
}
