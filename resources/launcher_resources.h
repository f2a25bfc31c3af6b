// The resources through which kelpack and the launcher speak to each other, beside the payload: what a
// stub can do, which kelpack reads before it packs, and what a publisher asked of a launcher, which the
// launcher reads as it starts. Both are RT_RCDATA resources of 16-bit little-endian numbers.
#pragma once

#include <cstdint>

// The stub's: the highest storage mode its launchers read, then the launch options they honour. A stub
// without it reads modes 0 to 3 and honours none.
constexpr char kStubAbilitiesResource[] = "KEL_STUB";
constexpr uint16_t kModesBeforeLzma2 = 3;

// What the stub reads beside them, one bit each, in a third number of KEL_STUB (a stub without it reads
// none of these): its title (KEL_TITLE) and its texts in the user's language (KEL_LANGUAGE, KEL_TEXTS);
// payloads that are trees (archive_format.h), which it unpacks into folders.
constexpr uint16_t kStubReadsTitleAndTexts = 0x1;
constexpr uint16_t kStubReadsTrees = 0x2;
// A tree payload read from the launcher's own file after its image, through KEL_TAIL.
constexpr uint16_t kStubReadsTail = 0x4;

// Where a payload kept out of the image lies, and what binds it to the image: RT_RCDATA, little-endian,
// in place of EXE_DATA 1, which Windows would map with the image whatever its size. The payload (a tree
// archive) is the bytes of its volumes one after the other; the first volume is the launcher's own file
// from `start` on (an Authenticode signature may follow it), each later one a file of exactly its bytes
// in the launcher's folder. Each volume is cut into blocks of blockSize bytes from its own first byte
// (its last block shorter), and the SHA-256 of every block is here, so that the signed image vouches for
// every byte and a reader checks a block before it uses any of it.
//   u32 blockSize    a power of two from kTailBlockMin to kTailBlockMax
//   u32 volumeCount  at least 1
//   u64 start        the offset of the first volume's bytes in the launcher's file
//   per volume:      u64 size (at least 1 byte), u16 nameLength (UTF-16 units; 0 for the first), the name
//                    (UTF-16LE, one component: no separator)
//   the digests:     32 bytes per block, volume after volume, to the resource's last byte
constexpr char kTailResource[] = "KEL_TAIL";
constexpr uint32_t kTailBlockMin = uint32_t{1} << 16;
constexpr uint32_t kTailBlockMax = uint32_t{1} << 26;
constexpr uint32_t kTailBlock = uint32_t{1} << 22;  // what kelpack writes
constexpr int kTailDigestSize = 32;

// The launcher's, written by kelpack when the publisher asks for an option: the options, one bit each.
constexpr char kLaunchOptionsResource[] = "KEL_LAUNCH";
// Wait for install.exe, end with its exit code, then remove the files this run wrote.
constexpr uint16_t kLaunchWait = 0x1;

// The launcher's title, the text of its main window and the caption of its message boxes: UTF-16LE, without
// terminator, 1 to kTitleMaxLength units. Without it the title comes from the stamp.
constexpr char kTitleResource[] = "KEL_TITLE";
constexpr int kTitleMaxLength = 127;

// Which language the launcher speaks: one 16-bit Windows language identifier, the language to use whatever
// the user's, or 0 for the user's Windows user interface language when the launcher has its texts, else
// English. Without it the launcher speaks French, its own.
constexpr char kLanguageResource[] = "KEL_LANGUAGE";
constexpr uint16_t kLanguageAuto = 0;
constexpr uint16_t kLanguageFrench = 0x040C;
constexpr uint16_t kLanguageEnglish = 0x0409;

// The launcher's texts in one language other than French (its own), the resource's language: the
// LauncherText texts in their order, each UTF-16LE and ended by a zero unit, at most kTextMaxLength
// units each. %1 and %2 stand for the values named beside each text. A text added later goes at the end,
// where launchers that do not know it never look.
constexpr char kTextsResource[] = "KEL_TEXTS";
constexpr int kTextMaxLength = 511;
enum LauncherText : uint16_t {
  kTextConfirm,           // "Ce programme va lancer l'installation de :\r\n\r\n%1"; %1 the product
  kTextOk,                // "OK"
  kTextQuit,              // "Quitter"
  kTextPreparing,         // "... préparation de l'installation ..."
  kTextNothingToInstall,  // "Aucune information d'installation !"
  kTextWriteFailed,       // %1 a file, %2 the folder, as kTextStartFailed
  kTextRemoveFailed,
  kTextChanged,
  kTextDamaged,
  kTextStartFailed,
  kTextFolderFailed,      // %2 the folder
  kTextPrepareFailed,
  kTextErrorNumber,       // %1 a number: the error when Windows has no text for it
  kTextWords,             // the launcher's own command-line words, each with what it does
  kTextCount
};
