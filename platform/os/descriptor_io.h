#pragma once
// Whole transfers through a file descriptor: every byte of a buffer out, or
// everything a file holds in, going on through short transfers and through
// signals that interrupt them.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>

// Writes all `size` bytes to `fd`. Async-signal-safe (write(2) alone, no
// allocation): the crash handler writes its report with it. False when a
// write fails or takes nothing (errno tells why).
bool WriteAll(int fd, const void* data, std::size_t size);

// WriteAll for a socket whose peer may read slowly or not at all: waits for
// room until `deadline` (false then, errno ETIMEDOUT), and a peer that has
// gone is a failure (EPIPE), never a SIGPIPE.
bool SendAll(int fd, const void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

// Reads exactly `size` bytes from a socket, waiting for them until
// `deadline`. False when the peer closes first, a read fails or time is up.
bool ReceiveAll(int fd, void* data, std::size_t size, std::chrono::steady_clock::time_point deadline);

struct FileReadResult {
  bool ok = false;       // the bytes were read
  bool missing = false;  // the file does not exist (not an error for callers that create it)
  std::string bytes;
};

// Everything the file at `path` holds, also where its size is not known
// beforehand (a file of /proc, a pipe) or it grows while it is read.
FileReadResult ReadWholeFile(const std::filesystem::path& path);
