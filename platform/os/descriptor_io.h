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

// Reads the file at `path` to its end, also where its size is not known
// beforehand (a file of /proc, a pipe) or it grows while it is read, into
// memory `room` gives: called with the length the buffer must have (first
// the file's size and one more, then more where the file is longer), it
// makes it so, keeping what it holds, and returns its start. The number of
// bytes read, or -1 (errno set; `missing`, when given, tells a file that
// does not exist).
std::ptrdiff_t ReadWholeFileWith(const std::filesystem::path& path, void* buffer,
                                 char* (*room)(void* buffer, std::size_t length), bool* missing);

// Everything the file at `path` holds, read straight into `bytes` (a string,
// or a vector with an allocator of its own). False, and `bytes` empty, when
// it cannot be opened or read.
template <class Bytes>
bool ReadWholeFileInto(const std::filesystem::path& path, Bytes& bytes, bool* missing = nullptr) {
  const auto room = [](void* buffer, std::size_t length) {
    auto& into = *static_cast<Bytes*>(buffer);
    into.resize(length);
    return into.data();
  };
  const std::ptrdiff_t read = ReadWholeFileWith(path, &bytes, room, missing);
  bytes.resize(read < 0 ? 0 : static_cast<std::size_t>(read));
  return read >= 0;
}

struct FileReadResult {
  bool ok = false;       // the bytes were read
  bool missing = false;  // the file does not exist (not an error for callers that create it)
  std::string bytes;
};

// ReadWholeFileInto a string.
FileReadResult ReadWholeFile(const std::filesystem::path& path);
