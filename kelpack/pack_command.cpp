#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "archive/archive_format.h"
#include "archive/lzma2_run.h"
#include "archive/lzma2_stream.h"
#include "encoder/archive_writer.h"
#include "encoder/tree_writer.h"
#include "encoder/windows_names.h"
#include "encoder/workers.h"
#include "image/icon_file.h"
#include "image/launcher_image.h"
#include "kelpack/launch_plan_text.h"
#include "image/pe_image.h"
#include "kelpack/launcher_choices_text.h"
#include "kelpack/launcher_title.h"
#include "kelpack/launcher_translations.h"
#include "kelpack/address_space.h"
#include "kelpack/archive_file.h"
#include "kelpack/source_tree_data.h"
#include "kelpack/commands.h"
#include "kelpack/own_folder.h"
#include "kelpack/progress.h"
#include "kelpack/stub_location.h"
#include "kelpack/thread_count.h"
#include "kelpack/tree_input.h"
#include "kelpack/tree_source.h"
#include "kelpack/version_options.h"
#include "support/code_page_1252.h"
#include "support/file_io.h"
#include "support/pending_file.h"

namespace fs = std::filesystem;

namespace {

// A tree's payload larger than this goes after the launcher's image, when its stub reads it there: Windows
// maps an image whole (and Wine reads it whole), where the launcher reads a payload after it in pieces.
constexpr uint64_t kPayloadInImageAtMost = 64ull << 20;
// What a launcher holds to read a payload after its image: a block, checked before it is used, and the
// largest entry kelpack writes (a run's 16 MiB, stored, with its chunks' headers).
constexpr uint64_t kTailReading = kTailBlock + (17ull << 20);

// kelpack 1.2's default: one run of LZMA2 over the files, the names hidden, a third smaller than LZMA2 file
// by file (mode 5), which is half the size of the block format's mode 3.
constexpr uint32_t kRunsMode = kModeRun | kModeComplementedTexts;
// kelpack 1.1's default: LZMA2 file by file, the names hidden.
constexpr uint32_t kPerFileMode = kModeLzma2 | kModeComplementedTexts;

struct PackOptions {
  fs::path output = "payload.bin";
  // The mode of a flat payload, for older launchers (--runs, --per-file, --mode); none: a tree.
  std::optional<uint32_t> mode;
  unsigned threads = DefaultThreadCount();
  std::vector<fs::path> inputs;
  // A launcher is written when the output ends in .exe or a stub, an architecture or an icon is named.
  bool launcher = false;
  std::optional<fs::path> stub;
  std::string arch = "x86";
  std::optional<fs::path> icon;
  // Options that change only what a launcher's stub brings: the first one given, for messages.
  std::string launcherOption;
  VersionTexts versionTexts;
  std::optional<std::vector<uint8_t>> version;
  bool admin = false;
  uint16_t launchOptions = 0;
  // The title and language asked for; by default one made from what the publisher gave, and auto.
  std::optional<std::u16string> title;
  std::optional<uint16_t> language;
  // Where a launcher carries a tree's payload: in its image, after it (read from the file, not mapped), or
  // by its size (none).
  std::optional<bool> afterImage;
  // The largest file of a launcher whose payload goes after its image, the launcher's own and each of its
  // volumes; none: kLargestTailLauncher.
  std::optional<uint64_t> volumeSize;
  bool skipPlanCheck = false;  // a launcher whose plan cannot be carried out is written all the same
  bool quiet = false;
};

bool EqualsIgnoringCase(const std::string& text, const std::string& lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

bool EndsWithExe(const fs::path& path) {
  std::string extension = PathText(path.extension());
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".exe";
}

// The launcher stub: the one named, else the one kelpack ships with.
fs::path StubPath(const PackOptions& options) {
  if (options.stub) return *options.stub;
  return DefaultStub(OwnFolder(), options.arch);
}

// The files of a flat payload, named as the launcher will write them.
std::vector<PackedFile> ReadFiles(const std::vector<InputFile>& inputs) {
  std::vector<PackedFile> files;
  std::map<std::string, fs::path> byFoldedName;
  for (const InputFile& input : inputs) {
    const fs::path& source = input.source.shown();
    const std::optional<std::string> name = Utf8ToAnsi(input.path);
    if (!name)
      throw KelpackError("the name of " + PathText(source) +
                         " has characters that the launcher's Windows ANSI code page (1252) cannot write");
    if (const std::string problem = NameProblem(*name); !problem.empty())
      throw KelpackError("the name of " + PathText(source) + " " + problem);
    const auto [other, added] = byFoldedName.emplace(FoldForWindows(*name), source);
    if (!added)
      throw KelpackError(PathText(other->second) + " and " + PathText(source) +
                         " would be one file on Windows, whose names ignore case");
    SourceFile file = ReadSourceFile(input.source);
    files.push_back({*name, std::move(file.data), file.lastWrite});
  }
  return files;
}

// The tree's files as the index describes them: the setup-information files at the top, which go into the
// index, read whole; the others' sizes and times, their bytes read as the run takes them.
std::vector<TreeFileIn> ListTreeFiles(const std::vector<InputFile>& inputs) {
  std::vector<TreeFileIn> files;
  files.reserve(inputs.size());
  for (const InputFile& input : inputs) {
    if (IsInlineTreeFile(input.path)) {
      SourceFile file = ReadSourceFile(input.source);
      files.push_back({input.path, std::move(file.data), file.lastWrite});
      continue;
    }
    const SourceReader reader(input.source);
    files.push_back({input.path, {}, reader.lastWrite(), reader.size()});
  }
  return files;
}

// A payload written, and what went into it, for the checks and the summary.
struct Packed {
  // A tree's files and their sizes: a launcher's volume is never written over one of them.
  std::vector<InputFile> inputs;
  std::vector<uint64_t> inputSizes;
  // The output itself, or a payload file beside a launcher's; made once the inputs are listed, so that it is
  // never one of them.
  std::unique_ptr<PendingFile> archive;
  uint64_t size = 0;
  // What the launch plan and the address-space rule read: the whole archive (a flat payload), or the archive
  // up to the end of its index (a tree: the run is not needed for either).
  std::vector<uint8_t> view;
  uint64_t runWindow = 0;  // a tree's: the window its run decodes through
  std::vector<uint8_t> digests;  // a tree's: the SHA-256 of each kTailBlock bytes, should it go after an image
  size_t files = 0;
  size_t folders = 0;  // a tree's, below its top; 0 for a flat payload
  uint64_t bytes = 0;
};

uint64_t SizeOf(const PackedFile& file) { return file.data.size(); }
uint64_t SizeOf(const TreeFileIn& file) { return file.Size(); }

template <typename File>
void Count(const std::vector<File>& files, Packed& packed) {
  if (files.empty()) throw KelpackError("there is nothing to pack: the folders hold no files");
  packed.files = files.size();
  for (const File& file : files) packed.bytes += SizeOf(file);
}

// Writes the payload to a file as it is coded, the files' data let go (or never held whole, for a tree) once
// in it.
Packed Pack(const PackOptions& options, std::ostream& err, const Terminal& terminal) {
  Workers workers(options.threads);
  Packed packed;
  const auto makeArchive = [&] {
    packed.archive =
        std::make_unique<PendingFile>(options.output, options.launcher ? ".kelpack-payload" : ".kelpack-partial");
    return std::ref(*packed.archive);
  };
  if (options.mode) {
    const std::vector<PackedFile> files = ReadFiles(CollectFlatFiles(options.inputs, options.output));
    Count(files, packed);
    PendingFile& archive = makeArchive();
    ProgressLine progress(err, terminal, !options.quiet, "packing", files.size(), packed.bytes);
    packed.view = WriteArchive(files, *options.mode, workers,
                               [&](const PackedFile& file) { progress.Add(1, file.data.size()); });
    progress.Clear();
    ArchiveFileSink(archive, kTailBlock).Write(packed.view);
    packed.size = packed.view.size();
    return packed;
  }
  InputTree tree = CollectTree(options.inputs, options.output);
  const std::vector<TreeFileIn> files = ListTreeFiles(tree.files);
  Count(files, packed);
  PendingFile& archive = makeArchive();
  packed.folders = tree.folders.size();
  ProgressLine progress(err, terminal, !options.quiet, "packing", files.size(), packed.bytes);
  ArchiveFileSink sink(archive, kTailBlock);
  SourceTreeData source(files, tree.files);
  const TreeArchiveWritten written = WriteTreeArchive(files, tree.folders, workers, sink, source,
                                                      [&](size_t done, uint64_t bytes) { progress.Add(done, bytes); });
  progress.Clear();
  packed.size = written.size;
  packed.digests = sink.BlockDigests();
  packed.view = ReadBack(archive, 0, static_cast<size_t>(written.indexEnd));
  if (written.runBytes > 0)
    packed.runWindow = RunDecoder::WindowSize(Lzma2DictionarySize(written.dictionary), written.runBytes);
  packed.inputs = std::move(tree.files);
  for (const TreeFileIn& file : files) packed.inputSizes.push_back(file.Size());
  return packed;
}

// What the summary calls the payload's format.
std::string FormatText(const std::optional<uint32_t>& mode) {
  if (!mode) return "a tree";
  return IsSolidMode(*mode) ? std::string("one run") : "mode " + std::to_string(*mode);
}

// A size in bytes, or in KiB, MiB or GiB with K, M or G after it; none for any other text, and for a size
// past 64 bits.
std::optional<uint64_t> ByteSize(const std::string& text) {
  uint64_t value = 0;
  const char* const end = text.data() + text.size();
  const auto [unit, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc()) return std::nullopt;
  const std::string suffix(unit, end);
  const int shift = suffix.empty() ? 0 : suffix == "K" ? 10 : suffix == "M" ? 20 : suffix == "G" ? 30 : -1;
  if (shift < 0 || value > UINT64_MAX >> shift) return std::nullopt;
  return value << shift;
}

// Parses the options; an empty optional after a message when they cannot be understood.
std::optional<PackOptions> ParseOptions(const Arguments& arguments, std::ostream& err) {
  PackOptions options;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if ((a == "-o" || a == "--output") && i + 1 < arguments.size()) {
      options.output = PathFromArgument(arguments[++i]);
    } else if (a == "--mode" && i + 1 < arguments.size()) {
      const std::string& mode = arguments[++i];
      if (mode.size() != 1 || mode[0] < '0' || mode[0] > '0' + static_cast<int>(kHighestMode)) {
        err << "kelpack pack: --mode takes 0, 1, 2, 3, 4 or 5, not '" << mode << "'\n";
        return std::nullopt;
      }
      options.mode = static_cast<uint32_t>(mode[0] - '0');
    } else if (a == "--runs") {
      options.mode = kRunsMode;
    } else if (a == "--per-file") {
      options.mode = kPerFileMode;
    } else if (a == "--threads" && i + 1 < arguments.size()) {
      const std::string& threads = arguments[++i];
      const std::optional<unsigned> count = ThreadCount(threads);
      if (!count) {
        err << "kelpack pack: --threads takes a number from 1 to " << kMaxThreads << ", not '" << threads << "'\n";
        return std::nullopt;
      }
      options.threads = *count;
    } else if (a == "--stub" && i + 1 < arguments.size()) {
      options.stub = PathFromArgument(arguments[++i]);
      options.launcher = true;
    } else if (a == "--icon" && i + 1 < arguments.size()) {
      options.icon = PathFromArgument(arguments[++i]);
      options.launcher = true;
    } else if (a == "--arch" && i + 1 < arguments.size()) {
      options.arch = arguments[++i];
      options.launcher = true;
      if (options.arch != "x86" && options.arch != "x64") {
        err << "kelpack pack: --arch takes x86 or x64, not '" << options.arch << "'\n";
        return std::nullopt;
      }
    } else if (IsVersionOption(a) && i + 1 < arguments.size()) {
      options.versionTexts[a] = arguments[++i];
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--admin") {
      options.admin = true;
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--wait") {
      options.launchOptions |= kLaunchWait;
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--title" && i + 1 < arguments.size()) {
      try {
        options.title = TitleFromArgument(arguments[++i]);
      } catch (const KelpackError& error) {
        err << "kelpack pack: " << error.what() << "\n";
        return std::nullopt;
      }
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--language" && i + 1 < arguments.size()) {
      const std::string& code = arguments[++i];
      const LauncherLanguage* language = LanguageByCode(code);
      if (!language && !EqualsIgnoringCase(code, "auto")) {
        err << "kelpack pack: --language takes auto, " << LanguageCodesText() << ", not '" << code << "'\n";
        return std::nullopt;
      }
      options.language = language ? language->id : kLanguageAuto;
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--payload" && i + 1 < arguments.size()) {
      const std::string& place = arguments[++i];
      if (place != "auto" && place != "in-image" && place != "after-image") {
        err << "kelpack pack: --payload takes auto, in-image or after-image, not '" << place << "'\n";
        return std::nullopt;
      }
      if (place != "auto") options.afterImage = place == "after-image";
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--volume-size" && i + 1 < arguments.size()) {
      const std::string& text = arguments[++i];
      options.volumeSize = ByteSize(text);
      if (!options.volumeSize) {
        err << "kelpack pack: --volume-size takes a number of bytes, or of KiB, MiB or GiB with K, M or G after it "
               "(such as 700M), not '"
            << text << "'\n";
        return std::nullopt;
      }
      if (*options.volumeSize <= kTailBlock) {
        err << "kelpack pack: --volume-size " << text << " is too small: each volume holds at least a block of the "
            << "payload (4 MiB), and the launcher its image too\n";
        return std::nullopt;
      }
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--skip-plan-check") {
      options.skipPlanCheck = true;
      if (options.launcherOption.empty()) options.launcherOption = a;
    } else if (a == "--quiet" || a == "-q") {
      options.quiet = true;
    } else if (a == "-o" || a == "--output" || a == "--mode" || a == "--threads" || a == "--stub" || a == "--icon" ||
               a == "--arch" || a == "--title" || a == "--language" || a == "--payload" || a == "--volume-size" ||
               IsVersionOption(a)) {
      err << "kelpack pack: " << a << " needs a value\n";
      return std::nullopt;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "kelpack pack: unknown option '" << a << "'; see kelpack --help\n";
      return std::nullopt;
    } else {
      options.inputs.push_back(PathFromArgument(a));
    }
  }
  if (options.inputs.empty()) {
    err << "kelpack pack: name the files or folders to pack; see kelpack --help\n";
    return std::nullopt;
  }
  if (EndsWithExe(options.output)) options.launcher = true;
  if (!options.launcher && !options.launcherOption.empty()) {
    err << "kelpack pack: " << options.launcherOption << " is for launchers, and " << PathText(options.output)
        << " would be an archive alone: name an output ending in .exe\n";
    return std::nullopt;
  }
  if (options.volumeSize && options.afterImage == false) {
    err << "kelpack pack: --volume-size cuts a payload after the launcher's image into volumes, and --payload "
           "in-image keeps it in the image\n";
    return std::nullopt;
  }
  if (options.volumeSize) options.afterImage = true;
  if (!options.versionTexts.empty()) {
    try {
      options.version = VersionResourceFor(options.versionTexts);
    } catch (const KelpackError& error) {
      err << "kelpack pack: " << error.what() << "\n";
      return std::nullopt;
    }
  }
  return options;
}

// The images of the icon file; its faults name it, not the stub they are put into.
std::vector<IconImage> ReadIcon(const fs::path& path) {
  const std::vector<uint8_t> file = ReadWholeFile(path);
  try {
    return ReadIconFile(file);
  } catch (const KelpackError& error) {
    throw KelpackError(PathText(path) + ": " + error.what());
  }
}

// A launcher whose stub is older than the mode would take its entries for undeliverable data and write
// files of zeros on the user's machine; one that does not know an option would silently not honour it.
// What the stub can do, for what kelpack writes unasked.
StubAbilities RefuseWhatTheStubCannotDo(const fs::path& stub, const std::vector<uint8_t>& stubBytes,
                                        const PackOptions& options) {
  StubAbilities abilities;
  try {
    abilities = ReadStubAbilities(stubBytes);
  } catch (const KelpackError& error) {
    throw KelpackError(PathText(stub) + ": " + error.what());
  }
  const bool readsRuns = abilities.highestMode >= kHighestRunMode;
  const std::string flatOption = readsRuns                                   ? "--runs"
                                 : abilities.highestMode >= kPerFileMode ? "--per-file"
                                                                         : "--mode 3";
  const std::string flatModes = "modes 0 to " + std::to_string(std::min(abilities.highestMode, kHighestMode));
  if (!options.mode && !(abilities.features & kStubReadsTrees))
    throw KelpackError(PathText(stub) + ": launchers made from this stub read " + (readsRuns ? "runs and " : "") +
                       flatModes + " into one flat folder, not trees; use a current stub, or pack with " +
                       flatOption);
  if (options.mode && IsSolidMode(*options.mode) && !readsRuns)
    throw KelpackError(PathText(stub) + ": launchers made from this stub read entries in modes 0 to " +
                       std::to_string(abilities.highestMode) + ", not runs; use a current stub, or pack with " +
                       flatOption);
  if (options.mode && !IsSolidMode(*options.mode) && *options.mode > abilities.highestMode)
    throw KelpackError(PathText(stub) + ": launchers made from this stub read modes 0 to " +
                       std::to_string(abilities.highestMode) + ", not mode " + std::to_string(*options.mode) +
                       "; use a current stub, or pack with --mode 3");
  if ((options.launchOptions & kLaunchWait) && !(abilities.launchOptions & kLaunchWait))
    throw KelpackError(PathText(stub) + ": launchers made from this stub cannot wait for install.exe (--wait); use "
                       "a current stub");
  if (options.title && !(abilities.features & kStubReadsTitleAndTexts))
    throw KelpackError(PathText(stub) + ": launchers made from this stub show the title of their stamp, not one of "
                       "their own (--title); use a current stub");
  const std::string tailOption = options.volumeSize ? "--volume-size" : "--payload after-image";
  if (options.afterImage.value_or(false) && options.mode)
    throw KelpackError(tailOption + " is for trees: launchers read a flat payload (" + flatOption +
                       ") from their image");
  if (options.afterImage.value_or(false) && !(abilities.features & kStubReadsTail))
    throw KelpackError(PathText(stub) + ": launchers made from this stub read their payload from their image, not "
                       "after it (" + tailOption + "); use a current stub");
  if (options.language && !(abilities.features & kStubReadsTitleAndTexts))
    throw KelpackError(PathText(stub) + ": launchers made from this stub speak French only (--language); use a "
                       "current stub");
  return abilities;
}

// The title and the language that the launcher's stub reads (none for one that reads neither): the ones
// asked for, else a title made from what the publisher gave and the user's language.
void ChooseTitleAndLanguage(const PackOptions& options, const PayloadArchive& payload, LauncherResources& changes) {
  const std::u16string title =
      options.title ? *options.title : DefaultTitle(options.versionTexts, payload, options.output);
  if (!title.empty()) changes.title = title;
  const uint16_t language = options.language.value_or(kLanguageAuto);
  changes.language = language;
  for (const LauncherLanguage& translation : LauncherLanguages())
    if (translation.texts && (language == kLanguageAuto || language == translation.id))
      changes.texts[translation.id] = TextsResourceData(translation);
}

// The files of a launcher's volumes after the first, beside it under the names its KEL_TAIL gives them.
std::vector<fs::path> VolumePaths(const fs::path& launcher, const std::optional<PayloadTail>& tail) {
  std::vector<fs::path> paths;
  if (tail)
    for (size_t k = 1; k < tail->volumes.size(); ++k) paths.push_back(launcher.parent_path() / tail->volumes[k].name);
  return paths;
}

// A volume replaces whatever is at its path, which must not be one of the files packed, left as kelpack
// found them. Only a file there now can be one, and only one of the same size.
void RefuseVolumesAmongInputs(const std::vector<fs::path>& volumes, const Packed& packed) {
  for (const fs::path& volume : volumes) {
    std::error_code error;
    const uint64_t size = fs::file_size(volume, error);
    if (error) continue;
    const fs::path real = WeaklyRealSourcePath(SourcePath(volume));
    for (size_t i = 0; i < packed.inputs.size(); ++i) {
      std::string why;
      if (packed.inputSizes[i] == size && RealSourcePath(packed.inputs[i].source, &why) == real)
        throw KelpackError(PathText(volume) + " is one of the files packed, and a volume of the launcher goes "
                           "there; write the launcher into another folder, or move the file away");
    }
  }
}

}  // namespace

int PackCommand(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal) {
  const std::optional<PackOptions> options = ParseOptions(arguments, err);
  if (!options) return 2;
  try {
    // The stub and the icon are read before the files are compressed, which may take a while.
    LauncherResources changes{std::nullopt, options->version, options->admin, options->launchOptions};
    if (options->icon) changes.icon = ReadIcon(*options->icon);
    const fs::path stub = options->launcher ? StubPath(*options) : fs::path();
    const std::vector<uint8_t> stubBytes = options->launcher ? ReadWholeFile(stub) : std::vector<uint8_t>();
    const StubAbilities abilities =
        options->launcher ? RefuseWhatTheStubCannotDo(stub, stubBytes, *options) : StubAbilities{};
    const Packed packed = Pack(*options, err, terminal);
    PendingFile& archive = *packed.archive;
    const PayloadArchive payload{packed.view.data(), static_cast<int32_t>(packed.view.size())};
    uint64_t written = packed.size;
    bool afterImage = false;
    std::optional<PayloadTail> tail;
    if (options->launcher) {
      if (abilities.features & kStubReadsTitleAndTexts) ChooseTitleAndLanguage(*options, payload, changes);
      afterImage = options->afterImage.value_or(!options->mode && (abilities.features & kStubReadsTail) &&
                                                packed.size > kPayloadInImageAtMost);
      bool is32Bit = false;
      LauncherSize size;
      try {
        is32Bit = !ParsePeImage(stubBytes).is64;
        if (afterImage) {
          // Unasked, volumes of the largest launcher Windows starts: a file of less than 4 GiB also fits a
          // FAT32 stick.
          tail = LayOutTail(stubBytes, packed.size, options->volumeSize.value_or(kLargestTailLauncher),
                            options->output.stem().u16string(), changes);
          tail->digests = packed.digests;
          size = TailLauncherSizeOf(stubBytes, *tail, changes);
        } else {
          size = LauncherSizeOf(stubBytes, packed.size, changes);
        }
      } catch (const KelpackError& error) {
        throw KelpackError(PathText(stub) + ": " + error.what());
      }
      written = size.file;
      if (is32Bit) {
        const X86Verdict verdict =
            JudgeX86Launcher(size.mapped, payload, packed.runWindow + (afterImage ? kTailReading : 0));
        if (!verdict.refusal.empty()) throw KelpackError(PathText(options->output) + ": " + verdict.refusal);
        if (!verdict.warning.empty())
          err << "kelpack pack: " << PathText(options->output) << ": " << verdict.warning << "\n";
      }
    }
    // The plan is the launcher's own scan of the payload: what it will do, stated before anyone runs it.
    const LaunchPlanText plan = DescribeLaunchPlan(payload, options->launchOptions);
    if (options->launcher && !plan.fault.empty() && !options->skipPlanCheck) {
      if (!options->quiet)
        for (const std::string& step : plan.steps) out << "launch plan: " << step << "\n";
      throw KelpackError(PathText(options->output) + ": " + plan.fault + "; --skip-plan-check writes it all the same");
    }
    const std::vector<fs::path> volumePaths = VolumePaths(options->output, tail);
    if (options->launcher) {
      RefuseVolumesAmongInputs(volumePaths, packed);
      // The launcher is written around the payload read back in pieces: memory holds neither whole.
      PendingFile launcher(options->output, ".kelpack-partial");
      std::vector<std::unique_ptr<PendingFile>> volumes;
      std::vector<std::ostream*> volumeStreams;
      for (const fs::path& path : volumePaths) {
        volumes.push_back(std::make_unique<PendingFile>(path, ".kelpack-partial"));
        volumeStreams.push_back(&volumes.back()->stream());
      }
      archive.stream().flush();
      archive.stream().seekg(0);
      try {
        if (afterImage)
          WriteTailLauncher(stubBytes, archive.stream(), *tail, changes, launcher.stream(), volumeStreams);
        else
          WriteLauncher(stubBytes, archive.stream(), packed.size, changes, launcher.stream());
      } catch (const KelpackError& error) {
        throw KelpackError(PathText(options->output) + ": " + error.what());
      }
      // Each file takes its name once all are written, the launcher, which names the others, last: a failure
      // leaves no launcher without its volumes, and no file half-written.
      for (const auto& volume : volumes) volume->Commit();
      launcher.Commit();
    } else {
      archive.Commit();
    }
    if (options->quiet) return 0;
    out << "Packed " << packed.files << (packed.files == 1 ? " file" : " files");
    if (packed.folders) out << " in " << packed.folders << (packed.folders == 1 ? " folder" : " folders");
    out << " (" << packed.bytes << " bytes) into " << PathText(options->output) << " (" << written
        << " bytes, " << FormatText(options->mode) << (options->launcher ? ", a launcher" : "")
        << (afterImage ? " with its payload after its image" : "")
        << ((options->launchOptions & kLaunchWait) ? " that waits for install.exe" : "") << ")";
    if (!volumePaths.empty()) {
      out << " and " << volumePaths.size() << (volumePaths.size() == 1 ? " volume" : " volumes") << " beside it: ";
      for (size_t k = 0; k < volumePaths.size(); ++k) out << (k ? ", " : "") << PathText(volumePaths[k].filename());
    }
    out << "\n";
    if (options->launcher)
      for (const std::string& line :
           LauncherChoicesLines({changes.launchOptions, changes.title, changes.language},
                                changes.title ? std::string() : StampTitle(stubBytes)))
        out << line << "\n";
    for (const std::string& step : plan.steps) out << "launch plan: " << step << "\n";
    return 0;
  } catch (const std::exception& error) {
    err << "kelpack pack: " << error.what() << "\n";
    return 1;
  }
}
