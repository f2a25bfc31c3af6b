#include "archive/entry_stream.h"

namespace {

int32_t Field(const uint8_t* header, int offset) { return static_cast<int32_t>(ReadLittle32(header + offset)); }

}  // namespace

EntryStream::~EntryStream() {
  if (buffer_.handle) GiveBackLocalBlock(buffer_.handle);
}

bool EntryStream::Fill(uint8_t* bytes, size_t size) {
  const size_t got = bytes_.Read(bytes, size);
  position_ += got;
  return got == size;
}

bool EntryStream::Skip(uint64_t size) {
  uint8_t scratch[256];
  while (size > 0) {
    const size_t piece = size < sizeof scratch ? static_cast<size_t>(size) : sizeof scratch;
    if (!Fill(scratch, piece)) return false;
    size -= piece;
  }
  return true;
}

// The header of the next entry, read ahead: a header cut by the end of the bytes ends the archive, as a
// walk over the mapped archive ends there, and so does an entrySize of 0.
void EntryStream::ReadHeader() {
  if (!started_) {
    started_ = true;
    uint8_t first[4];
    // The bytes before the first entry are skipped unread: a first entry inside the first word, which no
    // writer makes, cannot be read by going on.
    const int32_t offset = Fill(first, sizeof first) ? static_cast<int32_t>(ReadLittle32(first)) : -1;
    if (offset < 4 || !Skip(static_cast<uint64_t>(offset) - 4)) {
      state_ = Header::kNone;
      return;
    }
  }
  state_ = Fill(header_, kEntryHeaderBytes) && Field(header_, kEntrySizeField) != 0 ? Header::kRead : Header::kNone;
}

uint32_t EntryStream::NextMode() {
  if (state_ == Header::kUnread) ReadHeader();
  return state_ == Header::kRead ? ReadLittle32(header_ + kModeField) : kNoEntryMode;
}

EntryState EntryStream::Next(ArchiveEntry* entry) {
  if (state_ == Header::kUnread) ReadHeader();
  if (state_ != Header::kRead) return EntryState::kNone;
  // Whatever this entry is, the stream ends with it unless it is read whole.
  state_ = Header::kNone;
  if (!HeaderFits(header_, kStreamEntryMax)) return EntryState::kMalformed;
  const int32_t entrySize = Field(header_, kEntrySizeField);
  const int32_t size = entrySize - kEntryHeaderBytes;
  if (size > capacity_) {
    if (buffer_.handle) GiveBackLocalBlock(buffer_.handle);
    buffer_ = TakeLocalBlock(size, false);
    capacity_ = buffer_.handle ? size : 0;
    if (!buffer_.handle) return EntryState::kMalformed;
  }
  uint8_t* const name = buffer_.data;
  if (size > 0 && !Fill(name, static_cast<size_t>(size))) return EntryState::kMalformed;
  state_ = Header::kUnread;
  *entry = EntryFrom(header_, name, -1);
  return EntryState::kPresent;
}
