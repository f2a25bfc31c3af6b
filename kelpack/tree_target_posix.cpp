#include "kelpack/tree_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/file_io.h"

namespace {

// A folder is opened one name at a time from the one it is in, and never through a symbolic link: no name,
// however the folder changes meanwhile, reaches outside it.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Folders held open: a tree's files come folder by folder, and a process has about a thousand descriptors.
constexpr size_t kHeldFolders = 64;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kFiletimeToUnixSeconds = 11644473600;

// Why the folder `name` in the folder `at` did not open as one. With O_DIRECTORY, a link to a folder gives
// ENOTDIR where a link alone gives ELOOP.
std::string OpeningFault(int at, const char* name, int error) {
  struct stat status{};
  const bool link = error == ELOOP || (error == ENOTDIR && fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                                       S_ISLNK(status.st_mode));
  if (link) return "it is a symbolic link, which extract does not write through";
  if (error == ENOTDIR) return "it is there, and not a folder";
  return std::string("cannot open it: ") + std::strerror(error);
}

}  // namespace

struct TreeTarget::Place {
  struct Folder {
    uint32_t parent = 0;
    std::string name;
    int descriptor = -1;
  };
  std::vector<Folder> folders;  // [0] the top
  std::vector<uint32_t> held;   // the folders held open but the top, at most kHeldFolders
  int file = -1;
  int fileFolder = -1;  // the descriptor of the file's folder, held while it is written
  std::string temporary, name;  // no temporary name for a file written under its own
  uint64_t temporaries = 0;

  // The name the file is being written under.
  const std::string& Written() const { return temporary.empty() ? name : temporary; }

  void LetGo() {
    for (const uint32_t number : held) {
      close(folders[number].descriptor);
      folders[number].descriptor = -1;
    }
    held.clear();
  }

  void Hold(uint32_t number, int descriptor) {
    if (held.size() == kHeldFolders) LetGo();
    folders[number].descriptor = descriptor;
    held.push_back(number);
  }

  // The folder's descriptor, opened again from the nearest folder held when it was let go; -1 with *why
  // set when a name on the way cannot be opened (one made a link since, for instance).
  int Descriptor(uint32_t number, std::string* why) {
    if (folders[number].descriptor >= 0) return folders[number].descriptor;
    std::vector<uint32_t> way;
    uint32_t from = number;
    for (; folders[from].descriptor < 0; from = folders[from].parent) way.push_back(from);
    int at = folders[from].descriptor;
    for (auto step = way.rbegin(); step != way.rend(); ++step) {
      const int next = openat(at, folders[*step].name.c_str(), kFolderFlags);
      if (next < 0) *why = "the folder it is in: " + OpeningFault(at, folders[*step].name.c_str(), errno);
      if (at != folders[from].descriptor) close(at);
      if (next < 0) return -1;
      at = next;
    }
    Hold(number, at);
    return at;
  }
};

TreeTarget::TreeTarget(const std::filesystem::path& folder, uint32_t folderCount) : place_(std::make_unique<Place>()) {
  place_->folders.resize(size_t{folderCount} + 1);
  place_->folders[0].descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (place_->folders[0].descriptor < 0)
    throw KelpackError("cannot open the folder " + PathText(folder) + ": " + std::strerror(errno));
}

TreeTarget::~TreeTarget() {
  DropFile();
  place_->LetGo();
  close(place_->folders[0].descriptor);
}

bool TreeTarget::MakeFolder(uint32_t number, uint32_t parent, const uint8_t* name, uint32_t nameBytes,
                            std::string* why) {
  Place& place = *place_;
  const int at = place.Descriptor(parent, why);
  if (at < 0) return false;
  place.folders[number].parent = parent;
  place.folders[number].name.assign(reinterpret_cast<const char*>(name), nameBytes);
  const char* const own = place.folders[number].name.c_str();
  if (mkdirat(at, own, 0777) != 0 && errno != EEXIST) {
    *why = std::string("cannot make it: ") + std::strerror(errno);
    return false;
  }
  const int descriptor = openat(at, own, kFolderFlags);
  if (descriptor < 0) {
    *why = OpeningFault(at, own, errno);
    return false;
  }
  place.Hold(number, descriptor);
  return true;
}

bool TreeTarget::BeginFile(uint32_t parent, const uint8_t* name, uint32_t nameBytes, std::string* why) {
  Place& place = *place_;
  // Held until EndFile: nothing else is opened meanwhile, so nothing lets it go.
  place.fileFolder = place.Descriptor(parent, why);
  if (place.fileFolder < 0) return false;
  place.name.assign(reinterpret_cast<const char*>(name), nameBytes);
  // Under its own name when nothing is there (O_EXCL never follows a link): a rename for each file costs
  // as much as its writing when files are small (20,000 of 5.5 KB: 0.98 s with one each, 0.70 s without).
  constexpr int kNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  place.temporary.clear();
  place.file = openat(place.fileFolder, place.name.c_str(), kNew, 0666);
  // Else under a short name of its own (a name may take all the 255 bytes a folder allows), renamed over
  // whatever is there at the end.
  while (place.file < 0 && errno == EEXIST) {
    place.temporary = ".kelpack-partial-" + std::to_string(++place.temporaries);
    place.file = openat(place.fileFolder, place.temporary.c_str(), kNew, 0666);
  }
  if (place.file < 0) {
    *why = std::string("cannot write it: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool TreeTarget::Write(const uint8_t* bytes, size_t size, std::string* why) {
  Place& place = *place_;
  while (size > 0) {
    const ssize_t written = write(place.file, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *why = std::string("cannot write it: ") + std::strerror(written < 0 ? errno : ENOSPC);
      DropFile();
      return false;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool TreeTarget::EndFile(uint64_t time, std::string* why, std::string* timeNote) {
  Place& place = *place_;
  if (time != 0) {
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(static_cast<int64_t>(time / 10000000) - kFiletimeToUnixSeconds),
         static_cast<long>(time % 10000000 * 100)}};
    if (futimens(place.file, times) != 0) *timeNote = std::strerror(errno);
  }
  const int closed = close(place.file);
  place.file = -1;
  const bool renamed = place.temporary.empty() ||
                       renameat(place.fileFolder, place.temporary.c_str(), place.fileFolder, place.name.c_str()) == 0;
  if (closed != 0 || !renamed) {
    *why = std::string("cannot write it: ") + std::strerror(errno);
    unlinkat(place.fileFolder, place.Written().c_str(), 0);
    return false;
  }
  return true;
}

void TreeTarget::DropFile() {
  Place& place = *place_;
  if (place.file < 0) return;
  close(place.file);
  place.file = -1;
  unlinkat(place.fileFolder, place.Written().c_str(), 0);
}
