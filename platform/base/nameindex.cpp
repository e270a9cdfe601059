// The case-blind name index of directories: what the name translation asks
// when a name does not exist as written, so that filling a directory of n
// files reads it once instead of n times.
#include "nameindex.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kDefaultDirs = 256;
constexpr size_t kDefaultNames = size_t{1} << 18;
// Removed names are kept as holes until they are this many and half the list.
constexpr size_t kCompactAt = 64;
// A look that found a directory unchanged stands for the check before a
// change to it that follows on the same thread this soon (the create after
// the look that found no variant of its name).
constexpr int64_t kLookStandsNs = 2000000;

// What says a directory is the one that was read: its identity and its
// change and modification times to the nanosecond. Every entry made,
// renamed or removed moves both times.
struct Stamp {
  dev_t dev = 0;
  ino_t ino = 0;
  int64_t ctime = 0;
  int64_t mtime = 0;
  mode_t mode = 0;  // a change of it moves the change time as well
  bool operator==(const Stamp&) const = default;
};

struct DirIndex {
  Stamp stamp;
  std::vector<std::string> names;  // in directory order; "" where one was removed
  size_t holes = 0;
  std::unordered_map<std::string, std::vector<uint32_t>> by_fold;  // into names
  uint64_t last_use = 0;
  bool changing = false;  // this process has changed the directory
  uint64_t version = 0;   // changes with every change of the names
};

struct IndexState {
  std::mutex lock;
  std::unordered_map<std::string, std::unique_ptr<DirIndex>> dirs;
  size_t names = 0;  // held over all directories
  size_t max_dirs = kDefaultDirs;
  size_t max_names = kDefaultNames;
  uint64_t tick = 0;
  uint64_t reads = 0;
  uint64_t versions = 0;  // the last version given
};

IndexState& state() {
  static IndexState s;
  return s;
}

// The last directory this thread found unchanged, and when.
struct LastLook {
  std::string key;
  Stamp stamp;
  int64_t at = 0;
};
thread_local LastLook t_last_look;

int64_t coarse_now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void remember_look(const std::string& key, const Stamp& stamp) {
  t_last_look.key = key;
  t_last_look.stamp = stamp;
  t_last_look.at = coarse_now();
}

// Whether this thread's last look found `key` as `stamp` just now; used up
// by the asking.
bool just_looked(const std::string& key, const Stamp& stamp) {
  LastLook& last = t_last_look;
  const bool recent = last.at != 0 && last.key == key && last.stamp == stamp &&
                      coarse_now() - last.at < kLookStandsNs;
  last.at = 0;
  return recent;
}

int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The stamp of a directory; false when it is missing or no directory.
bool stamp_of(const std::string& dir, Stamp* out) {
  struct stat info;
  if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  out->dev = info.st_dev;
  out->ino = info.st_ino;
  out->ctime = nanoseconds(info.st_ctim);
  out->mtime = nanoseconds(info.st_mtim);
  out->mode = info.st_mode;
  return true;
}

std::string folded(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string key_of(const std::string& dir) { return dir.empty() ? "/" : dir; }

// The directory and last component of a native path (no trailing '/').
void split(std::string_view path, std::string* dir, std::string_view* leaf) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    dir->clear();
    *leaf = path;
    return;
  }
  *dir = key_of(std::string(path.substr(0, slash)));
  *leaf = path.substr(slash + 1);
}

void add_name(DirIndex* index, std::string_view name) {
  std::vector<uint32_t>& at = index->by_fold[folded(name)];
  for (uint32_t position : at) {
    if (index->names[position] == name) return;
  }
  at.push_back(static_cast<uint32_t>(index->names.size()));
  index->names.emplace_back(name);
}

// Rebuilds the positions once the holes are many.
void compact(DirIndex* index) {
  std::vector<std::string> names;
  names.reserve(index->names.size() - index->holes);
  for (std::string& name : index->names) {
    if (!name.empty()) names.push_back(std::move(name));
  }
  index->names.clear();
  index->by_fold.clear();
  index->holes = 0;
  for (const std::string& name : names) add_name(index, name);
}

// Removes `name`; the count of names it held less (0 or 1).
size_t remove_name(DirIndex* index, std::string_view name) {
  const auto it = index->by_fold.find(folded(name));
  if (it == index->by_fold.end()) return 0;
  std::vector<uint32_t>& at = it->second;
  for (size_t i = 0; i < at.size(); i++) {
    std::string& held = index->names[at[i]];
    if (held != name) continue;
    held.clear();
    index->holes++;
    at.erase(at.begin() + static_cast<long>(i));
    if (at.empty()) index->by_fold.erase(it);
    if (index->holes >= kCompactAt && index->holes * 2 >= index->names.size()) compact(index);
    return 1;
  }
  return 0;
}

size_t held_names(const DirIndex& index) { return index.names.size() - index.holes; }

void drop(IndexState* s, const std::string& key) {
  const auto it = s->dirs.find(key);
  if (it == s->dirs.end()) return;
  s->names -= held_names(*it->second);
  s->dirs.erase(it);
}

// Evicts the least recently used directories, never `keep`, until both
// bounds hold.
void evict(IndexState* s, const DirIndex* keep) {
  while (s->dirs.size() > s->max_dirs || s->names > s->max_names) {
    auto oldest = s->dirs.end();
    for (auto it = s->dirs.begin(); it != s->dirs.end(); ++it) {
      if (it->second.get() == keep) continue;
      if (oldest == s->dirs.end() || it->second->last_use < oldest->second->last_use) oldest = it;
    }
    if (oldest == s->dirs.end()) return;
    s->names -= held_names(*oldest->second);
    s->dirs.erase(oldest);
  }
}

// Reads `dir` into a fresh index stamped `stamp` (taken before the read, so
// that a change during the read shows at the next look). false when it
// cannot be read.
bool read_dir(const std::string& dir, const Stamp& stamp, DirIndex* index) {
  const std::unique_ptr<DIR, int (*)(DIR*)> handle(opendir(dir.c_str()), closedir);
  if (handle == nullptr) return false;
  state().reads++;
  index->stamp = stamp;
  while (const dirent* entry = readdir(handle.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    add_name(index, name);
  }
  return true;
}

// The fresh index of `key`, read when missing or stale; nullptr when the
// directory is missing (*no_dir) or cannot be read. A directory too large
// to keep is answered from `spare`, which the caller owns.
DirIndex* fresh_index(IndexState* s, const std::string& key, DirIndex* spare, bool* no_dir) {
  *no_dir = false;
  Stamp now;
  if (!stamp_of(key, &now)) {
    drop(s, key);
    *no_dir = true;
    return nullptr;
  }
  const auto it = s->dirs.find(key);
  if (it != s->dirs.end()) {
    if (it->second->stamp == now) {
      it->second->last_use = ++s->tick;
      remember_look(key, now);
      return it->second.get();
    }
    drop(s, key);  // changed by someone else, or replaced: read afresh
  }
  auto index = std::make_unique<DirIndex>();
  if (!read_dir(key, now, index.get())) return nullptr;
  index->version = ++s->versions;
  if (held_names(*index) > s->max_names) {
    *spare = std::move(*index);
    return spare;
  }
  index->last_use = ++s->tick;
  remember_look(key, now);
  DirIndex* kept = index.get();
  s->names += held_names(*index);
  s->dirs.emplace(key, std::move(index));
  evict(s, kept);
  return kept;
}

}  // namespace

namespace {

// The answer of a fresh index for `name`: the name as written when it is
// an entry and `exact_first`, else the lowest variant.
WinIndexAnswer answer_of(const DirIndex& index, std::string_view name, bool exact_first,
                         std::string* found) {
  const auto it = index.by_fold.find(folded(name));
  if (it == index.by_fold.end()) return WinIndexAnswer::none;
  const std::string* best = nullptr;
  for (uint32_t position : it->second) {
    const std::string& candidate = index.names[position];
    if (exact_first && candidate == name) return WinIndexAnswer::exact;
    if (best == nullptr || candidate < *best) best = &candidate;
  }
  if (best == nullptr) return WinIndexAnswer::none;
  *found = *best;
  return WinIndexAnswer::found;
}

}  // namespace

WinIndexAnswer win_name_index_find(const std::string& dir, std::string_view name,
                                   std::string* found) {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  DirIndex spare;
  bool no_dir = false;
  const DirIndex* index = fresh_index(&s, key_of(dir), &spare, &no_dir);
  if (index == nullptr) return no_dir ? WinIndexAnswer::no_dir : WinIndexAnswer::none;
  return answer_of(*index, name, false, found);
}

WinIndexAnswer win_name_index_find_in_changing(const std::string& dir, std::string_view name,
                                               bool look_if_listed, std::string* found) {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  const std::string key = key_of(dir);
  const auto it = s.dirs.find(key);
  if (it == s.dirs.end() || !it->second->changing) return WinIndexAnswer::not_kept;
  // What the index held at its last check only chooses the order of the
  // looks, never the answer.
  std::string unchecked;
  if (look_if_listed && answer_of(*it->second, name, true, &unchecked) == WinIndexAnswer::exact) {
    return WinIndexAnswer::not_kept;
  }
  DirIndex spare;
  bool no_dir = false;
  const DirIndex* index = fresh_index(&s, key, &spare, &no_dir);
  if (index == nullptr) return no_dir ? WinIndexAnswer::no_dir : WinIndexAnswer::not_kept;
  return answer_of(*index, name, true, found);
}

bool win_name_index_list(const std::string& dir, std::vector<std::string>* names) {
  uint64_t version = 0;
  return win_name_index_list(dir, names, &version);
}

bool win_name_index_version(const std::string& dir, uint64_t* version) {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  DirIndex spare;
  bool no_dir = false;
  const DirIndex* index = fresh_index(&s, key_of(dir), &spare, &no_dir);
  if (index == nullptr) return false;
  *version = index == &spare ? ++s.versions : index->version;
  return true;
}

bool win_name_index_list(const std::string& dir, std::vector<std::string>* names,
                         uint64_t* version) {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  DirIndex spare;
  bool no_dir = false;
  const DirIndex* index = fresh_index(&s, key_of(dir), &spare, &no_dir);
  if (index == nullptr) return false;
  *version = index == &spare ? ++s.versions : index->version;
  names->clear();
  names->reserve(held_names(*index));
  for (const std::string& name : index->names) {
    if (!name.empty()) names->push_back(name);
  }
  return true;
}

void win_name_index_before_change(std::string_view path) {
  std::string dir;
  std::string_view leaf;
  split(path, &dir, &leaf);
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  const auto it = s.dirs.find(dir);
  if (it == s.dirs.end() || just_looked(dir, it->second->stamp)) return;
  Stamp now;
  if (!stamp_of(dir, &now) || !(now == it->second->stamp)) drop(&s, dir);
}

void win_name_index_after_change(std::string_view path, bool present) {
  std::string dir;
  std::string_view leaf;
  split(path, &dir, &leaf);
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  const auto it = s.dirs.find(dir);
  if (it == s.dirs.end()) return;
  Stamp now;
  if (leaf.empty() || leaf == "." || leaf == ".." || !stamp_of(dir, &now)) {
    drop(&s, dir);
    return;
  }
  DirIndex* index = it->second.get();
  index->stamp = now;
  index->changing = true;
  index->version = ++s.versions;
  t_last_look.at = 0;
  if (present) {
    const size_t before = held_names(*index);
    add_name(index, leaf);
    s.names += held_names(*index) - before;
    if (held_names(*index) > s.max_names) {
      drop(&s, dir);  // grown past what is kept: answered by reads from now on
      return;
    }
    evict(&s, index);
  } else {
    s.names -= remove_name(index, leaf);
  }
}

void win_name_index_forget(std::string_view path) {
  std::string dir;
  std::string_view leaf;
  split(path, &dir, &leaf);
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  drop(&s, dir);
}

void win_name_index_reset() {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  s.dirs.clear();
  s.names = 0;
}

void win_name_index_set_limits(size_t dirs, size_t names) {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  if (dirs != 0) s.max_dirs = dirs;
  if (names != 0) s.max_names = names;
  evict(&s, nullptr);
}

void win_name_index_default_limits() { win_name_index_set_limits(kDefaultDirs, kDefaultNames); }

void win_name_index_begin_translation() { t_last_look.at = 0; }

bool win_name_index_looked_mode(std::string_view dir, unsigned* mode) {
  const LastLook& last = t_last_look;
  const std::string key = key_of(std::string(dir));
  if (last.at == 0 || last.key != key || coarse_now() - last.at >= kLookStandsNs) return false;
  *mode = static_cast<unsigned>(last.stamp.mode);
  return true;
}

uint64_t win_name_index_reads() {
  IndexState& s = state();
  const std::lock_guard<std::mutex> guard(s.lock);
  return s.reads;
}
