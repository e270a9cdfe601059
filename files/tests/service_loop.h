// A server loop for the RPC library's transports, for tests: serves every
// transport the library knows in a thread of its own until it is destroyed.
// Registrations must be made before it starts.
#pragma once
#include <rpc/rpc.h>
#include <sys/select.h>

#include <atomic>
#include <thread>

class ServiceLoop {
 public:
  ServiceLoop() : thread_([this] { run(); }) {}
  ~ServiceLoop() {
    stop_ = true;
    thread_.join();
  }
  ServiceLoop(const ServiceLoop&) = delete;
  ServiceLoop& operator=(const ServiceLoop&) = delete;

 private:
  void run() {
    while (!stop_) {
      fd_set ready = svc_fdset;
      timeval wait = {0, 10000};
      if (select(svc_maxfd + 1, &ready, nullptr, nullptr, &wait) > 0) svc_getreqset(&ready);
    }
  }
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
