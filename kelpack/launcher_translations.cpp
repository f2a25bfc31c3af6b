/*
 * Holds the launcher's message texts in UTF-16 per language, the list of languages kelpack can put
 * in a launcher, and the ways to find one. Each language pairs a code and an id with a table,
 * except French, whose table is nullptr. LanguageByCode resolves a code after aliases, ignoring
 * ASCII case, and LanguageById matches by id. LanguageCodesText lists the codes for messages, and
 * TextsResourceData lays a table out as resource bytes.
 */
#include "kelpack/launcher_translations.h"

#include <iterator>

#include "support/little_endian.h"

namespace {

// Each table follows LauncherText: the confirmation (%1 the product), the two buttons, the preparing text,
// nothing to install, then the failures (%1 the file or program, %2 the folder), the bare error number and
// the command-line words. Names stand in each language's own quotation marks, where the French has « »
// with no-break spaces. The words stay as the launcher reads them, in any language; only what stands for
// the administrator's folder or file, and what each word does, are translated.

const char16_t* const kEnglish[kTextCount] = {
    u"This program will start the installation of:\r\n\r\n%1",
    u"OK",
    u"Quit",
    u"... preparing the installation ...",
    u"No installation information found!",
    u"The file “%1” could not be written to the folder:\r\n%2",
    u"The file “%1” could not be deleted from the folder:\r\n%2",
    u"The file “%1” was changed by another program in the folder:\r\n%2",
    u"The file “%1” is damaged in this setup program and could not be written to the folder:\r\n%2",
    u"The program “%1” could not be started from the folder:\r\n%2",
    u"The folder:\r\n%2\r\ncould not be created or opened.",
    u"The installation could not be prepared.",
    u"Error %1",
    (u"This program understands these words on its command line:\r\n\r\n"
     u"kelexe:unpack=FOLDER\r\n\twrites all its files to the folder and starts nothing\r\n"
     u"kelexe:log=FILE\r\n\tadds one line per step to the file\r\n"
     u"kelexe:help\r\n\tshows these words\r\n"
     u"auto=1\r\n\tno questions or messages; the exit code reports the error"),
};

// Every table must fill all kTextCount entries in LauncherText order. An initializer list left
// short still compiles, with the missing pointers null, and TextsResourceData reads every entry.
// Each entry keeps the same placeholders as its English one, %1 and %2, or only %2 in the folder
// entry, though not always in the same place in the sentence.
const char16_t* const kGerman[kTextCount] = {
    u"Dieses Programm startet die Installation von:\r\n\r\n%1",
    u"OK",
    u"Beenden",
    u"... Installation wird vorbereitet ...",
    u"Keine Installationsinformationen gefunden!",
    u"Die Datei „%1“ konnte nicht in den folgenden Ordner geschrieben werden:\r\n%2",
    u"Die Datei „%1“ konnte nicht aus dem folgenden Ordner gelöscht werden:\r\n%2",
    u"Die Datei „%1“ im folgenden Ordner wurde von einem anderen Programm geändert:\r\n%2",
    (u"Die Datei „%1“ ist in diesem Installationsprogramm beschädigt und konnte nicht in den folgenden Ordner "
     u"geschrieben werden:\r\n%2"),
    u"Das Programm „%1“ konnte nicht aus dem folgenden Ordner gestartet werden:\r\n%2",
    u"Der Ordner\r\n%2\r\nkonnte weder erstellt noch geöffnet werden.",
    u"Die Installation konnte nicht vorbereitet werden.",
    u"Fehler %1",
    (u"Dieses Programm versteht diese Wörter in seiner Befehlszeile:\r\n\r\n"
     u"kelexe:unpack=ORDNER\r\n\tschreibt alle seine Dateien in den Ordner und startet nichts\r\n"
     u"kelexe:log=DATEI\r\n\tfügt der Datei pro Schritt eine Zeile hinzu\r\n"
     u"kelexe:help\r\n\tzeigt diese Wörter an\r\n"
     u"auto=1\r\n\tohne Rückfragen und Meldungen; der Exitcode gibt den Fehler an"),
};

// Spanish opens the nothing-to-install text with an inverted exclamation mark and quotes names in
// « » with no spaces inside the marks.
const char16_t* const kSpanish[kTextCount] = {
    u"Este programa iniciará la instalación de:\r\n\r\n%1",
    u"OK",
    u"Salir",
    u"... preparando la instalación ...",
    u"¡No se encontró información de instalación!",
    u"No se pudo escribir el archivo «%1» en la carpeta:\r\n%2",
    u"No se pudo eliminar el archivo «%1» de la carpeta:\r\n%2",
    u"Otro programa ha modificado el archivo «%1» en la carpeta:\r\n%2",
    u"El archivo «%1» está dañado en este programa de instalación y no se pudo escribir en la carpeta:\r\n%2",
    u"No se pudo iniciar el programa «%1» desde la carpeta:\r\n%2",
    u"No se pudo crear ni abrir la carpeta:\r\n%2",
    u"No se pudo preparar la instalación.",
    u"Error %1",
    (u"Este programa reconoce estas palabras en su línea de comandos:\r\n\r\n"
     u"kelexe:unpack=CARPETA\r\n\tescribe todos sus archivos en la carpeta y no inicia nada\r\n"
     u"kelexe:log=ARCHIVO\r\n\tañade al archivo una línea por paso\r\n"
     u"kelexe:help\r\n\tmuestra estas palabras\r\n"
     u"auto=1\r\n\tsin preguntas ni mensajes; el código de salida indica el error"),
};

// As in Spanish, names stand in « » with nothing between the marks and the name.
const char16_t* const kItalian[kTextCount] = {
    u"Questo programma avvierà l'installazione di:\r\n\r\n%1",
    u"OK",
    u"Esci",
    u"... preparazione dell'installazione ...",
    u"Nessuna informazione di installazione trovata!",
    u"Impossibile scrivere il file «%1» nella cartella:\r\n%2",
    u"Impossibile eliminare il file «%1» dalla cartella:\r\n%2",
    u"Il file «%1» è stato modificato da un altro programma nella cartella:\r\n%2",
    (u"Il file «%1» è danneggiato in questo programma di installazione e non è stato possibile scriverlo nella "
     u"cartella:\r\n%2"),
    u"Impossibile avviare il programma «%1» dalla cartella:\r\n%2",
    u"Impossibile creare o aprire la cartella:\r\n%2",
    u"Impossibile preparare l'installazione.",
    u"Errore %1",
    (u"Questo programma riconosce queste parole sulla riga di comando:\r\n\r\n"
     u"kelexe:unpack=CARTELLA\r\n\tscrive tutti i suoi file nella cartella e non avvia nulla\r\n"
     u"kelexe:log=FILE\r\n\taggiunge al file una riga per ogni passaggio\r\n"
     u"kelexe:help\r\n\tmostra queste parole\r\n"
     u"auto=1\r\n\tsenza domande né messaggi; il codice di uscita indica l'errore"),
};

// Brazilian Portuguese; LanguageByCode also reaches it through the alias pt, and LanguageCodesText
// names it pt-BR.
const char16_t* const kPortugueseBrazil[kTextCount] = {
    u"Este programa iniciará a instalação de:\r\n\r\n%1",
    u"OK",
    u"Sair",
    u"... preparando a instalação ...",
    u"Nenhuma informação de instalação encontrada!",
    u"Não foi possível gravar o arquivo “%1” na pasta:\r\n%2",
    u"Não foi possível excluir o arquivo “%1” da pasta:\r\n%2",
    u"O arquivo “%1” foi modificado por outro programa na pasta:\r\n%2",
    u"O arquivo “%1” está danificado neste programa de instalação e não pôde ser gravado na pasta:\r\n%2",
    u"Não foi possível iniciar o programa “%1” a partir da pasta:\r\n%2",
    u"Não foi possível criar nem abrir a pasta:\r\n%2",
    u"Não foi possível preparar a instalação.",
    u"Erro %1",
    (u"Este programa reconhece estas palavras em sua linha de comando:\r\n\r\n"
     u"kelexe:unpack=PASTA\r\n\tgrava todos os seus arquivos na pasta e não inicia nada\r\n"
     u"kelexe:log=ARQUIVO\r\n\tadiciona ao arquivo uma linha por etapa\r\n"
     u"kelexe:help\r\n\tmostra estas palavras\r\n"
     u"auto=1\r\n\tsem perguntas nem mensagens; o código de saída indica o erro"),
};

// Dutch, like English and German, sets the folder on a line of its own between the two halves of
// the folder-creation sentence.
const char16_t* const kDutch[kTextCount] = {
    u"Dit programma start de installatie van:\r\n\r\n%1",
    u"OK",
    u"Afsluiten",
    u"... installatie wordt voorbereid ...",
    u"Geen installatiegegevens gevonden!",
    u"Het bestand “%1” kon niet worden geschreven naar de map:\r\n%2",
    u"Het bestand “%1” kon niet worden verwijderd uit de map:\r\n%2",
    u"Het bestand “%1” is door een ander programma gewijzigd in de map:\r\n%2",
    u"Het bestand “%1” is beschadigd in dit installatieprogramma en kon niet worden geschreven naar de map:\r\n%2",
    u"Het programma “%1” kon niet worden gestart vanuit de map:\r\n%2",
    u"De map\r\n%2\r\nkon niet worden gemaakt of geopend.",
    u"De installatie kon niet worden voorbereid.",
    u"Fout %1",
    (u"Dit programma herkent deze woorden op zijn opdrachtregel:\r\n\r\n"
     u"kelexe:unpack=MAP\r\n\tschrijft al zijn bestanden naar de map en start niets\r\n"
     u"kelexe:log=BESTAND\r\n\tvoegt per stap een regel toe aan het bestand\r\n"
     u"kelexe:help\r\n\ttoont deze woorden\r\n"
     u"auto=1\r\n\tzonder vragen of berichten; de afsluitcode geeft de fout aan"),
};

// Polish opens names with „ and closes them with ”, where German closes them with “.
const char16_t* const kPolish[kTextCount] = {
    u"Ten program rozpocznie instalację produktu:\r\n\r\n%1",
    u"OK",
    u"Zakończ",
    u"... przygotowywanie instalacji ...",
    u"Nie znaleziono informacji o instalacji!",
    u"Nie udało się zapisać pliku „%1” w folderze:\r\n%2",
    u"Nie udało się usunąć pliku „%1” z folderu:\r\n%2",
    u"Plik „%1” został zmieniony przez inny program w folderze:\r\n%2",
    u"Plik „%1” w tym programie instalacyjnym jest uszkodzony i nie udało się go zapisać w folderze:\r\n%2",
    u"Nie udało się uruchomić programu „%1” z folderu:\r\n%2",
    u"Nie udało się utworzyć ani otworzyć folderu:\r\n%2",
    u"Nie udało się przygotować instalacji.",
    u"Błąd %1",
    (u"Ten program rozpoznaje w swoim wierszu polecenia następujące słowa:\r\n\r\n"
     u"kelexe:unpack=FOLDER\r\n\tzapisuje wszystkie swoje pliki w folderze i niczego nie uruchamia\r\n"
     u"kelexe:log=PLIK\r\n\tdopisuje do pliku po jednym wierszu na każdy krok\r\n"
     u"kelexe:help\r\n\tpokazuje te słowa\r\n"
     u"auto=1\r\n\tbez pytań i komunikatów; kod zakończenia wskazuje błąd"),
};

// Japanese ends its lead-in lines with a full-width colon before the line break and quotes names
// in 「」. In the changed-file entry %1 sits mid-sentence, while %2 still follows the final line
// break.
const char16_t* const kJapanese[kTextCount] = {
    u"このプログラムは次の製品のインストールを開始します：\r\n\r\n%1",
    u"OK",
    u"終了",
    u"... インストールを準備しています ...",
    u"インストール情報が見つかりません。",
    u"ファイル「%1」を次のフォルダーに書き込めませんでした：\r\n%2",
    u"ファイル「%1」を次のフォルダーから削除できませんでした：\r\n%2",
    u"次のフォルダー内のファイル「%1」が別のプログラムによって変更されました：\r\n%2",
    (u"このインストール プログラム内のファイル「%1」が破損しているため、"
     u"次のフォルダーに書き込めませんでした：\r\n%2"),
    u"プログラム「%1」を次のフォルダーから起動できませんでした：\r\n%2",
    u"次のフォルダーを作成することも開くこともできませんでした：\r\n%2",
    u"インストールを準備できませんでした。",
    u"エラー %1",
    (u"このプログラムは、コマンド ラインで次のキーワードを認識します：\r\n\r\n"
     u"kelexe:unpack=フォルダー\r\n\tすべてのファイルをフォルダーに書き込み、何も起動しません\r\n"
     u"kelexe:log=ファイル\r\n\t手順ごとに 1 行をファイルに追記します\r\n"
     u"kelexe:help\r\n\tこれらのキーワードを表示します\r\n"
     u"auto=1\r\n\t確認もメッセージも表示せず、終了コードでエラーを示します"),
};

// Simplified Chinese, also reached through the alias zh. Its delete and start entries place %1
// just before the full-width colon that precedes %2.
const char16_t* const kChineseSimplified[kTextCount] = {
    u"此程序将开始安装：\r\n\r\n%1",
    u"OK",
    u"退出",
    u"... 正在准备安装 ...",
    u"未找到安装信息！",
    u"无法将文件“%1”写入以下文件夹：\r\n%2",
    u"无法从以下文件夹中删除文件“%1”：\r\n%2",
    u"以下文件夹中的文件“%1”已被其他程序修改：\r\n%2",
    u"此安装程序中的文件“%1”已损坏，无法写入以下文件夹：\r\n%2",
    u"无法从以下文件夹启动程序“%1”：\r\n%2",
    u"无法创建或打开以下文件夹：\r\n%2",
    u"无法准备安装。",
    u"错误 %1",
    (u"此程序可识别其命令行中的以下关键字：\r\n\r\n"
     u"kelexe:unpack=文件夹\r\n\t将其所有文件写入该文件夹，不启动任何程序\r\n"
     u"kelexe:log=文件\r\n\t每个步骤向该文件追加一行\r\n"
     u"kelexe:help\r\n\t显示这些关键字\r\n"
     u"auto=1\r\n\t不显示任何问题或消息；由退出代码指示错误"),
};

// English first after French: it is what a launcher left to choose speaks to a user of any other language.
constexpr LauncherLanguage kLanguages[] = {
    {"fr", kLanguageFrench, nullptr},
    {"en", kLanguageEnglish, kEnglish},
    {"de", 0x0407, kGerman},
    {"es", 0x040A, kSpanish},
    {"it", 0x0410, kItalian},
    {"pt-BR", 0x0416, kPortugueseBrazil},
    {"nl", 0x0413, kDutch},
    {"pl", 0x0415, kPolish},
    {"ja", 0x0411, kJapanese},
    {"zh-CN", 0x0804, kChineseSimplified},
};

// A publisher who writes the language alone means the variant kelpack has.
struct Alias {
  // A short code a publisher may write.
  const char* alias;
  // The full code it stands for. It must equal a kLanguages code, ignoring ASCII case, or the
  // lookup finds nothing.
  const char* code;
};
// "pt" leads to "pt-BR" and "zh" to "zh-CN".
constexpr Alias kAliases[] = {{"pt", "pt-BR"}, {"zh", "zh-CN"}};

// Equal length and equal bytes after lowering A to Z only, so "PT-br" matches "pt-BR" while
// non-ASCII bytes must match exactly.
bool SameCode(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// The table itself in its listed order, French first and English second; nothing is copied.
std::span<const LauncherLanguage> LauncherLanguages() { return kLanguages; }

// An alias is swapped for its full code before the search, so "ZH" becomes "zh-CN" and finds the
// Chinese entry. A full code such as "pt-br" matches directly, and a code found nowhere gives
// nullptr.
const LauncherLanguage* LanguageByCode(std::string_view code) {
  for (const Alias& alias : kAliases)
    if (SameCode(code, alias.alias)) code = alias.code;
  for (const LauncherLanguage& language : kLanguages)
    if (SameCode(code, language.code)) return &language;
  return nullptr;
}

// Returns the first entry whose id equals the one given, or nullptr; LauncherChoicesLines then
// prints the id in hex.
const LauncherLanguage* LanguageById(uint16_t id) {
  for (const LauncherLanguage& language : kLanguages)
    if (language.id == id) return &language;
  return nullptr;
}

// Joins the codes for a sentence: the first has no separator, the last takes " or " and the rest
// ", ". This gives "fr, en, de, es, it, pt-BR, nl, pl, ja or zh-CN"; aliases are not listed.
std::string LanguageCodesText() {
  std::string text;
  for (size_t i = 0; i < std::size(kLanguages); ++i)
    text += std::string(i == 0 ? "" : i + 1 == std::size(kLanguages) ? " or " : ", ") + kLanguages[i].code;
  return text;
}

// French has no table and gives empty data. Otherwise each text is written in id order as its
// UTF-16 units, two bytes each, low byte first, ended by a zero unit. There is no count or offset,
// so only the order of the texts tells them apart; e.g. "OK" becomes 4F 00 4B 00 00 00.
std::vector<uint8_t> TextsResourceData(const LauncherLanguage& language) {
  std::vector<uint8_t> data;
  if (!language.texts) return data;
  for (int id = 0; id < kTextCount; ++id) {
    for (const char16_t* unit = language.texts[id]; *unit != 0; ++unit) AppendLittle16(data, *unit);
    AppendLittle16(data, 0);
  }
  return data;
}
