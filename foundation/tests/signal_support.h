// Signal handlers shared by the tests of the signal emulation: one that
// notes the signal it caught, one that does nothing, and an owner that puts
// a signal's handler back as it was.
#pragma once
#include <csignal>

inline volatile sig_atomic_t s_caught = 0;
inline void catch_signal(int signal_number) { s_caught = signal_number; }
inline void other_handler(int) {}

// Puts the handler of one signal back as it was.
class SavedHandler {
 public:
  explicit SavedHandler(int signal_number)
      : signal_(signal_number), saved_(std::signal(signal_number, SIG_DFL)) {}
  ~SavedHandler() { std::signal(signal_, saved_); }
  SavedHandler(const SavedHandler&) = delete;
  SavedHandler& operator=(const SavedHandler&) = delete;

 private:
  int signal_;
  void (*saved_)(int);
};
