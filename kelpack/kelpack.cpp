#include "kelpack/commands.h"

#include <filesystem>

namespace {

constexpr char kUsage[] =
    "Usage: kelpack COMMAND ...\n"
    "\n"
    "Builds and inspects the payload archives of KelExe launchers.\n"
    "\n"
    "  kelpack pack [-o OUT] [--per-file | --mode N] [--threads N] [--quiet] FILE_OR_FOLDER...\n"
    "      Packs the files, and the plain files of the folders (not their subfolders), into the payload\n"
    "      archive OUT (default payload.bin). By default the files are compressed together as one LZMA2\n"
    "      stream (a solid run: the smallest, read by launchers of kelpack 1.2 and later) and their names\n"
    "      hidden. --per-file compresses each file on its own with LZMA2 (mode 5, read by launchers of\n"
    "      kelpack 1.1 and later); --mode 4 does so without hiding names; --mode 3 and 2 do the same with\n"
    "      the block format (about twice the size, read by every launcher); 1 only hides; 0 stores plain.\n"
    "      --threads compresses on N threads (1 to 256; default: one per processor); the archive is the\n"
    "      same for any N.\n"
    "  kelpack pack FILE_OR_FOLDER... -o Setup.exe [--arch x86|x64] [--stub kelexe.exe] [--icon file.ico]\n"
    "      Writes a launcher instead: a copy of the stub (default kelexe-x86.exe, or kelexe-x64.exe with\n"
    "      --arch x64, beside kelpack or in ../lib/kelexe) carrying the payload; --icon replaces its icon.\n"
    "      Launchers only: --product-name TEXT, --product-version N.N.N.N, --company TEXT, --description TEXT,\n"
    "      --copyright TEXT and --file-version N.N.N.N (default: the product version) write its version\n"
    "      information (texts in Windows code page 1252; up to four numbers 0 to 65535); --admin makes it\n"
    "      ask for administrator rights, for setup programs that need them and do not ask themselves;\n"
    "      --wait makes it wait for install.exe, end with its exit code and then remove the files it\n"
    "      unpacked (for deployment tools that wait for an installer and read its exit code).\n"
    "      --title TEXT is its title, on its window and its messages (1 to 127 characters, any script;\n"
    "      default: --product-name and --product-version, else the product the setup-information file\n"
    "      names, else the launcher's file name). --language auto|fr|en|de|es|it|pt-BR|nl|pl|ja|zh-CN is the\n"
    "      language it speaks (pt and zh for pt-BR and zh-CN): by default auto, the user's Windows language\n"
    "      where it is one of these, else English. Launchers of older stubs show their stamp's title and\n"
    "      speak French: with such a stub kelpack writes neither, and refuses both options.\n"
    "      pack states the launch plan the launcher will draw up from the files (the product it asks\n"
    "      about, the programs it starts) and refuses a launcher that has nothing to launch, or would\n"
    "      start an install.exe the files do not hold; --skip-plan-check writes it all the same.\n"
    "  kelpack list ARCHIVE_OR_LAUNCHER\n"
    "      One line per entry: index, mode, codec (stored, block, lzma2, lzma2+x86, run for the first\n"
    "      entry of a solid run, run+ for the entries that continue it), stored and decoded size, block\n"
    "      flag, intact or damaged, name; then one line per run: its entries, sizes and dictionary.\n"
    "      list shows a launcher's title, its language and the launch plan first, verify after its OK line.\n"
    "  kelpack verify ARCHIVE_OR_LAUNCHER\n"
    "      Exit status 0 when every entry is intact and decodes; otherwise the first fault (in a run, also\n"
    "      how many entries after it the fault takes with it).\n"
    "  kelpack extract ARCHIVE_OR_LAUNCHER [-C FOLDER] [--threads N] [--quiet]\n"
    "      Writes every entry into FOLDER (default: the current folder) with its file time, in the\n"
    "      archive's order; --threads decodes on N threads (1 to 256; default: one per processor).\n"
    "  pack and extract show their progress on a terminal; --quiet leaves it and their summary out.\n"
    "  kelpack --version\n"
    "  kelpack --help\n";

}  // namespace

std::filesystem::path PathFromArgument(const std::string& argument) {
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

int RunKelpack(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal) {
  if (arguments.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = arguments[0];
  const Arguments rest(arguments.begin() + 1, arguments.end());
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return 0;
  }
  if (command == "--version") {
    out << "kelpack " KELPACK_VERSION "\n";
    return 0;
  }
  if (command == "pack") return PackCommand(rest, out, err, terminal);
  if (command == "list") return ListCommand(rest, out, err);
  if (command == "verify") return VerifyCommand(rest, out, err);
  if (command == "extract") return ExtractCommand(rest, out, err, terminal);
  err << "kelpack: unknown command '" << command << "'; see kelpack --help\n";
  return 2;
}
