// A reg_writer process (tests/reg_writer.cpp) started by a test: its output
// on a pipe, read line by line; killed at the end if it still runs.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/process.h"

class WriterProcess {
 public:
  explicit WriterProcess(const std::vector<std::string>& arguments) {
    std::string line;
    win_append_quoted_argument(&line, ZEL_REG_WRITER);
    for (const std::string& argument : arguments)
      win_append_quoted_argument(&line, argument.c_str());
    SECURITY_ATTRIBUTES inheritable = {sizeof(SECURITY_ATTRIBUTES), nullptr, 1};
    HANDLE out_write = nullptr;
    EXPECT_TRUE(CreatePipe(&out_, &out_write, &inheritable, 0));
    SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    started_ = CreateProcessA(nullptr, line.data(), nullptr, nullptr, 1, 0, nullptr, nullptr,
                              &startup, &info_) != 0;
    EXPECT_TRUE(started_) << line;
    CloseHandle(out_write);
  }
  ~WriterProcess() {
    if (started_) {
      kill();
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
    CloseHandle(out_);
  }
  WriterProcess(const WriterProcess&) = delete;
  WriterProcess& operator=(const WriterProcess&) = delete;

  // The next line of output without its end; "" once the output has ended.
  std::string read_line() {
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (ReadFile(out_, &c, 1, &got, nullptr) && got == 1 && c != '\n') line += c;
    return line;
  }
  // The exit code, or STILL_ACTIVE when it has not ended within `milliseconds`.
  DWORD wait(DWORD milliseconds = 60000) {
    DWORD code = STILL_ACTIVE;
    if (started_ && WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0) {
      GetExitCodeProcess(info_.hProcess, &code);
    }
    return code;
  }
  // Ends it at once (SIGKILL) and waits for it.
  void kill() {
    if (!started_ || wait(0) != STILL_ACTIVE) return;
    TerminateProcess(info_.hProcess, 137);
    wait();
  }

 private:
  bool started_ = false;
  HANDLE out_ = nullptr;
  PROCESS_INFORMATION info_ = {};
};
