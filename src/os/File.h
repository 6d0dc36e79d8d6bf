// Operating-system file access for the table engine: positioned reads and
// writes, whole-file locks shared between processes, atomic whole-file writes.
// File_posix.cpp and File_win32.cpp hold the two systems' halves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "os/FileError.h"

namespace os {

class File {
 public:
  File() = default;
  ~File();
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  static File openRead(const std::filesystem::path& p);
  static File openReadWrite(const std::filesystem::path& p);
  // Opens `p` for reading and writing, creating it empty when missing; never
  // through a link. For a file that only carries a lock.
  static File openOrCreate(const std::filesystem::path& p);
  // Writes the parts to a temporary file beside `p`, flushes it and renames it
  // over `p`: readers see the old file or the new one, never a part. `p`
  // itself is replaced, never what a link there names: a link, a pipe, a
  // device or a folder at `p` is refused. The new file keeps the old one's
  // mode and, where the system lets us, its owner. Temporary files of killed
  // writers beside `p` are removed on the way. Not `durable`: not flushed to
  // the disk first (a cache that checks itself when read, for which a crash
  // costs only a rebuild).
  static void writeWholeFile(const std::filesystem::path& p,
                             std::initializer_list<std::pair<const void*, size_t>> parts, bool durable = true);
  // Why a write of this module failed, without the file's name: for callers
  // whose message names the file in their own words.
  struct WriteFailure {
    ErrorKind kind;
    std::string reason;
  };
  // writeWholeFile, answering a failure instead of throwing it.
  static std::optional<WriteFailure> tryWriteWholeFile(const std::filesystem::path& p,
                                                       std::initializer_list<std::pair<const void*, size_t>> parts,
                                                       bool durable = true);
  // Adds `n` bytes at the end of `p` in one write (entries of two programs
  // never mix), creating it when missing; with the refusals of
  // writeWholeFile, and without waiting on a pipe.
  static std::optional<WriteFailure> tryAppend(const std::filesystem::path& p, const void* data, size_t n);

  bool isOpen() const { return handle_ != kClosed; }
  uint64_t size() const;
  // Reads exactly n bytes at off; a short file is a corrupt table.
  void readAt(uint64_t off, void* buf, size_t n) const;
  // As readAt, but returns false instead of throwing when the file is shorter.
  bool readAtMost(uint64_t off, void* buf, size_t n) const;
  void writeAt(uint64_t off, const void* buf, size_t n);
  // The parts one after another from the start of the file.
  void writeParts(std::initializer_list<std::pair<const void*, size_t>> parts);
  void truncate(uint64_t size);
  const std::filesystem::path& path() const { return path_; }
  // True while `p` still names this open file (not replaced by a rename).
  bool isAt(const std::filesystem::path& p) const;

  // Takes the exclusive lock without waiting: false while another open file,
  // of this process or another, holds a lock on it. Held until this File
  // closes, so it dies with the process.
  bool tryLockExclusive();

  // A lock on the whole file, shared (readers) or exclusive (a writer), held
  // by this open file: other processes and other File objects wait for it.
  // A lock taken while this File already holds one (a writer holding the
  // table through a fill) adds to it: asking the system again would turn an
  // exclusive lock into a shared one. An exclusive lock asked under a shared
  // one is refused (State).
  //
  // Another program holding the file is waited for at most kLockWaitMs;
  // then Locked is thrown with a message naming the file.
  static constexpr int kLockWaitMs = 5000;
  class Lock {
   public:
    Lock(const File& f, bool exclusive);
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    const File& f_;
  };

  // While this thread waits for a lock, `notice` is called now and then
  // with the file's path (the window says so in its status line and keeps
  // painting) and once with an empty path when the wait is over. Installed
  // for the calling thread while the object lives.
  class LockWaitNotice {
   public:
    explicit LockWaitNotice(std::function<void(const std::filesystem::path&)> notice);
    ~LockWaitNotice();
    LockWaitNotice(const LockWaitNotice&) = delete;
    LockWaitNotice& operator=(const LockWaitNotice&) = delete;

   private:
    std::function<void(const std::filesystem::path&)> previous_;
  };

 private:
  // A file descriptor on POSIX, a HANDLE on Windows (INVALID_HANDLE_VALUE is -1 too).
  static constexpr intptr_t kClosed = -1;
  void close() noexcept;
 private:
  // The system's lock calls (File_posix / File_win32); lockSystem waits as Lock says.
  void lockSystem(bool exclusive) const;
  bool tryLockSystem(bool exclusive) const;
  void unlockSystem() const noexcept;
  intptr_t handle_ = kClosed;
  mutable int lockDepth_ = 0;
  mutable bool lockExclusive_ = false;
  std::filesystem::path path_;
};

// The one rule for names the suite's case-blind file systems gave: letter
// case is ignored (ASCII and the accented Latin letters of UTF-8 names).
bool sameNameIgnoringCase(std::string_view a, std::string_view b);
// The entry of folder `dir` whose name equals `name` without regard to
// letter case; nullopt when there is none (or no such folder). Throws
// FileError(InvalidArgument) when two entries differ only in letter case:
// there is no telling which one is meant.
std::optional<std::string> findEntryIgnoringCase(const std::filesystem::path& dir, std::string_view name);
// The path whose last part is matched by findEntryIgnoringCase; nullopt when none.
std::optional<std::filesystem::path> findCaseInsensitive(const std::filesystem::path& p);
// Each part of the path matched as findCaseInsensitive does; parts not found
// keep their spelling.
std::filesystem::path resolveCaseInsensitive(const std::filesystem::path& p);

}  // namespace os
