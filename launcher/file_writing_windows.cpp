#include "launcher/file_writing.h"

#include <ntsecapi.h>

#include <cstring>

#include "archive/word_copy.h"
#include "support/wide_text.h"

namespace {

// The name a file is written under when files are replaced whole; its eight letters spell a number (a for
// 0 to p for 15) that no file in the folder has yet.
constexpr wchar_t kPartName[] = L"~kelexeaaaaaaaa.part";
static_assert(sizeof kPartName / sizeof kPartName[0] == kPartNameSize);
constexpr int kPartDigits = 7;  // where the letters begin

// `to` receives the `size` bytes at `from` complemented; the two may be the same. A word at a time: a
// gigabyte of stored data goes through here twice, written and read back.
void Complement(uint8_t* to, const uint8_t* from, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) Store64(to + i, ~Load64(from + i));
  for (; i < size; ++i) to[i] = static_cast<uint8_t>(~from[i]);
}

// 0 when the open file holds exactly what is expected, kFileChanged when it holds anything else, or the
// Windows error that kept it from being read.
DWORD CheckContent(HANDLE file, const Expected& expected, CtMem& piece) {
  if (!piece.data()) return ERROR_NOT_ENOUGH_MEMORY;
  ContentDigest digest(expected.key);
  for (uint64_t done = 0;;) {
    const uint64_t left = expected.size - done;
    // One byte more than is left, so that the read that reaches the end also shows that it is the end.
    const DWORD wanted = left < static_cast<uint64_t>(piece.size()) ? static_cast<DWORD>(left + 1) : piece.size();
    DWORD read = 0;
    if (!ReadFile(file, piece.data(), wanted, &read, nullptr)) return GetLastError();
    if (read > left) return kFileChanged;
    if (expected.bytes) {
      if (expected.complemented) Complement(piece.data(), piece.data(), read);
      if (memcmp(piece.data(), expected.bytes + done, read) != 0) return kFileChanged;
    } else {
      digest.Add(piece.data(), read);
    }
    done += read;
    if (read < wanted) return done == expected.size && (expected.bytes || digest.Value() == expected.digest) ? 0 : kFileChanged;
  }
}

}  // namespace

OpenFileFunction g_openWrittenFile = CreateFileW;
WriteFileFunction g_writeFile = WriteFile;

uint64_t DigestKey() {
  uint64_t key = 0;
  if (!RtlGenRandom(&key, sizeof key)) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    key = static_cast<uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15ull;
  }
  return key;
}

DWORD CreateWriteFile(Writing& writing, H_FILE& file, const wchar_t* path, const char* heldName, wchar_t* partPath) {
  partPath[0] = 0;
  const auto open = [&](const wchar_t* at, DWORD disposition) {
    return file.OpenInPlace(at, disposition, GENERIC_READ | GENERIC_WRITE) ? 0 : file.lastError;
  };
  if (!writing.unpack) {
    DWORD error = open(path, CREATE_ALWAYS);
    if (error == ERROR_SHARING_VIOLATION && heldName && writing.written.LetGoOf(heldName)) error = open(path, CREATE_ALWAYS);
    while (writing.patience.TryAgain(error)) error = open(path, CREATE_ALWAYS);
    return error;
  }
  const DWORD error = open(path, CREATE_NEW);
  if (error != ERROR_FILE_EXISTS) return error;
  const int length = WideLen(path);
  for (;;) {
    WidePathJoin(path, kPartName, partPath, length + kPartNameSize);
    wchar_t* const letters = partPath + WideLen(partPath) - (kPartNameSize - 1) + kPartDigits;
    for (uint32_t number = writing.partNumber++, i = 8; i-- > 0; number >>= 4)
      letters[i] = static_cast<wchar_t>(L'a' + (number & 15));
    const DWORD partError = open(partPath, CREATE_NEW);
    if (partError != ERROR_FILE_EXISTS) return partError;
  }
}

DWORD WritePiece(Writing& writing, H_FILE& file, ContentDigest* digest, const uint8_t* bytes, size_t size,
                 bool complemented) {
  for (size_t done = 0; done < size;) {
    const DWORD count = static_cast<DWORD>(size - done < size_t{kWritePiece} ? size - done : size_t{kWritePiece});
    const uint8_t* piece = bytes + done;
    if (complemented) {
      if (!writing.piece.data()) return ERROR_NOT_ENOUGH_MEMORY;
      Complement(writing.piece.data(), piece, count);
      piece = writing.piece.data();
    }
    DWORD written = 0;
    const DWORD error = g_writeFile(file.handle, piece, count, &written, nullptr) ? 0 : GetLastError();
    if (written != count) return error ? error : ERROR_DISK_FULL;
    if (digest) digest->Add(piece, count);
    if (writing.progress) writing.progress->Add(count);
    done += count;
  }
  return 0;
}

DWORD PutInPlace(Writing& writing, const wchar_t* partPath, const wchar_t* path) {
  if (!partPath[0]) return 0;
  const auto move = [&] { return MoveFileExW(partPath, path, MOVEFILE_REPLACE_EXISTING) ? 0 : GetLastError(); };
  DWORD error = move();
  while (writing.patience.TryAgain(error)) error = move();
  if (error != 0) DeleteFileW(partPath);
  return error;
}

EntryOutcome HoldWritten(Writing& writing, int32_t index, const char* heldName, const wchar_t* path,
                         const Expected& expected) {
  // Inheritable, so that a setup program can be given it. A link is opened itself, not followed, and
  // holds no data; a folder does not open.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE file = g_openWrittenFile(path, GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // Gone, replaced by a folder, or held open by another program for writing: it is not what was
    // written any more either.
    const bool meddled =
        error == ERROR_FILE_NOT_FOUND || error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED;
    return {error, meddled ? LaunchStep::kChanged : LaunchStep::kWrite};
  }
  const bool hold = !writing.unpack;
  const DWORD error = CheckContent(file, expected, writing.piece);
  if (error != 0 || !hold) CloseHandle(file);
  if (error != 0) return {error, error == kFileChanged ? LaunchStep::kChanged : LaunchStep::kWrite};
  if (hold && !writing.written.Hold(index, heldName, file)) return {ERROR_NOT_ENOUGH_MEMORY, LaunchStep::kWrite};
  return {};
}
