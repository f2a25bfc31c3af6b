/*
 * Holds kelpack's usage text and the dispatcher that both entry points call with the arguments
 * after the program's name. The first argument picks the command. The remaining arguments, the
 * output streams and, for pack and extract, the terminal go to that command's function. Help, the
 * version, no arguments and an unknown command are answered here. PathFromArgument gives every
 * command one way of turning a UTF-8 argument into a path.
 */
#include "kelpack/commands.h"

#include <filesystem>

namespace {

// The usage text goes to standard error with status 2 when no command is given, and to standard
// output with status 0 for help. It is written by hand, apart from the parsers. An option added to
// or changed in a command shows here only once the text is changed too, and the limits it states,
// such as 1 to 256 threads, must agree with the refusal messages the commands print.
constexpr char kUsage[] =
    "Usage: kelpack COMMAND ...\n"
    "\n"
    "Builds and inspects the payload archives of KelExe launchers.\n"
    "\n"
    "  kelpack pack [-o OUT] [--runs | --per-file | --mode N] [--threads N] [--quiet] FILE_OR_FOLDER...\n"
    "      Packs the files, and the whole tree of each folder (every file and folder beneath it, empty ones\n"
    "      too, the folder's own name left out), into the payload archive OUT (default payload.bin); the\n"
    "      inputs' contents merge at the top. By default the payload is a tree, which launchers of this\n"
    "      version unpack into its folders: names in any script, the files compressed together as one LZMA2\n"
    "      stream. Symbolic links are followed: one to a file packs that file, one to a folder that folder's\n"
    "      tree; a link to nothing and one to a folder that holds it (a loop) are refused. Refused too, naming\n"
    "      the path: a name Windows cannot hold as it is (a device name such as CON or NUL, a last blank or\n"
    "      dot, one of \\ / : * ? \" < > |, a control character, more than 255 characters, not UTF-8), two\n"
    "      names in one folder that differ only in case, and a path of more than 32000 characters. Files are\n"
    "      read in pieces and the archive written as it is coded: memory does not grow with the product.\n"
    "      For older launchers, which unpack into one flat folder (a subfolder is refused) and write names of\n"
    "      up to 63 bytes in Windows code page 1252: --runs packs kelpack 1.2's default (one LZMA2 stream,\n"
    "      names hidden); --per-file compresses each file on its own with LZMA2 (mode 5, read by launchers of\n"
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
    "      speak French: with such a stub kelpack writes neither, and refuses both options. A stub that\n"
    "      reads no trees (an older --stub) is refused for the default payload, naming the option its\n"
    "      launchers read: --runs, --per-file or --mode 3.\n"
    "      pack states the launch plan the launcher will draw up from the files (the product it asks\n"
    "      about, the programs it starts) and refuses a launcher that has nothing to launch, or would\n"
    "      start an install.exe the files do not hold; --skip-plan-check writes it all the same.\n"
    "      --payload auto|in-image|after-image: where a launcher carries a tree. after-image puts it after\n"
    "      the launcher's image, where the launcher reads it from its file in pieces instead of having\n"
    "      Windows map it with the image, each 4 MiB bound to the image by its SHA-256 (a signature covers\n"
    "      it too); in-image keeps it in the image (at most 2 GiB, 1020 MiB for x86). auto (the default)\n"
    "      puts a payload of more than 64 MiB after the image when the stub reads it there. A payload\n"
    "      after the image that would make the launcher pass 4032 MiB (Windows starts no program of 4 GiB,\n"
    "      and a signature still has to fit) goes on in volumes of at most that size beside it, Setup-2.kel,\n"
    "      Setup-3.kel... for Setup.exe; a volume of less than 4 GiB fits a FAT32 stick too.\n"
    "      --volume-size SIZE cuts it into volumes of at most SIZE bytes (K, M or G after the number for\n"
    "      KiB, MiB or GiB; more than 4M), the launcher's own file included, and implies --payload\n"
    "      after-image. The launcher reads its volumes beside it: they must stay there, under their names.\n"
    "  kelpack list ARCHIVE_OR_LAUNCHER\n"
    "      One line per entry: index, mode, codec (stored, block, lzma2, lzma2+x86, run for the first\n"
    "      entry of a solid run, run+ for the entries that continue it; index, tree and tree+ for a\n"
    "      tree's), stored and decoded size, block flag, intact or damaged, name; then one line per run:\n"
    "      its entries, sizes and dictionary. For a tree, every folder and file by its path ('/' between\n"
    "      the names), each file's size and time (UTC), in the order of the tree, then a tree: line.\n"
    "      list shows a launcher's title, its language and the launch plan first, verify after its OK line.\n"
    "      A launcher's payload after its image is read from its file and its volumes beside it, each\n"
    "      block checked against its SHA-256 in the image: list, verify and extract name a volume that\n"
    "      is missing, cut short or changed, and extract then writes nothing.\n"
    "  kelpack verify ARCHIVE_OR_LAUNCHER\n"
    "      Exit status 0 when every entry is intact and decodes; otherwise the first fault (in a run, also\n"
    "      how many entries after it the fault takes with it). For a tree, every fault, a line each: its\n"
    "      index, data that does not decode, two names in one folder that Windows takes for one, entries\n"
    "      after the tree.\n"
    "  kelpack extract ARCHIVE_OR_LAUNCHER [-C FOLDER] [--threads N] [--quiet]\n"
    "      Writes every entry into FOLDER (default: the current folder) with its file time, in the\n"
    "      archive's order; --threads decodes on N threads (1 to 256; default: one per processor). A tree\n"
    "      is written with its folders, empty ones too, under FOLDER and nowhere else: a folder on the way\n"
    "      that is a symbolic link or a file is not written through, and a link where a file goes is\n"
    "      replaced, not followed.\n"
    "  pack and extract show their progress on a terminal; --quiet leaves it and their summary out.\n"
    "  kelpack --version\n"
    "  kelpack --help\n";

}  // namespace

// Building the path from a u8string tells the library the bytes are UTF-8, which is what both
// entry points pass. A name such as "notes café.txt" is therefore converted to the native encoding
// instead of being read in the system's current code page.
std::filesystem::path PathFromArgument(const std::string& argument) {
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

// Returns the process's exit status: 0 when the command succeeds, 1 when it fails on its input or
// files, 2 for a usage error. ExtractCommand above keeps the same scheme, and the tests expect it
// of pack, list and verify.
int RunKelpack(const Arguments& arguments, std::ostream& out, std::ostream& err, const Terminal& terminal) {
  // No command at all is a usage error: the usage goes to err rather than out, and the status is
  // 2.
  if (arguments.empty()) {
    err << kUsage;
    return 2;
  }
  const std::string& command = arguments[0];
  // rest is a copy without the command's name, so each command parses its own options from index
  // 0.
  const Arguments rest(arguments.begin() + 1, arguments.end());
  // Help is accepted as an option or as a command, so "kelpack help" works as well as "kelpack
  // --help".
  if (command == "--help" || command == "-h" || command == "help") {
    out << kUsage;
    return 0;
  }
  if (command == "--version") {
    // KELPACK_VERSION is a string literal joined to the others when compiled. VersionIsOneLine
    // expects digits and dots, with two parts or more and no empty part, on a single line.
    out << "kelpack " KELPACK_VERSION "\n";
    return 0;
  }
  if (command == "pack") return PackCommand(rest, out, err, terminal);
  // list and verify get no terminal, so they never draw a progress line; only pack and extract do.
  if (command == "list") return ListCommand(rest, out, err);
  if (command == "verify") return VerifyCommand(rest, out, err);
  if (command == "extract") return ExtractCommand(rest, out, err, terminal);
  // An unknown command is a usage error, like a missing one, and gets status 2 with a pointer to
  // the help.
  err << "kelpack: unknown command '" << command << "'; see kelpack --help\n";
  return 2;
}
