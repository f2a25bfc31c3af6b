/*
 * Hands an archive's bytes out front to back, either from a span in memory or from a list of file
 * pieces read through one reused buffer. For file pieces, Read copies from the buffer and calls
 * Refill whenever the buffer is used up. Refill moves past finished pieces, opens and seeks the
 * next file, and reads one buffer's worth. When digests were given, it checks that block against
 * its digest before any byte of it is handed out. The first failure sets failed_ and fault_; after
 * that Refill returns false on every call, and Read returns short.
 */
#include "kelpack/payload_reader.h"

#include <algorithm>
#include <cstring>

#include "resources/launcher_resources.h"
#include "support/file_io.h"
#include "support/sha256.h"

namespace {

// How much a reader without digests reads at once.
constexpr size_t kPlainPiece = size_t{1} << 20;

}  // namespace

// Copies what is left of the span, at most `size` bytes: with 10 bytes left and a request of 4096
// it gives 10, and then 0 on every later call.
size_t MemoryPayloadReader::Read(uint8_t* bytes, size_t size) {
  const size_t count = std::min(size, bytes_.size() - at_);
  if (count > 0) std::memcpy(bytes, bytes_.data() + at_, count);
  at_ += count;
  return count;
}

// Without digests the buffer is kPlainPiece (1 MiB) and blockSize is ignored; with digests it is
// blockSize, so each Refill reads exactly one digested block, or less at a piece's end.
FilePayloadReader::FilePayloadReader(std::vector<PayloadPiece> pieces, uint32_t blockSize, std::vector<uint8_t> digests)
    : pieces_(std::move(pieces)), digests_(std::move(digests)), buffer_(digests_.empty() ? kPlainPiece : blockSize) {}

// Returns false so that a failing step can end with `return Fail(...)`.
bool FilePayloadReader::Fail(std::string why) {
  failed_ = true;
  fault_ = std::move(why);
  return false;
}

// The next block of the current piece into the buffer: checked against its digest when there are digests.
bool FilePayloadReader::Refill() {
  // A piece of size 0 is passed over here at once, and closing the stream lets the next piece's
  // file be opened below.
  while (piece_ < pieces_.size() && done_ == pieces_[piece_].size) {
    ++piece_;
    done_ = 0;
    file_.close();
  }
  if (failed_ || piece_ == pieces_.size()) return false;
  const PayloadPiece& piece = pieces_[piece_];
  const std::string shown = PathText(piece.path);
  if (!file_.is_open()) {
    file_.open(piece.path, std::ios::binary);
    if (!file_) return Fail("cannot open " + shown + " (" + piece.role + ")");
    // A stream is opened once per piece and then read straight on from the piece's offset.
    file_.seekg(static_cast<std::streamoff>(piece.offset));
  }
  // A 2.5 MiB piece with a 1 MiB buffer is read as 1, 1 and then 0.5 MiB.
  const size_t count = static_cast<size_t>(std::min<uint64_t>(buffer_.size(), piece.size - done_));
  file_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(count));
  if (static_cast<size_t>(file_.gcount()) != count)
    return Fail(shown + " (" + piece.role + ") is cut short: it ends before byte " +
                std::to_string(piece.offset + piece.size) + ", where its launcher's image says it ends");
  if (!digests_.empty()) {
    Sha256 sha;
    sha.Add(buffer_.data(), count);
    uint8_t digest[Sha256::kSize];
    sha.Finish(digest);
    // Digests run on across pieces by block_, so the first block of the second piece takes the
    // digest after the first piece's last one.
    const auto expected = digests_.begin() + static_cast<ptrdiff_t>(block_ * kTailDigestSize);
    // An image with fewer digests than blocks also fails here.
    if (block_ * kTailDigestSize + kTailDigestSize > digests_.size() || !std::equal(digest, digest + Sha256::kSize, expected))
      return Fail("block " + std::to_string(done_ / buffer_.size() + 1) + " of " + piece.role + " (bytes " +
                  std::to_string(piece.offset + done_) + " to " + std::to_string(piece.offset + done_ + count - 1) +
                  " of " + shown + ") does not match its digest in the image: the file was changed after it was "
                  "made, or is not this launcher's, and a launcher refuses it");
    ++block_;
  }
  done_ += count;
  // The buffer's bytes become readable only now, after the length check and any digest check have
  // passed.
  at_ = 0;
  end_ = count;
  return true;
}

// Gives fewer bytes than asked only at the end of the last piece or after a failure; Fault() tells
// the two apart.
size_t FilePayloadReader::Read(uint8_t* bytes, size_t size) {
  size_t given = 0;
  while (given < size) {
    if (at_ == end_ && !Refill()) break;
    const size_t count = std::min(size - given, end_ - at_);
    std::memcpy(bytes + given, buffer_.data() + at_, count);
    at_ += count;
    given += count;
  }
  return given;
}
