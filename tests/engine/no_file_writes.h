#pragma once
// Lowers this process's file size limit while it lives, so that every file write fails as on a
// full or read-only disk.

#include <sys/resource.h>

#include <csignal>

class NoFileWrites {
 public:
  NoFileWrites() {
    previousSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit tiny = previous_;
    tiny.rlim_cur = 1;
    ::setrlimit(RLIMIT_FSIZE, &tiny);
  }
  ~NoFileWrites() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    ::signal(SIGXFSZ, previousSignal_);
  }
  NoFileWrites(const NoFileWrites&) = delete;
  NoFileWrites& operator=(const NoFileWrites&) = delete;

 private:
  rlimit previous_{};
  sighandler_t previousSignal_;
};
