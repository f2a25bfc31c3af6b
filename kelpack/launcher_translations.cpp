#include "kelpack/launcher_translations.h"

#include <iterator>

#include "support/little_endian.h"

namespace {

// Each table follows LauncherText: the confirmation (%1 the product), the two buttons, the preparing text,
// nothing to install, then the failures (%1 the file or program, %2 the folder) and the bare error number.
// Names stand in each language's own quotation marks, where the French has « » with no-break spaces.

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
};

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
};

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
};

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
};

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
};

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
};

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
};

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
};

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
  const char* alias;
  const char* code;
};
constexpr Alias kAliases[] = {{"pt", "pt-BR"}, {"zh", "zh-CN"}};

bool SameCode(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

std::span<const LauncherLanguage> LauncherLanguages() { return kLanguages; }

const LauncherLanguage* LanguageByCode(std::string_view code) {
  for (const Alias& alias : kAliases)
    if (SameCode(code, alias.alias)) code = alias.code;
  for (const LauncherLanguage& language : kLanguages)
    if (SameCode(code, language.code)) return &language;
  return nullptr;
}

const LauncherLanguage* LanguageById(uint16_t id) {
  for (const LauncherLanguage& language : kLanguages)
    if (language.id == id) return &language;
  return nullptr;
}

std::string LanguageCodesText() {
  std::string text;
  for (size_t i = 0; i < std::size(kLanguages); ++i)
    text += std::string(i == 0 ? "" : i + 1 == std::size(kLanguages) ? " or " : ", ") + kLanguages[i].code;
  return text;
}

std::vector<uint8_t> TextsResourceData(const LauncherLanguage& language) {
  std::vector<uint8_t> data;
  if (!language.texts) return data;
  for (int id = 0; id < kTextCount; ++id) {
    for (const char16_t* unit = language.texts[id]; *unit != 0; ++unit) AppendLittle16(data, *unit);
    AppendLittle16(data, 0);
  }
  return data;
}
