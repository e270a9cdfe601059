// The case-blind index of directory entries behind the name translation:
// per directory, the entry names folded to ASCII lower case, read once and
// kept while the directory's identity and change times stay, and updated in
// place by this process's own creates, renames and deletes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class WinIndexAnswer {
  found,   // a case variant of the name is an entry of the directory
  none,    // the directory is there and holds no such entry
  no_dir,  // the directory is missing or is no directory
  exact,     // the name as written is an entry (win_name_index_find_in_changing)
  not_kept,  // no index of a directory being changed (the same)
};

// The entry of native directory `dir` ("" or "/" for the root) whose name
// matches `name` regardless of ASCII case, the lowest in byte order when
// several do. `found` is set only for WinIndexAnswer::found.
WinIndexAnswer win_name_index_find(const std::string& dir, std::string_view name,
                                   std::string* found);

// For a directory this process is changing (its kept index has had one of
// its own changes): the answer for `name` straight from the fresh index,
// the name as written included (WinIndexAnswer::exact), so that a name
// that does not exist costs no look of its own. not_kept for any other
// directory, and with `look_if_listed` for a name the index lists as
// written (the caller means to look at it anyway): the caller looks at the
// name first.
WinIndexAnswer win_name_index_find_in_changing(const std::string& dir, std::string_view name,
                                               bool look_if_listed, std::string* found);

// The names of native directory `dir` in directory order, without "." and
// "..", from the index when it is fresh (else read and indexed). false when
// the directory cannot be read.
bool win_name_index_list(const std::string& dir, std::vector<std::string>* names);
// The same, with the version of what it answers: a number that changes
// whenever the directory's entries change, by this process or (seen at a
// look) by another. A directory too large to keep answers a new version
// each time.
bool win_name_index_list(const std::string& dir, std::vector<std::string>* names,
                         uint64_t* version);
// The version of the names of `dir` now (see above); false when the
// directory cannot be read.
bool win_name_index_version(const std::string& dir, uint64_t* version);

// Around a change this process makes to the entry at native path `path`:
// before it, the index of its directory is kept only if the directory is
// unchanged since it was read; after it, the entry is added (present) or
// removed and the directory's new times recorded. A change that failed
// forgets the directory's index instead, so that the next look reads what
// is on disk.
void win_name_index_before_change(std::string_view path);
void win_name_index_after_change(std::string_view path, bool present);
void win_name_index_forget(std::string_view path);

// Marks the start of a name's translation: only a look made by the
// translation that follows stands for the check before the change that the
// same call then makes.
void win_name_index_begin_translation();

// The mode of native directory `dir` as the look of the translation just
// made found it (following links); false when that translation made no
// look at it.
bool win_name_index_looked_mode(std::string_view dir, unsigned* mode);

// Drops every index (the platform's reset).
void win_name_index_reset();

// The bounds on what is kept: directories and names over all directories.
// When either is passed the least recently used directories go whole; a
// directory with more names than the bound is not kept at all. 0 keeps the
// current value.
void win_name_index_set_limits(size_t dirs, size_t names);
void win_name_index_default_limits();

// Directory reads made to build indexes since the process started: shows
// whether an answer came from a kept index or from a fresh read.
uint64_t win_name_index_reads();
