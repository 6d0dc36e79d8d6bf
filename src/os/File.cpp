// The parts of the file layer that are the same on every system.
#include "os/File.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

namespace os {

namespace fs = std::filesystem;

namespace {

// Lower case of the letters the suite's names use: ASCII and, in UTF-8,
// the accented Latin letters (À..Þ, but not ×).
std::string foldCase(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = char(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const unsigned char n = static_cast<unsigned char>(out[i + 1]);
      // É is C3 89 and becomes C3 A9, é: in this range the small letter lies 0x20 above the
      // capital.
      if (n >= 0x80 && n <= 0x9E && n != 0x97) out[i + 1] = char(n + 0x20);
      // The second byte is consumed here, so it is not looked at as a character of its own.
      ++i;
    }
  }
  return out;
}

}  // namespace

File::~File() { close(); }

File::Lock::Lock(const File& f, bool exclusive) : f_(f) {
  // Nested locks only count. A shared lock under an exclusive one is granted and leaves
  // lockExclusive_ true, since the system still holds the stronger lock.
  if (f.lockDepth_ > 0) {
    if (exclusive && !f.lockExclusive_)
      throw FileError(ErrorKind::State, "Tabela " + f.path_.string() + ": escrita pedida sob uma trava de leitura");
    ++f.lockDepth_;
    return;
  }
  // The depth is set only once the system lock is granted: if lockSystem throws, no Lock object
  // exists to count it down again.
  f.lockSystem(exclusive);
  f.lockDepth_ = 1;
  f.lockExclusive_ = exclusive;
}

namespace {
thread_local std::function<void(const fs::path&)> lockWaitNotice;
}  // namespace

// The earlier notice is kept and put back by the destructor, so notices nest when they are
// destroyed in reverse order of creation.
File::LockWaitNotice::LockWaitNotice(std::function<void(const fs::path&)> notice)
    : previous_(std::exchange(lockWaitNotice, std::move(notice))) {}

File::LockWaitNotice::~LockWaitNotice() { lockWaitNotice = std::move(previous_); }

void File::lockSystem(bool exclusive) const {
  // A free file is locked at once, with no notice at all.
  if (tryLockSystem(exclusive)) return;
  // A copy, so the function being called stays alive even if the thread's notice is replaced
  // during the wait.
  const auto notice = lockWaitNotice;
  // The destructor gives the closing call with an empty path on both ways out, lock obtained or
  // deadline passed.
  struct EndWait {
    const std::function<void(const fs::path&)>& notice;
    ~EndWait() {
      if (notice) notice(fs::path());
    }
  } endWait{notice};
  // The steady clock keeps the limit right when the system time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMs);
  while (!tryLockSystem(exclusive)) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw FileError(ErrorKind::Locked, "Tabela " + path_.string() + ": outro programa está usando a tabela; esperei " +
                                             std::to_string(kLockWaitMs / 1000) +
                                             " segundos e ela não foi liberada. Tente de novo daqui a pouco.");
    if (notice) notice(path_);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

File::Lock::~Lock() {
  // Only the last Lock to go releases the file; inner ones just lower the count.
  if (--f_.lockDepth_ == 0) f_.unlockSystem();
}

File::File(File&& o) noexcept : handle_(o.handle_), path_(std::move(o.path_)) { o.handle_ = kClosed; }

File& File::operator=(File&& o) noexcept {
  // Without this test, assigning a File to itself would close its own handle.
  if (this != &o) {
    close();
    handle_ = o.handle_;
    path_ = std::move(o.path_);
    // The source gives up the handle, or its destructor would close the file now owned here.
    o.handle_ = kClosed;
  }
  return *this;
}

void File::writeWholeFile(const fs::path& p, std::initializer_list<std::pair<const void*, size_t>> parts, bool durable) {
  if (auto failed = tryWriteWholeFile(p, parts, durable)) throw FileError(failed->kind, "Tabela " + p.string() + ": " + failed->reason);
}

// Parts of 10 and 20 bytes land at offsets 0 and 10. Nothing is cut off: bytes of a longer file
// beyond the last part remain.
void File::writeParts(std::initializer_list<std::pair<const void*, size_t>> parts) {
  uint64_t off = 0;
  for (auto& part : parts) {
    writeAt(off, part.first, part.second);
    off += part.second;
  }
}

void File::readAt(uint64_t off, void* buf, size_t n) const {
  if (!readAtMost(off, buf, n))
    throw FileError(ErrorKind::Corrupt, "Tabela " + path_.string() + ": o arquivo termina antes do esperado (truncado)");
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) { return foldCase(a) == foldCase(b); }

std::optional<std::string> findEntryIgnoringCase(const fs::path& dir, std::string_view name) {
  const std::string want = foldCase(name);
  std::vector<std::string> found;
  std::error_code ec;
  // A folder that cannot be read ends the loop through `ec` without throwing; an empty `dir` means
  // the current folder.
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    // UTF-8 on every system (string() is the ANSI code page on Windows).
    const std::u8string u8 = it->path().filename().u8string();
    std::string entry(u8.begin(), u8.end());
    if (foldCase(entry) == want) found.push_back(std::move(entry));
  }
  if (found.empty()) return std::nullopt;
  if (found.size() > 1) {
    // Folder order varies, so sorting makes the message name the same two files each time.
    std::sort(found.begin(), found.end());
    throw FileError(ErrorKind::InvalidArgument, "Os arquivos \"" + found[0] + "\" e \"" + found[1] + "\" da pasta " +
                                                      dir.string() +
                                                      " diferem apenas em maiúsculas e minúsculas; "
                                                      "não é possível saber qual usar.");
  }
  return found.front();
}

std::optional<fs::path> findCaseInsensitive(const fs::path& p) {
  const std::u8string want = p.filename().u8string();
  if (auto e = findEntryIgnoringCase(p.parent_path(), std::string(want.begin(), want.end())))
    return p.parent_path() / std::u8string(e->begin(), e->end());
  return std::nullopt;
}

fs::path resolveCaseInsensitive(const fs::path& p) {
  std::error_code ec;
  // A path that exists as spelled wins, even when another entry differs from it only in case.
  if (fs::exists(p, ec)) return p;
  fs::path out;
  bool lost = false;
  for (const auto& part : p) {
    fs::path next = out / part;
    // Parts are matched from left to right, each inside the folder already resolved. After the
    // first one not found, the rest keep their spelling, as there is no folder to search. Roots,
    // "." and ".." are not names to look up.
    if (!lost && !part.empty() && part != "/" && part != "." && part != ".." && part != p.root_name() &&
        part != p.root_directory()) {
      auto found = findCaseInsensitive(next);
      if (found) next = *found;
      else lost = true;
    }
    out = next;
  }
  return out;
}

}  // namespace os
