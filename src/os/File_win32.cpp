// The file layer on Windows: wide-character paths, reads and writes at an
// offset, LockFileEx locks, a rename that replaces the target.
#include "os/File.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <random>
#include <thread>

namespace os {

namespace fs = std::filesystem;

namespace {

HANDLE native(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

// The system's own text for an error code, in the language of the
// workstation, as UTF-8.
std::string sysError(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, text, int(n), nullptr, 0, nullptr, nullptr);
    out.resize(size_t(len));
    WideCharToMultiByte(CP_UTF8, 0, text, int(n), out.data(), len, nullptr, nullptr);
  }
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
    out.pop_back();
  if (out.empty()) out = "erro " + std::to_string(code);
  return out;
}

[[noreturn]] void ioFail(const fs::path& p, const std::string& what, DWORD code) {
  throw FileError(ErrorKind::IO, "Tabela " + p.string() + ": " + what + " (" + sysError(code) + ")");
}

// Every open shares reading, writing and deleting: readers must not stop a
// writer, and a table replaced by a rename must be replaceable while open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A table written through a link would write whatever file the link names.
[[noreturn]] void linkRefused(const fs::path& p) {
  throw FileError(ErrorKind::IO, "Tabela " + p.string() +
                                       ": o arquivo é um link simbólico; por segurança, não é gravado através dele");
}

bool isReparsePoint(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  return GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// `disposition` OPEN_EXISTING or OPEN_ALWAYS. A handle for writing is opened
// on a link itself, never on what it names, and a link is refused.
HANDLE openHandle(const fs::path& p, DWORD access, DWORD disposition = OPEN_EXISTING) {
  const bool writing = access & GENERIC_WRITE;
  const DWORD flags = FILE_ATTRIBUTE_NORMAL | (writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  HANDLE h = CreateFileW(p.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME)
      throw FileError(ErrorKind::NotFound, "Tabela " + p.string() + ": o arquivo não existe");
    if (e == ERROR_ACCESS_DENIED) {
      // A folder answers "access denied" too.
      const DWORD attr = GetFileAttributesW(p.c_str());
      if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
        throw FileError(ErrorKind::IO, "Tabela " + p.string() + ": não é um arquivo comum");
      throw FileError(ErrorKind::IO, "Tabela " + p.string() + ": sem permissão para abrir o arquivo");
    }
    if (e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION)
      throw FileError(ErrorKind::Locked, "Tabela " + p.string() + ": o arquivo está em uso exclusivo por outro programa");
    ioFail(p, "não foi possível abrir o arquivo", e);
  }
  if (writing && isReparsePoint(h)) {
    CloseHandle(h);
    linkRefused(p);
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    throw FileError(ErrorKind::IO, "Tabela " + p.string() + ": não é um arquivo comum");
  }
  return h;
}

OVERLAPPED at(uint64_t off) {
  OVERLAPPED ov{};
  ov.Offset = DWORD(off & 0xFFFFFFFFu);
  ov.OffsetHigh = DWORD(off >> 32);
  return ov;
}

// ReadFile and WriteFile take at most a DWORD of bytes at a time.
constexpr size_t kMaxChunk = size_t(1) << 30;

// The lock is taken on one byte far past any table's end rather than on the
// data: Windows locks are mandatory for the bytes they cover, and a lock on
// the data would make the reads that go without one (keyed tables) fail
// instead of wait. Taken by every copy of this program, it means what the
// advisory whole-file lock means on Linux.
constexpr uint64_t kLockOffset = uint64_t(1) << 62;

bool sameFile(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!GetFileInformationByHandle(a, &ia) || !GetFileInformationByHandle(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

// FILE_RENAME_INFO with the flags word of newer systems (FileRenameInfoEx).
struct RenameInfoEx {
  DWORD flags;
  HANDLE root;
  DWORD nameBytes;
  wchar_t name[1];
};
constexpr int kFileRenameInfoEx = 22;
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;

// Renames the open file `h` over `target` with POSIX meaning: the name moves
// to the new file at once even while other programs hold the old one open.
// False where the system does not offer it (before Windows 10 1809, FAT, some
// file servers).
bool renameOverOpenTarget(HANDLE h, const fs::path& target) {
  const std::wstring name = target.wstring();
  std::vector<char> buf(sizeof(RenameInfoEx) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<RenameInfoEx*>(buf.data());
  info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  info->root = nullptr;
  info->nameBytes = DWORD(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), info->name);
  return SetFileInformationByHandle(h, FILE_INFO_BY_HANDLE_CLASS(kFileRenameInfoEx), info, DWORD(buf.size())) != 0;
}

}  // namespace

void File::close() noexcept {
  if (handle_ != kClosed) CloseHandle(native(handle_));
  handle_ = kClosed;
}

File File::openRead(const fs::path& p) {
  File f;
  f.path_ = p;
  f.handle_ = reinterpret_cast<intptr_t>(openHandle(p, GENERIC_READ));
  return f;
}

File File::openReadWrite(const fs::path& p) {
  File f;
  f.path_ = p;
  f.handle_ = reinterpret_cast<intptr_t>(openHandle(p, GENERIC_READ | GENERIC_WRITE));
  return f;
}

File File::openOrCreate(const fs::path& p) {
  File f;
  f.path_ = p;
  f.handle_ = reinterpret_cast<intptr_t>(openHandle(p, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
  return f;
}

bool File::tryLockExclusive() {
  OVERLAPPED ov = at(kLockOffset);
  if (LockFileEx(native(handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) return true;
  const DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return false;
  throw FileError(ErrorKind::Locked, "Tabela " + path_.string() + ": não foi possível travar o arquivo (" + sysError(e) + ")");
}

bool File::isAt(const fs::path& p) const {
  HANDLE there = CreateFileW(p.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (there == INVALID_HANDLE_VALUE) return false;
  const bool same = sameFile(native(handle_), there);
  CloseHandle(there);
  return same;
}

uint64_t File::size() const {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(native(handle_), &s)) ioFail(path_, "não foi possível ler o tamanho do arquivo", GetLastError());
  return uint64_t(s.QuadPart);
}

bool File::readAtMost(uint64_t off, void* buf, size_t n) const {
  char* p = static_cast<char*>(buf);
  while (n > 0) {
    OVERLAPPED ov = at(off);
    DWORD got = 0;
    if (!ReadFile(native(handle_), p, DWORD(std::min(n, kMaxChunk)), &got, &ov)) {
      const DWORD e = GetLastError();
      if (e == ERROR_HANDLE_EOF) return false;
      ioFail(path_, "erro de leitura", e);
    }
    if (got == 0) return false;
    p += got;
    n -= got;
    off += got;
  }
  return true;
}

void File::writeAt(uint64_t off, const void* buf, size_t n) {
  const char* p = static_cast<const char*>(buf);
  while (n > 0) {
    OVERLAPPED ov = at(off);
    DWORD put = 0;
    if (!WriteFile(native(handle_), p, DWORD(std::min(n, kMaxChunk)), &put, &ov))
      ioFail(path_, "erro de gravação", GetLastError());
    p += put;
    n -= put;
    off += put;
  }
}

void File::truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO eof{};
  eof.EndOfFile.QuadPart = LONGLONG(size);
  if (!SetFileInformationByHandle(native(handle_), FileEndOfFileInfo, &eof, sizeof eof))
    ioFail(path_, "não foi possível esvaziar o arquivo", GetLastError());
}

bool File::tryLockSystem(bool exclusive) const {
  OVERLAPPED ov = at(kLockOffset);
  if (LockFileEx(native(handle_), (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov))
    return true;
  const DWORD e = GetLastError();
  if (e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING) return false;
  throw FileError(ErrorKind::Locked, "Tabela " + path_.string() + ": não foi possível travar o arquivo (" + sysError(e) + ")");
}

void File::unlockSystem() const noexcept {
  OVERLAPPED ov = at(kLockOffset);
  UnlockFileEx(native(handle_), 0, 1, 0, &ov);
}

namespace {

constexpr const char* kLinkReason = "o arquivo é um link simbólico; por segurança, não é gravado através dele";
constexpr const char* kNotRegular = "não é um arquivo comum";

// A temporary file older than this that nobody holds open was left by a
// killed writer: a live writer holds its temporary file open without sharing.
constexpr uint64_t kStale100ns = 60ull * 10000000ull;

std::optional<File::WriteFailure> failure(ErrorKind kind, std::string reason) {
  return File::WriteFailure{kind, std::move(reason)};
}

// A file the write could not open: a missing folder is told apart.
std::optional<File::WriteFailure> openFailure(DWORD e, const char* what) {
  if (e == ERROR_PATH_NOT_FOUND) return failure(ErrorKind::NotFound, "a pasta não existe");
  return failure(ErrorKind::IO, std::string(what) + " (" + sysError(e) + ")");
}

std::optional<File::WriteFailure> checkTarget(const fs::path& p) {
  const DWORD attr = GetFileAttributesW(p.c_str());
  if (attr == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return failure(ErrorKind::IO, kLinkReason);
  if (attr & FILE_ATTRIBUTE_DIRECTORY) return failure(ErrorKind::IO, "é uma pasta");
  return std::nullopt;
}

// "<name>.tmp<digits>": only the names this module gives.
bool isOurTemp(const std::wstring& entry, const std::wstring& name) {
  if (entry.size() <= name.size() + 4 || entry.compare(0, name.size(), name) != 0 ||
      entry.compare(name.size(), 4, L".tmp") != 0)
    return false;
  for (size_t i = name.size() + 4; i < entry.size(); ++i)
    if (entry[i] < L'0' || entry[i] > L'9') return false;
  return true;
}

// Removes old temporary files of ours beside `p`; one still open by its
// writer cannot be deleted and stays.
void cleanStaleTemps(const fs::path& p) {
  const std::wstring name = p.filename().wstring();
  const fs::path dir = p.parent_path().empty() ? fs::path(L".") : p.parent_path();
  WIN32_FIND_DATAW fd;
  HANDLE find = FindFirstFileW((dir / (name + L".tmp*")).c_str(), &fd);
  if (find == INVALID_HANDLE_VALUE) return;
  FILETIME nowFt;
  GetSystemTimeAsFileTime(&nowFt);
  const uint64_t now = (uint64_t(nowFt.dwHighDateTime) << 32) | nowFt.dwLowDateTime;
  do {
    const uint64_t written = (uint64_t(fd.ftLastWriteTime.dwHighDateTime) << 32) | fd.ftLastWriteTime.dwLowDateTime;
    if ((fd.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        isOurTemp(fd.cFileName, name) && now > written && now - written > kStale100ns)
      DeleteFileW((dir / fd.cFileName).c_str());
  } while (FindNextFileW(find, &fd));
  FindClose(find);
}

}  // namespace

std::optional<File::WriteFailure> File::tryWriteWholeFile(const fs::path& p,
                                                          std::initializer_list<std::pair<const void*, size_t>> parts,
                                                          bool durable) {
  if (auto refused = checkTarget(p)) return refused;
  std::random_device rd;
  const fs::path tmp = p.parent_path() / (p.filename().wstring() + L".tmp" + std::to_wstring(rd() % 1000000));
  // The new file takes the folder's inherited permissions, as any file made there.
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return openFailure(GetLastError(), "não foi possível criar o arquivo");
  File f;
  f.handle_ = reinterpret_cast<intptr_t>(h);
  f.path_ = tmp;
  auto drop = [&](DWORD e, const char* what) {
    f = File();
    DeleteFileW(tmp.c_str());
    return failure(ErrorKind::IO, std::string(what) + " (" + sysError(e) + ")");
  };
  try {
    f.writeParts(parts);
  } catch (const FileError&) {
    return drop(GetLastError(), "erro de gravação");
  }
  if (durable && !FlushFileBuffers(h)) return drop(GetLastError(), "erro ao gravar o arquivo");
  // The name may have become a link meanwhile: the rename replaces the link itself.
  if (renameOverOpenTarget(h, p)) {
    f = File();
    cleanStaleTemps(p);
    return std::nullopt;
  }
  f = File();
  // The classic rename. It fails while another program has the target open
  // without sharing deletion, or for a moment while a virus scanner or the
  // indexer looks at it: try again for a while before giving up.
  DWORD e = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    if (MoveFileExW(tmp.c_str(), p.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      cleanStaleTemps(p);
      return std::nullopt;
    }
    e = GetLastError();
    if (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION && e != ERROR_LOCK_VIOLATION) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  DeleteFileW(tmp.c_str());
  return failure(ErrorKind::IO, "não foi possível gravar o arquivo (" + sysError(e) + ")");
}

std::optional<File::WriteFailure> File::tryAppend(const fs::path& p, const void* data, size_t n) {
  if (auto refused = checkTarget(p)) return refused;
  // Opened on a link itself, never on what it names; appends of two programs
  // each land whole at the end.
  HANDLE h = CreateFileW(p.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kShareAll, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return openFailure(GetLastError(), "não foi possível abrir o arquivo");
  File f;
  f.handle_ = reinterpret_cast<intptr_t>(h);
  f.path_ = p;
  if (isReparsePoint(h)) return failure(ErrorKind::IO, kLinkReason);
  if (GetFileType(h) != FILE_TYPE_DISK) return failure(ErrorKind::IO, kNotRegular);
  DWORD put = 0;
  if (!WriteFile(h, data, DWORD(n), &put, nullptr) || put != n)
    return failure(ErrorKind::IO, "erro de gravação (" + sysError(GetLastError()) + ")");
  return std::nullopt;
}

}  // namespace os
