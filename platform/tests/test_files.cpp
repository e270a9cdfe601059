// Files through the path boundary: streams and descriptors, fault injection,
// file handles on files and pipes, whole-file operations, searches, volumes
// and owners.
#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/handles.h"
#include "platform/mapping.h"
#include "platform/paths.h"
#include "platform/tests/temp_root.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

mode_t mode_of(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A text of `size` bytes that is not one repeated byte.
std::string pattern_text(size_t size) {
  std::string text(size, '\0');
  for (size_t i = 0; i < size; i++) text[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return text;
}

// The names in a native directory, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("ZEL_FAULT");
    win_fault_reset();
    old_umask_ = umask(022);
  }
  void TearDown() override {
    unsetenv("ZEL_FAULT");
    win_fault_reset();
    umask(old_umask_);
  }
  std::string native(const std::string& file) const { return root_.drive_c() + "/" + file; }

  TempPlatformRoot root_;
  mode_t old_umask_ = 0;
};

// ---- Streams and descriptors ----

TEST_F(FilesTest, StreamModesReadWriteAndAppend) {
  struct Case {
    const char* mode;
    const char* before;  // NULL: no file yet
    const char* written;
    const char* after;
  } cases[] = {
      {"w", "old text", "new", "new"},   {"wb", nullptr, "made", "made"},
      {"a", "old", "+more", "old+more"}, {"ab+", "old", "+more", "old+more"},
      {"r+", "abcdef", "XY", "XYcdef"},  {"rb+", "abcdef", "XY", "XYcdef"},
      {"wt", "x", "text", "text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string path = native("stream.txt");
    fs::remove(path);
    if (c.before != nullptr) write_file(path, c.before);
    FILE* stream = win_fopen("C:\\stream.txt", c.mode);
    ASSERT_NE(stream, nullptr);
    // The stream's descriptor is the file's own.
    struct stat by_fd;
    struct stat by_name;
    ASSERT_GE(fileno(stream), 0);
    ASSERT_EQ(fstat(fileno(stream), &by_fd), 0);
    ASSERT_EQ(stat(path.c_str(), &by_name), 0);
    EXPECT_EQ(by_fd.st_ino, by_name.st_ino);
    EXPECT_GE(fputs(c.written, stream), 0);
    EXPECT_EQ(fclose(stream), 0);
    EXPECT_EQ(read_file(path), c.after);
  }
}

TEST_F(FilesTest, StreamSeeksAndReadsBackWhatItWrote) {
  FILE* stream = win_fopen("C:\\seek.txt", "w+");
  ASSERT_NE(stream, nullptr);
  ASSERT_GE(fputs("0123456789", stream), 0);
  EXPECT_EQ(ftell(stream), 10);
  ASSERT_EQ(fseek(stream, 3, SEEK_SET), 0);
  char got[4] = {};
  ASSERT_EQ(fread(got, 1, 3, stream), 3u);
  EXPECT_STREQ(got, "345");
  ASSERT_EQ(fseek(stream, -2, SEEK_END), 0);
  EXPECT_EQ(fgetc(stream), '8');
  EXPECT_EQ(ungetc('x', stream), 'x');
  EXPECT_EQ(fgetc(stream), 'x');
  EXPECT_EQ(fgetc(stream), '9');
  EXPECT_EQ(fgetc(stream), EOF);
  EXPECT_NE(feof(stream), 0);
  EXPECT_EQ(fclose(stream), 0);
}

TEST_F(FilesTest, StreamOpenFailuresKeepErrno) {
  write_file(native("there.txt"), "x");
  fs::create_directories(native("dir"));
  struct Case {
    const char* name;
    const char* mode;
    int error_number;
  } cases[] = {
      {"C:\\missing.txt", "r", ENOENT}, {"C:\\nodir\\new.txt", "w", ENOENT},
      {"Q:\\x.txt", "r", ENOENT},       {"C:\\there.txt", "q", EINVAL},
      {"C:\\there.txt", "rz", EINVAL},  {"C:\\there.txt", "wx", EEXIST},
      // A directory is no file, for reading neither.
      {"C:\\dir", "r", EACCES},          {"C:\\DIR\\", "rb", EACCES},
      {"C:\\dir", "a", EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.mode);
    errno = 0;
    EXPECT_EQ(win_fopen(c.name, c.mode), nullptr);
    EXPECT_EQ(errno, c.error_number);
  }
  EXPECT_EQ(read_file(native("there.txt")), "x");
}

TEST_F(FilesTest, ReadOnlyFilesOpenForReadingOnly) {
  const std::string path = native("ro.txt");
  write_file(path, "kept");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  struct Case {
    const char* how;
    bool opens;
  } cases[] = {
      {"fopen r", true},     {"fopen w", false},      {"fopen a", false},
      {"fopen r+", false},   {"open rdonly", true},   {"open wronly-trunc", false},
      {"handle read", true}, {"handle write", false}, {"handle create-always", false},
      // Truncation asked with read access only is a write too.
      {"open rdonly-trunc", false},
      {"handle read truncate-existing", false},
      {"handle read create-always", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string how = c.how;
    errno = 0;
    SetLastError(0);
    bool opened = false;
    if (how.rfind("fopen ", 0) == 0) {
      FILE* stream = win_fopen("C:\\ro.txt", how.c_str() + 6);
      opened = stream != nullptr;
      if (opened) fclose(stream);
    } else if (how.rfind("open ", 0) == 0) {
      const int flags = how == "open rdonly"         ? O_RDONLY
                        : how == "open rdonly-trunc" ? O_RDONLY | O_TRUNC
                                                     : O_WRONLY | O_TRUNC;
      const int fd = win_open("C:\\ro.txt", flags, 0);
      opened = fd >= 0;
      if (opened) win_close(fd);
    } else {
      const DWORD access = how.rfind("handle read", 0) == 0 ? GENERIC_READ : GENERIC_WRITE;
      DWORD disposition = OPEN_EXISTING;
      if (how.find("create-always") != std::string::npos) disposition = CREATE_ALWAYS;
      if (how.find("truncate-existing") != std::string::npos) disposition = TRUNCATE_EXISTING;
      HANDLE file = CreateFileA("C:\\ro.txt", access, 0, nullptr, disposition, 0, nullptr);
      opened = file != INVALID_HANDLE_VALUE;
      if (opened) {
        CloseHandle(file);
      } else {
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
      }
    }
    EXPECT_EQ(opened, c.opens);
    if (!opened) {
      EXPECT_EQ(errno, EACCES);
    }
    EXPECT_EQ(read_file(path), "kept");
  }
}

// An open that may create refuses a link to nothing at once (ENOENT) and
// makes nothing where it points. A second create armed to fail shows that
// the open tries to create only once.
TEST_F(FilesTest, CreatingOpensRefuseALinkToNothing) {
  ASSERT_EQ(symlink("gone.txt", native("dangling").c_str()), 0);
  struct Case {
    const char* how;
    DWORD disposition;  // CreateFileA; 0 for the run-time library's calls
  } cases[] = {
      {"fopen w", 0},
      {"fopen a", 0},
      {"open creat", 0},
      {"handle open-always", OPEN_ALWAYS},
      {"handle create-always", CREATE_ALWAYS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    const std::string how = c.how;
    win_fault_set(WinFaultKind::create, 2);
    errno = 0;
    SetLastError(0);
    bool opened = false;
    if (how.rfind("fopen ", 0) == 0) {
      FILE* stream = win_fopen("C:\\dangling", how.c_str() + 6);
      opened = stream != nullptr;
      if (opened) fclose(stream);
    } else if (how == "open creat") {
      const int fd = win_open("C:\\dangling", O_WRONLY | O_CREAT, 0644);
      opened = fd >= 0;
      if (opened) win_close(fd);
    } else {
      HANDLE file =
          CreateFileA("C:\\dangling", GENERIC_WRITE, 0, nullptr, c.disposition, 0, nullptr);
      opened = file != INVALID_HANDLE_VALUE;
      if (opened) {
        CloseHandle(file);
      } else {
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
      }
    }
    EXPECT_FALSE(opened);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(fs::exists(native("gone.txt")));
    EXPECT_TRUE(fs::is_symlink(native("dangling")));
    win_fault_reset();
  }
}

TEST_F(FilesTest, TooManyOpenFilesAnswersEmfile) {
  write_file(native("many.txt"), "x");
  struct rlimit old_limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
  struct rlimit low = old_limit;
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<FILE*> streams;
  int stream_errno = 0;
  for (int i = 0; i < 100; i++) {
    FILE* stream = win_fopen("C:\\many.txt", "r");
    if (stream == nullptr) {
      stream_errno = errno;
      break;
    }
    streams.push_back(stream);
  }
  errno = 0;
  const int fd = win_open("C:\\many.txt", O_RDONLY, 0);
  const int open_errno = errno;
  for (FILE* stream : streams) fclose(stream);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old_limit), 0);
  EXPECT_LT(streams.size(), 100u);
  EXPECT_EQ(stream_errno, EMFILE);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(open_errno, EMFILE);
}

TEST_F(FilesTest, DescriptorCallsWithWindowsFlagsAndCappedModes) {
  umask(0);  // the cap itself, not the umask, keeps the bits safe
  struct Case {
    const char* name;
    int pmode;
    mode_t mode;
  } cases[] = {
      {"C:\\all.dat", 0777, 0755},
      {"C:\\rw.dat", 0666, 0644},
      {"C:\\crt.dat", _S_IREAD | _S_IWRITE, 0600},
      {"C:\\ro.dat", _S_IREAD, 0400},
      {"C:\\wo.dat", _S_IWRITE, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The binary and text flags are Windows' own and must not reach open().
    const int fd = win_open(c.name, O_CREAT | O_RDWR | _O_BINARY | _O_TEXT, c.pmode);
    ASSERT_GE(fd, 0) << strerror(errno);
    EXPECT_EQ(win_write(fd, "hello", 5), 5);
    EXPECT_EQ(win_lseek(fd, 1, SEEK_SET), 1);
    char got[5] = {};
    EXPECT_EQ(win_read(fd, got, 4), 4);
    EXPECT_STREQ(got, "ello");
    EXPECT_EQ(win_close(fd), 0);
    char path[4096];
    ASSERT_EQ(win_to_native_path(c.name, path, sizeof path), 1);
    EXPECT_EQ(mode_of(path), c.mode);
  }
  errno = 0;
  EXPECT_EQ(win_open("C:\\missing.dat", O_RDONLY, 0), -1);
  EXPECT_EQ(errno, ENOENT);
  ASSERT_EQ(win_mkdir("C:\\dir"), 0);
  for (int flags : {O_RDONLY, O_RDWR, O_RDONLY | O_CREAT}) {
    errno = 0;
    EXPECT_EQ(win_open("C:\\dir", flags, 0644), -1) << flags;
    EXPECT_EQ(errno, EACCES) << flags;
  }
  EXPECT_EQ(win_read(-1, nullptr, 0), -1);
  EXPECT_EQ(win_close(-1), -1);
}

TEST_F(FilesTest, AccessAndChmodFollowTheOwnerWriteBit) {
  struct Case {
    mode_t start;
    int chmod_mode;
    mode_t after;
    int writable;  // win_access mode 2
  } cases[] = {
      {0644, _S_IREAD, 0444, -1},
      {0664, _S_IREAD, 0444, -1},  // every write bit goes
      {0444, _S_IWRITE, 0644, 0},  // only the owner's comes back
      {0555, _S_IREAD | _S_IWRITE, 0755, 0},
      {0640, _S_IWRITE, 0640, 0},
  };
  const std::string path = native("mode.txt");
  write_file(path, "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.chmod_mode));
    ASSERT_EQ(chmod(path.c_str(), c.start), 0);
    EXPECT_EQ(win_chmod("C:\\MODE.txt", c.chmod_mode), 0);
    EXPECT_EQ(mode_of(path), c.after);
    // A privileged user too sees read-only as not writable.
    EXPECT_EQ(win_access("C:\\mode.txt", 2), c.writable);
    EXPECT_EQ(win_access("C:\\mode.txt", 0), 0);
    EXPECT_EQ(win_access("C:\\mode.txt", 4), 0);
  }
  EXPECT_EQ(win_access("C:\\missing.txt", 0), -1);
  EXPECT_EQ(win_chmod("C:\\missing.txt", _S_IWRITE), -1);
}

// A copy takes the execute bits of its source and keeps its own others.
TEST_F(FilesTest, ExecuteBitsComeFromTheSource) {
  struct Case {
    mode_t source;
    mode_t target;
    mode_t after;
  } cases[] = {
      {0755, 0644, 0755},
      {0555, 0444, 0555},  // a read-only copy stays read-only
      {0700, 0644, 0744},  // the owner's bit only
      {0644, 0755, 0644},  // not a program: the copy is none either
  };
  const std::string from = native("prog.exe"), to = native("copy.exe");
  write_file(from, "p");
  write_file(to, "p");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.source) + " " + std::to_string(c.target));
    ASSERT_EQ(chmod(from.c_str(), c.source), 0);
    ASSERT_EQ(chmod(to.c_str(), c.target), 0);
    EXPECT_EQ(win_copy_exec_bits("C:\\prog.exe", "C:\\copy.exe"), 0);
    EXPECT_EQ(mode_of(to), c.after);
  }
  EXPECT_EQ(win_copy_exec_bits("C:\\missing.exe", "C:\\copy.exe"), -1);
  EXPECT_EQ(win_copy_exec_bits("C:\\prog.exe", "C:\\missing.exe"), -1);
}

TEST_F(FilesTest, RenameRefusesAnExistingTarget) {
  struct Case {
    const char* from;
    const char* to;
    int result;
    int error_number;
  } cases[] = {
      {"C:\\a.txt", "C:\\b.txt", -1, EEXIST},
      {"C:\\a.txt", "C:\\dir", -1, EEXIST},
      {"C:\\a.txt", "C:\\c.txt", 0, 0},
      {"C:\\a.txt", "C:\\A.TXT", 0, 0},  // the file itself
      {"C:\\missing.txt", "C:\\d.txt", -1, ENOENT},
      {"C:\\dir\\", "C:\\moved\\", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    fs::remove_all(native("c.txt"));
    fs::remove_all(native("moved"));
    fs::create_directories(native("dir"));
    write_file(native("a.txt"), "a");
    write_file(native("b.txt"), "b");
    errno = 0;
    EXPECT_EQ(win_rename(c.from, c.to), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errno, c.error_number);
    }
  }
  EXPECT_EQ(read_file(native("b.txt")), "b");
  EXPECT_TRUE(fs::is_directory(native("moved")));
}

TEST_F(FilesTest, DirectoriesUnlinkStatAndTimes) {
  EXPECT_EQ(win_mkdir("C:\\made\\"), 0);
  EXPECT_EQ(mode_of(native("made")), 0755u);
  errno = 0;
  EXPECT_EQ(win_mkdir("C:\\made"), -1);
  EXPECT_EQ(errno, EEXIST);
  write_file(native("made/f.txt"), "12345");
  errno = 0;
  EXPECT_EQ(win_rmdir("C:\\made"), -1);
  EXPECT_EQ(errno, ENOTEMPTY);

  EXPECT_EQ(win_utime("C:\\made\\F.TXT", 1000000000, 1234567890), 0);
  struct stat info;
  ASSERT_EQ(win_stat("C:\\made\\f.txt", &info), 0);
  EXPECT_EQ(info.st_size, 5);
  EXPECT_EQ(info.st_atime, 1000000000);
  EXPECT_EQ(info.st_mtime, 1234567890);
  errno = 0;
  EXPECT_EQ(win_stat("C:\\made\\none.txt", &info), -1);
  EXPECT_EQ(errno, ENOENT);

  // A read-only file stays, as the run-time library keeps it.
  ASSERT_EQ(chmod(native("made/f.txt").c_str(), 0444), 0);
  errno = 0;
  EXPECT_EQ(win_unlink("C:\\made\\f.txt"), -1);
  EXPECT_EQ(errno, EACCES);
  ASSERT_EQ(chmod(native("made/f.txt").c_str(), 0644), 0);
  EXPECT_EQ(win_unlink("C:\\made\\f.txt"), 0);
  EXPECT_EQ(win_rmdir("C:\\made\\"), 0);
  EXPECT_FALSE(fs::exists(native("made")));
}

// ---- Fault injection ----

TEST_F(FilesTest, InjectedWriteFailsTheStreamFlushOnce) {
  win_fault_set(WinFaultKind::write, 2);
  FILE* stream = win_fopen("C:\\flush.txt", "w");
  ASSERT_NE(stream, nullptr);
  fputs("first", stream);
  EXPECT_EQ(fflush(stream), 0);
  fputs("second", stream);
  errno = 0;
  EXPECT_EQ(fflush(stream), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_NE(ferror(stream), 0);
  clearerr(stream);
  fputs("third", stream);
  EXPECT_EQ(fclose(stream), 0);  // the fault fires once
  EXPECT_EQ(read_file(native("flush.txt")), "firstthird");
}

TEST_F(FilesTest, FaultVariableArmsEachKind) {
  write_file(native("old.txt"), "old");
  struct Case {
    const char* setting;
    const char* operation;
    int error_number;
  } cases[] = {
      {"create:1", "fopen-new", ENOSPC},
      {"create:1", "open-new", ENOSPC},
      {"create:1", "mkdir", ENOSPC},
      {"create:2", "fopen-existing-then-new", ENOSPC},
      {"write:1", "write", ENOSPC},
      {"rename:1", "rename", EIO},
      {"write:5,rename:1", "rename", EIO},
      {"rename:0", "rename", 0},
      {"bogus", "rename", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.operation);
    fs::remove_all(native("new.txt"));
    fs::remove_all(native("renamed.txt"));
    write_file(native("from.txt"), "x");
    setenv("ZEL_FAULT", c.setting, 1);
    win_fault_reset();  // read afresh at the next call
    const std::string op = c.operation;
    errno = 0;
    bool failed = false;
    if (op == "fopen-new") {
      failed = win_fopen("C:\\new.txt", "w") == nullptr;
    } else if (op == "open-new") {
      failed = win_open("C:\\new.txt", O_CREAT | O_WRONLY, 0644) < 0;
    } else if (op == "mkdir") {
      failed = win_mkdir("C:\\new.txt") != 0;
    } else if (op == "fopen-existing-then-new") {
      // Opening what is there creates nothing and counts nothing.
      FILE* old = win_fopen("C:\\old.txt", "w");
      ASSERT_NE(old, nullptr);
      fclose(old);
      FILE* made = win_fopen("C:\\new.txt", "w");
      ASSERT_NE(made, nullptr);
      fclose(made);
      fs::remove(native("new.txt"));
      failed = win_fopen("C:\\new.txt", "a") == nullptr;
    } else if (op == "write") {
      const int fd = win_open("C:\\old.txt", O_WRONLY, 0);
      ASSERT_GE(fd, 0);
      failed = win_write(fd, "x", 1) != 1;
      win_close(fd);
    } else if (op == "rename") {
      failed = win_rename("C:\\from.txt", "C:\\renamed.txt") != 0;
    }
    EXPECT_EQ(failed, c.error_number != 0);
    if (failed) {
      EXPECT_EQ(errno, c.error_number);
      EXPECT_FALSE(fs::exists(native("new.txt")));
      EXPECT_FALSE(fs::exists(native("renamed.txt")));
    }
  }
}

// ZEL_FAULT_COUNT: a process counts every call of each kind, armed or not,
// notes the fault that fired, and adds its counts when it exits.
TEST_F(FilesTest, CountFileLearnsEachProcessCalls) {
  const std::string counts = root_.root() + "/counts.txt";
  struct Case {
    const char* fault;  // ZEL_FAULT, or none
    const char* fired;  // the line's end, or "" for none
  } cases[] = {{nullptr, ""}, {"write:2", " fired write:2"}, {"rename:1", " fired rename:1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault != nullptr ? c.fault : "no fault");
    fs::remove(counts);
    fs::remove(native("a.txt"));
    fs::remove(native("b.txt"));
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("ZEL_FAULT_COUNT", counts.c_str(), 1);
      if (c.fault != nullptr) setenv("ZEL_FAULT", c.fault, 1);
      win_fault_reset();
      const int fd = win_open("C:\\a.txt", O_CREAT | O_WRONLY, 0644);
      for (int i = 0; i < 3; i++) (void)win_write(fd, "x", 1);
      win_close(fd);
      (void)win_rename("C:\\a.txt", "C:\\b.txt");
      exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const std::string text = read_file(counts);
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      lines.push_back(line.substr(line.find(' ', line.find(' ') + 1)));  // past pid and program
      EXPECT_EQ(line.rfind(std::to_string(pid) + " ", 0), 0u) << line;
    }
    std::vector<std::string> wanted;
    if (c.fired[0] != '\0') wanted.push_back(c.fired);
    wanted.push_back(" counts write:3,rename:1,create:1");
    EXPECT_EQ(lines, wanted) << text;
  }
}

// ---- File handles ----

TEST_F(FilesTest, CreateFileInheritanceFollowsTheSecurityRecord) {
  SECURITY_ATTRIBUTES keep = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
  SECURITY_ATTRIBUTES drop = {sizeof(SECURITY_ATTRIBUTES), nullptr, 0};
  struct Case {
    SECURITY_ATTRIBUTES* security;
    bool inheritable;
  } cases[] = {{nullptr, false}, {&drop, false}, {&keep, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inheritable);
    HANDLE file = CreateFileA("C:\\inherit.dat", GENERIC_WRITE, 0, c.security, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const int fd = win_fd_of_handle_value(file);
    ASSERT_GE(fd, 0);
    EXPECT_EQ((fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0, c.inheritable);
    EXPECT_EQ(CloseHandle(file), 1);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the handle owned its descriptor
  }
}

TEST_F(FilesTest, CreateFileRefusalsSayWhy) {
  fs::create_directories(native("dir"));
  struct Case {
    const char* name;
    DWORD access;
    DWORD disposition;
    DWORD flags;
    const char* fault;
    DWORD error;
  } cases[] = {
      {"C:\\nodir\\x.dat", GENERIC_WRITE, CREATE_ALWAYS, 0, nullptr, ERROR_PATH_NOT_FOUND},
      {"C:\\dir", GENERIC_READ, OPEN_EXISTING, 0, nullptr, ERROR_ACCESS_DENIED},
      {"C:\\dir", GENERIC_WRITE, OPEN_EXISTING, 0, nullptr, ERROR_ACCESS_DENIED},
      {"C:\\new.dat", GENERIC_WRITE, CREATE_NEW, 0, "create:1", ERROR_DISK_FULL},
      {"C:\\new.dat", GENERIC_WRITE, OPEN_ALWAYS, 0, "create:1", ERROR_DISK_FULL},
      {"Q:\\x.dat", GENERIC_READ, OPEN_EXISTING, 0, nullptr, ERROR_PATH_NOT_FOUND},
      {nullptr, GENERIC_READ, OPEN_EXISTING, 0, nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "NULL");
    if (c.fault != nullptr) setenv("ZEL_FAULT", c.fault, 1);
    win_fault_reset();
    EXPECT_EQ(CreateFileA(c.name, c.access, 0, nullptr, c.disposition, c.flags, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    unsetenv("ZEL_FAULT");
    win_fault_reset();
  }
  EXPECT_FALSE(fs::exists(native("new.dat")));
  // A read-only file is made without write bits.
  HANDLE file = CreateFileA("C:\\ro.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_READONLY, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CloseHandle(file), 1);
  EXPECT_EQ(mode_of(native("ro.dat")) & 0222, 0u);
}

TEST_F(FilesTest, ReadAndWriteFileOnAFile) {
  HANDLE file = CreateFileA("C:\\rw.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  EXPECT_EQ(WriteFile(file, "abcdef", 6, &done, nullptr), 1);
  EXPECT_EQ(done, 6u);
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 6u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(FlushFileBuffers(file), 1);
  EXPECT_EQ(SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
  char got[8] = {};
  EXPECT_EQ(ReadFile(file, got, sizeof got, &done, nullptr), 1);
  EXPECT_EQ(done, 4u);
  EXPECT_STREQ(got, "cdef");
  // At the end of a file: success with nothing read.
  EXPECT_EQ(ReadFile(file, got, sizeof got, &done, nullptr), 1);
  EXPECT_EQ(done, 0u);
  // An injected fault fails the write and nothing reaches the file.
  win_fault_set(WinFaultKind::write, 1);
  EXPECT_EQ(WriteFile(file, "gh", 2, &done, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(GetFileSize(file, nullptr), 6u);
  EXPECT_EQ(ReadFile(file, got, 1, &done, &done), 0);  // overlapped is not supported
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(CloseHandle(file), 1);
  EXPECT_EQ(ReadFile(file, got, 1, &done, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(file, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Restores the disposition of SIGPIPE at the end of a test.
class DefaultPipeSignal {
 public:
  DefaultPipeSignal() { old_ = signal(SIGPIPE, SIG_DFL); }
  ~DefaultPipeSignal() { signal(SIGPIPE, old_); }
  DefaultPipeSignal(const DefaultPipeSignal&) = delete;
  DefaultPipeSignal& operator=(const DefaultPipeSignal&) = delete;

 private:
  void (*old_)(int) = SIG_DFL;
};

TEST_F(FilesTest, PipeHandlesReportAVanishedPeer) {
  DefaultPipeSignal default_signal;  // a SIGPIPE would end this test program
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  // Values never entered in the table, as a child sees inherited handles.
  HANDLE reader = win_handle_value_of_fd(ends[0]);
  HANDLE writer = win_handle_value_of_fd(ends[1]);
  DWORD done = 0;
  EXPECT_EQ(WriteFile(writer, "ping", 4, &done, nullptr), 1);
  EXPECT_EQ(done, 4u);
  char got[8] = {};
  EXPECT_EQ(ReadFile(reader, got, sizeof got, &done, nullptr), 1);
  EXPECT_EQ(done, 4u);
  EXPECT_STREQ(got, "ping");
  // Pipes are no files: a file-only call refuses them.
  EXPECT_EQ(SetFilePointer(reader, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(CloseHandle(writer), 1);
  EXPECT_EQ(ReadFile(reader, got, sizeof got, &done, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
  EXPECT_EQ(done, 0u);

  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  reader = win_handle_value_of_fd(ends[0]);
  writer = win_handle_value_of_fd(ends[1]);
  EXPECT_EQ(CloseHandle(reader), 1);
  EXPECT_EQ(WriteFile(writer, "lost", 4, &done, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_DATA);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
  EXPECT_EQ(CloseHandle(writer), 1);
}

TEST_F(FilesTest, DescriptorOfAHandleBelongsToTheRunTimeLibrary) {
  HANDLE file = CreateFileA("C:\\crt.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), 0);
  ASSERT_EQ(fd, win_fd_of_handle_value(file));
  EXPECT_EQ(_get_osfhandle(fd), reinterpret_cast<intptr_t>(file));
  EXPECT_EQ(win_write(fd, "crt", 3), 3);
  // Closing the handle now leaves the descriptor to its new owner.
  EXPECT_EQ(CloseHandle(file), 1);
  EXPECT_EQ(win_write(fd, "!", 1), 1);
  EXPECT_EQ(win_close(fd), 0);
  EXPECT_EQ(read_file(native("crt.dat")), "crt!");
  EXPECT_EQ(_open_osfhandle(reinterpret_cast<intptr_t>(file), 0), -1);
  EXPECT_EQ(errno, EBADF);
}

// ---- Whole files ----

TEST_F(FilesTest, CopyFileToAndOverNamesOfTheLongestLength) {
  // The temporary of a copy over a name of 255 characters is itself a name
  // the file system takes.
  const std::string longest = "L" + std::string(250, 'n') + ".bin";
  ASSERT_EQ(longest.size(), 255u);
  const std::string target = "C:\\" + longest;
  for (BOOL fail_if_exists : {1, 0}) {  // made new, then written over
    const std::string content = fail_if_exists ? "new" : "newer";
    write_file(native("src.bin"), content);
    EXPECT_EQ(CopyFileA("C:\\src.bin", target.c_str(), fail_if_exists), 1) << fail_if_exists;
    EXPECT_EQ(read_file(native(longest)), content);
  }
  EXPECT_EQ(names_in(root_.drive_c()), (std::vector<std::string>{longest, "src.bin"}));
}

TEST_F(FilesTest, CopyFileKeepsContentModeAndTime) {
  const std::string content = pattern_text(3 * 1024 * 1024 + 17);
  write_file(native("src.bin"), content);
  ASSERT_EQ(chmod(native("src.bin").c_str(), 0750), 0);
  const struct timespec times[2] = {{1111111111, 0}, {1222222222, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, native("src.bin").c_str(), times, 0), 0);
  EXPECT_EQ(CopyFileA("C:\\src.bin", "C:\\dst.bin", 1), 1);
  EXPECT_EQ(read_file(native("dst.bin")), content);
  EXPECT_EQ(mode_of(native("dst.bin")), 0750u);
  struct stat info;
  ASSERT_EQ(stat(native("dst.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mtim.tv_sec, 1222222222);
  EXPECT_EQ(info.st_mtim.tv_nsec, 500);
  // A world-writable source gives a copy that is not.
  write_file(native("open.txt"), "o");
  ASSERT_EQ(chmod(native("open.txt").c_str(), 0666), 0);
  EXPECT_EQ(CopyFileA("C:\\open.txt", "C:\\open2.txt", 0), 1);
  EXPECT_EQ(mode_of(native("open2.txt")), 0644u);
  EXPECT_EQ(names_in(root_.drive_c()),
            (std::vector<std::string>{"dst.bin", "open.txt", "open2.txt", "src.bin"}));
}

TEST_F(FilesTest, ReplacementFilesLieBesideTheTargetWithItsMode) {
  write_file(native("t.txt"), "t");
  ASSERT_EQ(chmod(native("t.txt").c_str(), 0640), 0);
  char temp[MAX_PATH];
  ASSERT_EQ(win_create_replacement_file("C:\\t.txt", temp, sizeof temp), 1);
  const std::string name = temp;
  EXPECT_EQ(name.rfind("C:\\", 0), 0u) << name;
  EXPECT_EQ(name.find('\\', 3), std::string::npos) << name;
  char native_temp[MAX_PATH];
  ASSERT_EQ(win_to_native_path(temp, native_temp, sizeof native_temp), 1);
  EXPECT_EQ(mode_of(native_temp), 0640u);
  EXPECT_EQ(read_file(native("t.txt")), "t") << "the target is not touched";
  // No target: the mode a new file gets; a world-writable target gives none.
  const mode_t saved_mask = umask(022);
  ASSERT_EQ(win_create_replacement_file("C:\\new.txt", temp, sizeof temp), 1);
  ASSERT_EQ(win_to_native_path(temp, native_temp, sizeof native_temp), 1);
  EXPECT_EQ(mode_of(native_temp), 0644u);
  umask(saved_mask);
  write_file(native("open.txt"), "o");
  ASSERT_EQ(chmod(native("open.txt").c_str(), 0666), 0);
  ASSERT_EQ(win_create_replacement_file("C:\\open.txt", temp, sizeof temp), 1);
  ASSERT_EQ(win_to_native_path(temp, native_temp, sizeof native_temp), 1);
  EXPECT_EQ(mode_of(native_temp), 0644u);
  EXPECT_EQ(win_create_replacement_file("C:\\none\\x.txt", temp, sizeof temp), 0);
  // An injected create fault makes nothing.
  const auto before = std::distance(fs::directory_iterator(native("")), fs::directory_iterator());
  win_fault_set(WinFaultKind::create, 1);
  EXPECT_EQ(win_create_replacement_file("C:\\t.txt", temp, sizeof temp), 0);
  win_fault_reset();
  EXPECT_EQ(std::distance(fs::directory_iterator(native("")), fs::directory_iterator()), before);
}

TEST_F(FilesTest, CopyFileRefusalsLeaveTheTargetAlone) {
  write_file(native("src.txt"), "new");
  write_file(native("ro.txt"), "read-only");
  ASSERT_EQ(chmod(native("ro.txt").c_str(), 0444), 0);
  write_file(native("rw.txt"), "old");
  fs::create_directories(native("dir"));
  struct Case {
    const char* from;
    const char* to;
    BOOL fail_if_exists;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"C:\\src.txt", "C:\\rw.txt", 1, 0, ERROR_FILE_EXISTS},
      {"C:\\src.txt", "C:\\ro.txt", 0, 0, ERROR_ACCESS_DENIED},
      {"C:\\src.txt", "C:\\dir", 0, 0, ERROR_ACCESS_DENIED},
      {"C:\\dir", "C:\\x.txt", 0, 0, ERROR_ACCESS_DENIED},
      {"C:\\missing.txt", "C:\\x.txt", 0, 0, ERROR_FILE_NOT_FOUND},
      {"C:\\nodir\\a.txt", "C:\\x.txt", 0, 0, ERROR_PATH_NOT_FOUND},
      {"C:\\src.txt", "C:\\nodir\\x.txt", 0, 0, ERROR_PATH_NOT_FOUND},
      {"C:\\SRC.TXT", "C:\\rw.txt", 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    SetLastError(0);
    EXPECT_EQ(CopyFileA(c.from, c.to, c.fail_if_exists), c.result);
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_EQ(read_file(native("ro.txt")), "read-only");
  EXPECT_EQ(read_file(native("rw.txt")), "new");
  EXPECT_FALSE(fs::exists(native("x.txt")));
  EXPECT_EQ(names_in(root_.drive_c()),
            (std::vector<std::string>{"dir", "ro.txt", "rw.txt", "src.txt"}));
}

TEST_F(FilesTest, FailedCopyLeavesNothingUnderTheTargetName) {
  const std::string content = pattern_text(3 * 1024 * 1024);
  write_file(native("src.bin"), content);
  struct Case {
    WinFaultKind kind;
    int nth;
    DWORD error;
  } cases[] = {
      {WinFaultKind::write, 1, ERROR_DISK_FULL},
      {WinFaultKind::write, 2, ERROR_DISK_FULL},
      {WinFaultKind::write, 3, ERROR_DISK_FULL},
      {WinFaultKind::rename, 1, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    for (bool target_there : {false, true}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(c.kind)) + ":" + std::to_string(c.nth) +
                   (target_there ? " over a target" : ""));
      fs::remove(native("dst.bin"));
      if (target_there) write_file(native("dst.bin"), "the old target");
      win_fault_set(c.kind, c.nth);
      EXPECT_EQ(CopyFileA("C:\\src.bin", "C:\\dst.bin", 0), 0);
      EXPECT_EQ(GetLastError(), c.error);
      win_fault_reset();
      if (target_there) {
        EXPECT_EQ(read_file(native("dst.bin")), "the old target");
      } else {
        EXPECT_FALSE(fs::exists(native("dst.bin")));
      }
      const size_t expected = target_there ? 2 : 1;
      EXPECT_EQ(names_in(root_.drive_c()).size(), expected);  // no temporary file left
    }
  }
  EXPECT_EQ(CopyFileA("C:\\src.bin", "C:\\dst.bin", 0), 1);
  EXPECT_EQ(read_file(native("dst.bin")), content);
}

TEST_F(FilesTest, MoveFileRefusesAnExistingTargetUnlessAsked) {
  struct Case {
    const char* from;
    const char* to;
    DWORD flags;  // ~0: MoveFileA
    BOOL result;
    DWORD error;
    const char* to_content;  // NULL: a directory or nothing
    bool to_is_directory = false;
  } cases[] = {
      {"C:\\a.txt", "C:\\b.txt", ~0u, 0, ERROR_ALREADY_EXISTS, "b"},
      {"C:\\a.txt", "C:\\b.txt", 0, 0, ERROR_ALREADY_EXISTS, "b"},
      {"C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING, 1, 0, "a"},
      {"C:\\a.txt", "C:\\dir", MOVEFILE_REPLACE_EXISTING, 0, ERROR_ACCESS_DENIED, nullptr},
      {"C:\\a.txt", "C:\\ro.txt", MOVEFILE_REPLACE_EXISTING, 0, ERROR_ACCESS_DENIED, "r"},
      {"C:\\a.txt", "C:\\ro.txt", ~0u, 0, ERROR_ALREADY_EXISTS, "r"},
      {"C:\\a.txt", "C:\\new.txt", ~0u, 1, 0, "a"},
      {"C:\\a.txt", "C:\\A.txt", ~0u, 1, 0, "a"},
      {"C:\\A.TXT", "C:\\dir\\a.txt", ~0u, 1, 0, "a"},
      {"C:\\dir", "C:\\dir2", ~0u, 1, 0, nullptr, true},
      {"C:\\missing.txt", "C:\\new.txt", ~0u, 0, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to + " " + std::to_string(c.flags));
    fs::remove_all(native("dir"));
    fs::remove_all(native("dir2"));
    fs::remove_all(native("new.txt"));
    fs::create_directories(native("dir"));
    write_file(native("a.txt"), "a");
    write_file(native("b.txt"), "b");
    fs::remove(native("ro.txt"));
    write_file(native("ro.txt"), "r");
    ASSERT_EQ(chmod(native("ro.txt").c_str(), 0444), 0);
    const BOOL result =
        c.flags == ~0u ? MoveFileA(c.from, c.to) : MoveFileExA(c.from, c.to, c.flags);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_EQ(GetLastError(), c.error);
      EXPECT_EQ(read_file(native("a.txt")), "a");
    }
    char to[4096];
    ASSERT_EQ(win_to_native_path(c.to, to, sizeof to), 1);
    if (c.to_content != nullptr) {
      EXPECT_EQ(read_file(to), c.to_content);
    }
    EXPECT_EQ(fs::is_directory(to), c.to_is_directory || std::string(c.to) == "C:\\dir");
  }
  // An injected rename fault fails the move and leaves both names.
  win_fault_set(WinFaultKind::rename, 1);
  EXPECT_EQ(MoveFileExA("C:\\a.txt", "C:\\b.txt", MOVEFILE_REPLACE_EXISTING), 0);
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(read_file(native("a.txt")), "a");
  EXPECT_EQ(read_file(native("b.txt")), "b");
}

TEST_F(FilesTest, MoveAcrossDevicesCopiesFilesOnly) {
  char shm_dir[] = "/dev/shm/zelmove.XXXXXX";
  if (mkdtemp(shm_dir) == nullptr) GTEST_SKIP() << "no /dev/shm";
  struct stat here;
  struct stat there;
  ASSERT_EQ(stat(root_.drive_c().c_str(), &here), 0);
  ASSERT_EQ(stat(shm_dir, &there), 0);
  if (here.st_dev == there.st_dev) {
    fs::remove_all(shm_dir);
    GTEST_SKIP() << "one device only";
  }
  setenv("ZEL_DRIVE_E", shm_dir, 1);
  win_platform_reset();
  write_file(native("a.txt"), "across");
  ASSERT_EQ(chmod(native("a.txt").c_str(), 0640), 0);
  fs::create_directories(native("dir"));
  EXPECT_EQ(MoveFileExA("C:\\a.txt", "E:\\a.txt", 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(MoveFileExA("C:\\dir", "E:\\dir", MOVEFILE_COPY_ALLOWED), 0);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_EQ(MoveFileA("C:\\a.txt", "E:\\a.txt"), 1);
  EXPECT_FALSE(fs::exists(native("a.txt")));
  EXPECT_EQ(read_file(std::string(shm_dir) + "/a.txt"), "across");
  EXPECT_EQ(mode_of(std::string(shm_dir) + "/a.txt"), 0640u);
  fs::remove_all(shm_dir);
}

TEST_F(FilesTest, DeleteAndDirectoryCallsKeepWin32Rules) {
  write_file(native("f.txt"), "f");
  write_file(native("ro.txt"), "r");
  ASSERT_EQ(chmod(native("ro.txt").c_str(), 0444), 0);
  fs::create_directories(native("full/sub"));
  fs::create_directories(native("empty"));
  fs::create_directories(native("locked"));
  ASSERT_EQ(chmod(native("locked").c_str(), 0555), 0);
  struct Case {
    const char* call;
    const char* name;
    BOOL result;
    DWORD error;
  } cases[] = {
      {"delete", "C:\\ro.txt", 0, ERROR_ACCESS_DENIED},
      {"delete", "C:\\empty", 0, ERROR_ACCESS_DENIED},
      {"delete", "C:\\missing.txt", 0, ERROR_FILE_NOT_FOUND},
      {"delete", "C:\\nodir\\x.txt", 0, ERROR_PATH_NOT_FOUND},
      {"delete", "C:\\F.TXT", 1, 0},
      {"mkdir", "C:\\empty", 0, ERROR_ALREADY_EXISTS},
      {"mkdir", "C:\\nodir\\x", 0, ERROR_PATH_NOT_FOUND},
      {"mkdir", "C:\\made\\", 1, 0},
      {"rmdir", "C:\\full", 0, ERROR_DIR_NOT_EMPTY},
      {"rmdir", "C:\\ro.txt", 0, 267},  // ERROR_DIRECTORY
      {"rmdir", "C:\\missing", 0, ERROR_FILE_NOT_FOUND},
      {"rmdir", "C:\\locked", 0, ERROR_ACCESS_DENIED},
      {"rmdir", "C:\\EMPTY\\", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + c.name);
    const std::string call = c.call;
    SetLastError(0);
    BOOL result = 0;
    if (call == "delete") {
      result = DeleteFileA(c.name);
    } else if (call == "mkdir") {
      result = CreateDirectoryA(c.name, nullptr);
    } else {
      result = RemoveDirectoryA(c.name);
    }
    EXPECT_EQ(result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), c.error);
    }
  }
  EXPECT_FALSE(fs::exists(native("f.txt")));
  EXPECT_TRUE(fs::exists(native("ro.txt")));
  EXPECT_EQ(mode_of(native("made")), 0755u);
  EXPECT_FALSE(fs::exists(native("empty")));
  win_fault_set(WinFaultKind::create, 1);
  EXPECT_EQ(CreateDirectoryA("C:\\faulted", nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(fs::exists(native("faulted")));
}

TEST_F(FilesTest, AttributesSetReadOnlyNeverWorldWritable) {
  struct Case {
    const char* file;
    mode_t start;
    DWORD attributes;
    BOOL result;
    mode_t after;
  } cases[] = {
      {"f.txt", 0644, FILE_ATTRIBUTE_READONLY, 1, 0444},
      {"f.txt", 0664, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 1, 0444},
      {"f.txt", 0444, FILE_ATTRIBUTE_NORMAL, 1, 0644},
      {"f.txt", 0440, FILE_ATTRIBUTE_ARCHIVE, 1, 0640},
      {"f.txt", 0555, 0, 1, 0755},
      {"f.txt", 0644, FILE_ATTRIBUTE_HIDDEN, 0, 0644},
      {".dot", 0444, FILE_ATTRIBUTE_HIDDEN, 1, 0644},
      {".dot", 0644, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY, 1, 0444},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.attributes));
    write_file(native(c.file), "x");
    ASSERT_EQ(chmod(native(c.file).c_str(), c.start), 0);
    const std::string name = std::string("C:\\") + c.file;
    EXPECT_EQ(SetFileAttributesA(name.c_str(), c.attributes), c.result);
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(mode_of(native(c.file)), c.after);
    const DWORD read_only = (GetFileAttributesA(name.c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(read_only != 0, (c.after & 0200) == 0);
  }
  EXPECT_EQ(SetFileAttributesA("C:\\missing.txt", FILE_ATTRIBUTE_NORMAL), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, AttributesOfLinksPipesAndDanglingLinks) {
  fs::create_directories(native("kinds/dir"));
  write_file(native("kinds/file.txt"), "x");
  ASSERT_EQ(symlink("file.txt", native("kinds/to_file").c_str()), 0);
  ASSERT_EQ(symlink("dir", native("kinds/to_dir").c_str()), 0);
  ASSERT_EQ(symlink("gone.txt", native("kinds/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(native("kinds/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(native("kinds/ro_fifo").c_str(), 0444), 0);
  const DWORD link = FILE_ATTRIBUTE_REPARSE_POINT;
  struct Case {
    const char* name;
    DWORD attributes;  // GetFileAttributesA
    DWORD found;       // the search's data
  } cases[] = {
      {"file.txt", FILE_ATTRIBUTE_ARCHIVE, FILE_ATTRIBUTE_ARCHIVE},
      {"to_file", FILE_ATTRIBUTE_ARCHIVE | link, FILE_ATTRIBUTE_ARCHIVE},
      {"to_dir", FILE_ATTRIBUTE_DIRECTORY | link, FILE_ATTRIBUTE_DIRECTORY},
      // A link to nothing is still there to be listed and deleted.
      {"dangling", FILE_ATTRIBUTE_ARCHIVE | link, FILE_ATTRIBUTE_ARCHIVE},
      {"fifo", FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL},
      {"ro_fifo", FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string("C:\\kinds\\") + c.name;
    EXPECT_EQ(GetFileAttributesA(name.c_str()), c.attributes);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(name.c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, c.found);
    EXPECT_EQ(FindClose(search), 1);
  }
  EXPECT_EQ(DeleteFileA("C:\\kinds\\dangling"), 1);
  EXPECT_EQ(GetFileAttributesA("C:\\kinds\\dangling"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// ---- Searches ----

class FindTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    fs::create_directories(native("list/sub"));
    for (const std::string& name : files_) write_file(native("list/" + name), "12345");
  }
  // Every name a search finds, in the order found.
  std::vector<std::string> found(const char* pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    SetLastError(0);
    HANDLE search = FindFirstFileA(pattern, &data);
    if (search == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return names;
    }
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileA(search, &data) != 0);
    *error = GetLastError();
    EXPECT_EQ(FindClose(search), 1);
    return names;
  }
  static std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  }

  const std::string long_name_ = std::string(80, 'L') + ".txt";
  const std::string longest_name_ = std::string(251, 'M') + ".txt";
  const std::vector<std::string> files_ = {"a.txt", "B.TXT",   "abc",      "abc.def.ghi",
                                           "x.c",   ".hidden", long_name_, longest_name_};
};

TEST_F(FindTest, PatternsMatchAsWindowsReadsThem) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    Names names;  // sorted
  } cases[] = {
      {"C:\\list\\*.txt", {"B.TXT", long_name_, longest_name_, "a.txt"}},
      {"C:\\list\\?.TXT", {"B.TXT", "a.txt"}},
      {"C:\\list\\a?c", {"abc"}},
      {"C:\\list\\abc.*", {"abc", "abc.def.ghi"}},
      {"C:\\list\\*.", {".", "..", "abc", "sub"}},
      {"C:\\list\\abc??", {"abc"}},
      {"C:\\list\\a??.txt", {"a.txt"}},
      {"C:\\list\\*.?", {".", "..", "abc", "sub", "x.c"}},
      {"C:\\list\\*.*",
       {".", "..", ".hidden", "B.TXT", long_name_, longest_name_, "a.txt", "abc", "abc.def.ghi",
        "sub", "x.c"}},
      {"C:\\list\\*.ghi", {"abc.def.ghi"}},
      {"C:\\list\\?bc", {"abc"}},
      {"C:\\list\\A.TXT", {"a.txt"}},
      {"C:\\list\\*def*", {"abc.def.ghi"}},
      {"C:\\list\\.h*", {".hidden"}},
      {"C:/list/s*", {"sub"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    DWORD error = 0;
    EXPECT_EQ(sorted(found(c.pattern, &error)), c.names);
    EXPECT_EQ(error, ERROR_NO_MORE_FILES);
  }
}

TEST_F(FindTest, EveryNameComesWholeWithDotsFirst) {
  DWORD error = 0;
  for (const char* pattern : {"C:\\list\\*.*", "C:\\LIST\\*"}) {
    SCOPED_TRACE(pattern);
    const std::vector<std::string> names = found(pattern, &error);
    ASSERT_EQ(names.size(), files_.size() + 3);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    std::vector<std::string> expected = files_;
    expected.push_back("sub");
    EXPECT_EQ(sorted(std::vector<std::string>(names.begin() + 2, names.end())), sorted(expected));
  }
  // A drive's root shows neither "." nor "..".
  EXPECT_EQ(found("C:\\*", &error), std::vector<std::string>{"list"});
  ASSERT_EQ(SetCurrentDirectoryA("C:\\list"), 1);
  EXPECT_EQ(found("*.c", &error), std::vector<std::string>{"x.c"});
}

TEST_F(FindTest, FoundDataDescribesTheEntry) {
  ASSERT_EQ(chmod(native("list/x.c").c_str(), 0444), 0);
  const struct timespec times[2] = {{0, UTIME_NOW}, {1300000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, native("list/x.c").c_str(), times, 0), 0);
  struct Case {
    const char* pattern;
    DWORD attributes;
    DWORD size;
  } cases[] = {
      {"C:\\list\\x.c", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 5},
      {"C:\\list\\sub", FILE_ATTRIBUTE_DIRECTORY, 0},
      {"C:\\list\\.hidden", FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(c.pattern, &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, c.attributes);
    EXPECT_EQ(data.nFileSizeLow, c.size);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(FindClose(search), 1);
  }
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA("C:\\list\\X.C", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(win_unix_of_filetime(data.ftLastWriteTime), 1300000000);
  EXPECT_EQ(FindNextFileA(search, &data), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_EQ(FindClose(search), 1);
  EXPECT_EQ(FindClose(search), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FindTest, SearchesThatFindNothing) {
  struct Case {
    const char* pattern;
    DWORD error;
  } cases[] = {
      {"C:\\list\\*.zip", ERROR_FILE_NOT_FOUND},  {"C:\\list\\", ERROR_FILE_NOT_FOUND},
      {"C:\\list\\abcd", ERROR_FILE_NOT_FOUND},   {"C:\\nodir\\*.*", ERROR_PATH_NOT_FOUND},
      {"C:\\list\\x.c\\*", ERROR_PATH_NOT_FOUND}, {"Q:\\*.*", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA(c.pattern, &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(FindNextFileA(INVALID_HANDLE_VALUE, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(FileTime, CountsHundredNanosecondsSince1601) {
  struct Case {
    int64_t seconds;
    uint64_t units;
  } cases[] = {
      {0, 116444736000000000ull},
      {1, 116444736010000000ull},
      {1700000000, 133444736000000000ull},
      {-11644473600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    const FILETIME time = win_filetime_of_unix(c.seconds);
    EXPECT_EQ((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime, c.units);
    EXPECT_EQ(win_unix_of_filetime(time), c.seconds);
  }
}

// ---- Volumes ----

TEST(FreeSpace, CountsAreClampedToThirtyTwoBits) {
  struct Case {
    uint64_t value;
    DWORD clamped;
  } cases[] = {
      {0, 0},
      {12345, 12345},
      {0xFFFFFFFEull, 0xFFFFFFFEu},
      {0xFFFFFFFFull, 0xFFFFFFFFu},
      {0x100000000ull, 0xFFFFFFFFu},
      {~0ull, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(win_clamp_dword(c.value), c.clamped) << c.value;
}

// The free bytes of the volume of `path` now.
uint64_t free_bytes_of(const std::string& path) {
  struct statvfs volume;
  EXPECT_EQ(statvfs(path.c_str(), &volume), 0);
  return static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize;
}

// Other programs may write to the volume while a test reads it: a value read
// through the calls must lie between the free space seen just before and just
// after, give or take what such a program writes meanwhile.
void expect_free_space_near(uint64_t got, uint64_t before, uint64_t after) {
  constexpr uint64_t kDrift = uint64_t{64} << 20;
  const uint64_t low = std::min(before, after);
  const uint64_t high = std::max(before, after);
  EXPECT_GE(got + kDrift, low);
  EXPECT_LE(got, high + kDrift);
}

TEST_F(FilesTest, FreeSpaceOfADrive) {
  struct statvfs volume;
  ASSERT_EQ(statvfs(root_.drive_c().c_str(), &volume), 0);
  DWORD sectors = 0;
  DWORD bytes = 0;
  DWORD free_clusters = 0;
  DWORD total_clusters = 0;
  uint64_t before = free_bytes_of(root_.drive_c());
  ASSERT_EQ(GetDiskFreeSpaceA("C:\\", &sectors, &bytes, &free_clusters, &total_clusters), 1);
  uint64_t after = free_bytes_of(root_.drive_c());
  EXPECT_EQ(sectors, 8u);
  EXPECT_EQ(bytes, 512u);
  if (after / 4096 < 0xFFFFFFFFu) {
    expect_free_space_near(uint64_t{free_clusters} * 4096, before, after);
  } else {
    EXPECT_EQ(free_clusters, 0xFFFFFFFFu);
  }
  EXPECT_LE(free_clusters, total_clusters);
  EXPECT_EQ(GetDiskFreeSpaceA(nullptr, &sectors, &bytes, &free_clusters, nullptr), 1);
  uint64_t caller = 0;
  uint64_t total = 0;
  uint64_t all_free = 0;
  before = free_bytes_of(root_.drive_c());
  ASSERT_EQ(GetDiskFreeSpaceExA("C:\\", &caller, &total, &all_free), 1);
  after = free_bytes_of(root_.drive_c());
  expect_free_space_near(caller, before, after);
  EXPECT_EQ(total, static_cast<uint64_t>(volume.f_blocks) * volume.f_frsize);
  EXPECT_LE(caller, all_free);
  EXPECT_EQ(GetDiskFreeSpaceExA("C:\\nodir\\", &caller, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetDiskFreeSpaceA("Q:\\", &sectors, &bytes, &free_clusters, &total_clusters), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, VolumeInformationNamesTheFileSystemOfTheDrive) {
  fs::create_directories(root_.root() + "/cd");
  setenv("ZEL_DRIVE_D", (root_.root() + "/cd;CDFS").c_str(), 1);
  win_platform_reset();
  struct Case {
    const char* root;
    const char* volume;
    const char* fs_name;
  } cases[] = {{"C:\\", "C", "NTFS"}, {"d:\\", "D", "CDFS"}, {"Z:\\", "Z", "NTFS"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    char volume[16] = {};
    char fs_name[16] = {};
    DWORD serial = 0;
    DWORD max_component = 0;
    DWORD flags = 7;
    ASSERT_EQ(GetVolumeInformationA(c.root, volume, sizeof volume, &serial, &max_component, &flags,
                                    fs_name, sizeof fs_name),
              1);
    EXPECT_STREQ(volume, c.volume);
    EXPECT_STREQ(fs_name, c.fs_name);
    EXPECT_EQ(max_component, 255u);
    EXPECT_EQ(flags, 0u);
  }
  char small[4];
  EXPECT_EQ(
      GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, small, sizeof small), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(GetVolumeInformationA("Q:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, LogicalDrivesListTheMappedDrivesInOrder) {
  fs::create_directories(root_.root() + "/cd");
  fs::create_directories(root_.root() + "/a");
  setenv("ZEL_DRIVE_D", (root_.root() + "/cd;CDFS").c_str(), 1);
  setenv("ZEL_DRIVE_A", (root_.root() + "/a").c_str(), 1);
  win_platform_reset();
  const std::string want("A:\\\0C:\\\0D:\\\0Z:\\\0\0", 17);
  char buffer[64];
  memset(buffer, 'x', sizeof buffer);
  ASSERT_EQ(GetLogicalDriveStringsA(sizeof buffer, buffer), 16u);
  EXPECT_EQ(std::string(buffer, 17), want);
  // Too small, by one and by all: the size it needs, nothing written.
  memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(GetLogicalDriveStringsA(16, buffer), 17u);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(GetLogicalDriveStringsA(0, nullptr), 17u);
}

// A drive's sizes from its test settings, beside the file-system name, in
// both volume calls; a malformed size gives none.
TEST_F(FilesTest, DriveSettingsGiveTheVolumesSizes) {
  fs::create_directories(root_.root() + "/f");
  fs::create_directories(root_.root() + "/cd");
  setenv("ZEL_DRIVE_E", (root_.root() + "/f;FAT;104857600;52428800").c_str(), 1);
  setenv("ZEL_DRIVE_F", (root_.root() + "/f;NTFS;8589934592;6442450944").c_str(), 1);
  setenv("ZEL_DRIVE_G", (root_.root() + "/cd;FAT;12x;5").c_str(), 1);
  win_platform_reset();
  uint64_t caller = 0;
  uint64_t total = 0;
  uint64_t all_free = 0;
  ASSERT_EQ(GetDiskFreeSpaceExA("E:\\", &caller, &total, &all_free), 1);
  EXPECT_EQ(caller, 52428800u);
  EXPECT_EQ(total, 104857600u);
  EXPECT_EQ(all_free, 52428800u);
  char fs_name[16] = {};
  ASSERT_EQ(GetVolumeInformationA("E:\\", nullptr, 0, nullptr, nullptr, nullptr, fs_name,
                                  sizeof fs_name),
            1);
  EXPECT_STREQ(fs_name, "FAT");
  DWORD free_clusters = 0;
  DWORD total_clusters = 0;
  ASSERT_EQ(GetDiskFreeSpaceA("E:\\", nullptr, nullptr, &free_clusters, &total_clusters), 1);
  EXPECT_EQ(free_clusters, 52428800u / 4096);
  EXPECT_EQ(total_clusters, 104857600u / 4096);
  // 8 GB: the 64-bit call gives it whole; a directory below the root too.
  fs::create_directories(root_.root() + "/f/sub");
  ASSERT_EQ(GetDiskFreeSpaceExA("F:\\sub", &caller, &total, nullptr), 1);
  EXPECT_EQ(caller, uint64_t{6442450944});
  EXPECT_EQ(total, uint64_t{8589934592});
  EXPECT_EQ(win_drive_space('G', nullptr, nullptr), 0);
  EXPECT_EQ(win_drive_space('C', nullptr, nullptr), 0);
}

// ---- Owners and groups ----

std::string user_name_of(uid_t uid) {
  const struct passwd* entry = getpwuid(uid);
  return entry != nullptr ? entry->pw_name : "";
}

std::string group_name_of(gid_t gid) {
  const struct group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : "";
}

TEST_F(FilesTest, OwnerAndGroupOfAFileByName) {
  write_file(native("own.txt"), "x");
  struct stat info;
  ASSERT_EQ(stat(native("own.txt").c_str(), &info), 0);
  // Caller buffers need not be aligned.
  alignas(8) BYTE buffer[101];
  auto* descriptor = reinterpret_cast<SECURITY_DESCRIPTOR*>(buffer + 1);
  DWORD needed = 0;
  const DWORD both = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION;
  EXPECT_EQ(GetFileSecurityA("C:\\own.txt", both, descriptor, 4, &needed), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_LE(needed, 100u);
  ASSERT_EQ(GetFileSecurityA("C:\\OWN.TXT", both, descriptor, 100, &needed), 1);
  PSID owner = nullptr;
  PSID group = nullptr;
  BOOL defaulted = 1;
  ASSERT_EQ(GetSecurityDescriptorOwner(descriptor, &owner, &defaulted), 1);
  ASSERT_EQ(GetSecurityDescriptorGroup(descriptor, &group, &defaulted), 1);
  EXPECT_EQ(defaulted, 0);
  ASSERT_NE(owner, nullptr);
  ASSERT_NE(group, nullptr);

  struct Case {
    PSID sid;
    std::string name;
    SID_NAME_USE use;
  } cases[] = {{owner, user_name_of(info.st_uid), SidTypeUser},
               {group, group_name_of(info.st_gid), SidTypeGroup}};
  char computer[256];
  DWORD computer_size = sizeof computer;
  ASSERT_EQ(GetComputerNameA(computer, &computer_size), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char name[33];
    DWORD name_size = 2;
    char domain[33];
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use = SidTypeGroup;
    EXPECT_EQ(LookupAccountSidA(nullptr, c.sid, name, &name_size, domain, &domain_size, &use), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(name_size, c.name.size() + 1);
    name_size = sizeof name;
    domain_size = sizeof domain;
    ASSERT_EQ(LookupAccountSidA(nullptr, c.sid, name, &name_size, domain, &domain_size, &use), 1);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(name_size, c.name.size());
    EXPECT_STREQ(domain, computer);
    EXPECT_EQ(use, c.use);
  }
}

TEST_F(FilesTest, AccountNamesGiveIdentifiers) {
  const std::string user = user_name_of(geteuid());
  ASSERT_FALSE(user.empty());
  char computer[256];
  DWORD computer_size = sizeof computer;
  ASSERT_EQ(GetComputerNameA(computer, &computer_size), 1);
  // A group that no user shares its name with.
  std::string group_only;
  for (const char* name : {"tty", "disk", "adm", "users", "staff"}) {
    if (getgrnam(name) != nullptr && getpwnam(name) == nullptr) {
      group_only = name;
      break;
    }
  }
  struct Case {
    std::string name;
    const char* system;
    BOOL result;
    SID_NAME_USE use;
    uint32_t id;
  } cases[] = {
      {user, nullptr, 1, SidTypeUser, static_cast<uint32_t>(geteuid())},
      {std::string(computer) + "\\" + user, nullptr, 1, SidTypeUser,
       static_cast<uint32_t>(geteuid())},
      {"no-such-account-zel", nullptr, 0, SidTypeUser, 0},
      {user, "\\\\elsewhere-zel", 0, SidTypeUser, 0},
      {"elsewhere-zel\\" + user, nullptr, 0, SidTypeUser, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    alignas(8) BYTE buffer[sizeof(SID) + 1];
    auto* sid = reinterpret_cast<PSID>(buffer + 1);
    DWORD sid_size = sizeof(SID);
    char domain[64];
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use = SidTypeGroup;
    EXPECT_EQ(
        LookupAccountNameA(c.system, c.name.c_str(), sid, &sid_size, domain, &domain_size, &use),
        c.result);
    if (c.result == 0) {
      EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
      continue;
    }
    SID found;
    memcpy(&found, sid, sizeof found);
    EXPECT_EQ(use, c.use);
    EXPECT_EQ(found.id, c.id);
    EXPECT_STREQ(domain, computer);
  }
  if (!group_only.empty()) {
    SID sid;
    DWORD sid_size = sizeof sid;
    char domain[64];
    DWORD domain_size = sizeof domain;
    SID_NAME_USE use = SidTypeUser;
    ASSERT_EQ(LookupAccountNameA(nullptr, group_only.c_str(), &sid, &sid_size, domain, &domain_size,
                                 &use),
              1);
    EXPECT_EQ(use, SidTypeGroup);
    EXPECT_EQ(sid.id, static_cast<uint32_t>(getgrnam(group_only.c_str())->gr_gid));
  }
  SID sid;
  DWORD sid_size = 1;
  DWORD domain_size = 64;
  char domain[64];
  SID_NAME_USE use;
  EXPECT_EQ(LookupAccountNameA(nullptr, user.c_str(), &sid, &sid_size, domain, &domain_size, &use),
            0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(sid_size, sizeof(SID));
}

TEST_F(FilesTest, SetFileSecurityChangesOwnerAndGroup) {
  write_file(native("own.txt"), "x");
  SECURITY_DESCRIPTOR descriptor;
  EXPECT_EQ(InitializeSecurityDescriptor(&descriptor, 2), 0);
  ASSERT_EQ(InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION), 1);
  // A privileged run gives the file away; any other may only keep its own.
  const bool privileged = geteuid() == 0;
  const struct passwd* nobody = getpwnam("nobody");
  const uid_t new_owner = privileged && nobody != nullptr ? nobody->pw_uid : geteuid();
  const gid_t new_group = getegid();
  SID owner = {1, SidTypeUser, static_cast<uint32_t>(new_owner)};
  SID group = {1, SidTypeGroup, static_cast<uint32_t>(new_group)};
  ASSERT_EQ(SetSecurityDescriptorOwner(&descriptor, &owner, 0), 1);
  ASSERT_EQ(SetSecurityDescriptorGroup(&descriptor, &group, 0), 1);
  ASSERT_EQ(SetFileSecurityA("C:\\own.txt", OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION,
                             &descriptor),
            1);
  struct stat info;
  ASSERT_EQ(stat(native("own.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, new_owner);
  EXPECT_EQ(info.st_gid, new_group);
  if (!privileged) {
    SID other = {1, SidTypeUser, 0};
    ASSERT_EQ(SetSecurityDescriptorOwner(&descriptor, &other, 0), 1);
    EXPECT_EQ(SetFileSecurityA("C:\\own.txt", OWNER_SECURITY_INFORMATION, &descriptor), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  // A group identifier is no owner.
  ASSERT_EQ(SetSecurityDescriptorOwner(&descriptor, &group, 0), 1);
  EXPECT_EQ(SetFileSecurityA("C:\\own.txt", OWNER_SECURITY_INFORMATION, &descriptor), 0);
  EXPECT_EQ(SetFileSecurityA("C:\\missing.txt", GROUP_SECURITY_INFORMATION, &descriptor), 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
