#include "launcher/tail_reader.h"

#include <cstring>

#include "launcher/long_path.h"
#include "resources/launcher_resources.h"
#include "support/sha256.h"

namespace {

// The longest path Windows takes, its terminator included: each of the two paths' room.
constexpr int kPathUnits = 32768;

}  // namespace

TailReader::~TailReader() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  if (paths_.handle) GiveBackLocalBlock(paths_.handle);
  if (block_.handle) GiveBackLocalBlock(block_.handle);
}

bool TailReader::Fail(uint32_t error) {
  if (error_ == 0) error_ = error != 0 ? error : kGeneralFailure;
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  return false;
}

bool TailReader::Open(const uint8_t* tail, uint32_t tailSize, HMODULE module) {
  // The module's own path first, so that every fault can name its file.
  paths_ = TakeLocalBlock(2 * kPathUnits * static_cast<int32_t>(sizeof(wchar_t)), false);
  if (!paths_.handle) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  auto* const own = reinterpret_cast<wchar_t*>(paths_.data);
  path_ = own + kPathUnits;
  const DWORD length = GetModuleFileNameW(module, own, kPathUnits);
  if (length == 0 || length >= static_cast<DWORD>(kPathUnits))
    return Fail(length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE);
  DWORD separator = length;
  while (separator > 0 && own[separator - 1] != L'\\') --separator;
  if (separator == 0) return Fail(ERROR_BAD_PATHNAME);
  own[separator - 1] = 0;
  ownName_ = own + separator;
  folderLength_ = LongPathOf(own, path_, kPathUnits);
  if (folderLength_ == 0 || !PathOfVolume()) return Fail(ERROR_FILENAME_EXCED_RANGE);
  // A resource that breaks the layout is the launcher's own fault.
  if (!layout_.Read(tail, tailSize)) return Fail(kPayloadDamaged);

  // Every volume only looked at for now, so that one missing or of the wrong size fails the launch
  // before it writes; the reading opens each again in its turn.
  volume_ = layout_.First();
  for (;;) {
    if (!OpenVolume()) return false;
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (++volumeNumber_ == layout_.VolumeCount()) break;
    volume_ = layout_.After(volume_);
  }
  volumeNumber_ = 0;
  volume_ = layout_.First();
  block_ = TakeLocalBlock(static_cast<int32_t>(layout_.BlockSize()), false);
  if (!block_.handle) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  opened_ = true;
  return true;
}

bool TailReader::PathOfVolume() {
  int at = folderLength_;
  path_[at++] = L'\\';
  if (volumeNumber_ == 0) {
    for (const wchar_t* name = ownName_; *name && at < kPathUnits; ++name) path_[at++] = *name;
  } else {
    for (uint16_t i = 0; i < volume_.nameUnits && at < kPathUnits; ++i)
      path_[at++] = static_cast<wchar_t>(volume_.name[2 * i] | volume_.name[2 * i + 1] << 8);
  }
  if (at >= kPathUnits) return false;
  path_[at] = 0;
  return true;
}

bool TailReader::OpenVolume() {
  if (!PathOfVolume()) return Fail(ERROR_FILENAME_EXCED_RANGE);
  file_ = CreateFileW(path_, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                      nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return Fail(GetLastError());
  // The launcher's file goes on after its volume (a signature); a volume of its own is exactly its bytes.
  const uint64_t start = volumeNumber_ == 0 ? layout_.Start() : 0;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file_, &size)) return Fail(GetLastError());
  const auto have = static_cast<uint64_t>(size.QuadPart);
  if (have < start + volume_.size) return Fail(ERROR_HANDLE_EOF);
  if (volumeNumber_ > 0 && have > volume_.size) return Fail(kPayloadDamaged);
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(start);
  if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) return Fail(GetLastError());
  volumeLeft_ = volume_.size;
  digest_ = volume_.digests;
  return true;
}

bool TailReader::NextBlock() {
  if (!opened_ || error_ != 0) return false;
  if (file_ == INVALID_HANDLE_VALUE && !OpenVolume()) return false;
  const uint32_t size = volumeLeft_ < layout_.BlockSize() ? static_cast<uint32_t>(volumeLeft_) : layout_.BlockSize();
  for (uint32_t got = 0; got < size;) {
    DWORD piece = 0;
    if (!ReadFile(file_, block_.data + got, size - got, &piece, nullptr)) return Fail(GetLastError());
    if (piece == 0) return Fail(ERROR_HANDLE_EOF);
    got += piece;
  }
  uint8_t digest[Sha256::kSize];
  Sha256 sha;
  sha.Add(block_.data, size);
  sha.Finish(digest);
  if (std::memcmp(digest, digest_, Sha256::kSize) != 0) return Fail(kPayloadDamaged);
  digest_ += kTailDigestSize;
  volumeLeft_ -= size;
  blockFill_ = size;
  blockAt_ = 0;
  if (volumeLeft_ > 0) return true;
  // The volume's last block: the next one opens in its turn, and after the last the payload has ended.
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  opened_ = ++volumeNumber_ < layout_.VolumeCount();
  if (opened_) volume_ = layout_.After(volume_);
  return true;
}

size_t TailReader::Read(uint8_t* bytes, size_t size) {
  size_t given = 0;
  while (given < size) {
    if (blockAt_ == blockFill_ && !NextBlock()) break;
    const size_t piece = size - given < blockFill_ - blockAt_ ? size - given : blockFill_ - blockAt_;
    std::memcpy(bytes + given, block_.data + blockAt_, piece);
    blockAt_ += static_cast<uint32_t>(piece);
    given += piece;
  }
  return given;
}

bool TailReader::RecordFault(LaunchFailure& failure) const {
  if (error_ == 0) return false;
  // The file the fault is in is the one whose path was made last.
  const wchar_t* name = folderLength_ > 0 ? path_ + folderLength_ + 1 : L"";
  const auto* folder = reinterpret_cast<const wchar_t*>(paths_.data);
  failure.Record(LaunchStep::kPrepare, error_, name, ownName_ ? folder : nullptr);
  return true;
}
