// Runs the demo the way a user would and keeps pictures of it:
//   demo_driver LAUNCHER OUTPUT_FOLDER [ARGUMENTS]
// starts LAUNCHER with ARGUMENTS, saves the confirmation dialog as OUTPUT_FOLDER\confirmation.png, clicks
// its "OK" button with the mouse, saves the setup program's window as OUTPUT_FOLDER\installation.png,
// closes it, and prints what the setup program received. Exit status 0 when every step happened.
#include <windows.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// PNG with stored (uncompressed) deflate blocks: no compression library needed.
class Png {
 public:
  // Prefixes each row with filter byte 0 and wraps the rows in stored deflate blocks of at most
  // 65,535 bytes behind a zlib header. It appends the Adler-32 checksum, then writes the IHDR,
  // IDAT and IEND chunks. rgb must hold width × height × 3 bytes.
  static bool Write(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < height; ++y) {
      raw.push_back(0);  // no filter
      raw.insert(raw.end(), rgb.begin() + y * width * 3, rgb.begin() + (y + 1) * width * 3);
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    // The `at == 0` test makes even an empty image get one final block of length 0. A 200 × 100
    // image has 100 × 601 = 60,100 raw bytes, which fit in a single block marked last.
    for (size_t at = 0; at < raw.size() || at == 0;) {
      const size_t length = std::min<size_t>(65535, raw.size() - at);
      const bool last = at + length == raw.size();
      zlib.push_back(last ? 1 : 0);
      // A stored block's length is written low byte first, followed by its one's complement.
      zlib.insert(zlib.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                               static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
      zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + length));
      at += length;
      if (last) break;
    }
    // Adler-32 of the raw rows closes the zlib stream, stored most significant byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
      a = (a + byte) % 65521;
      b = (b + a) % 65521;
    }
    Big32(zlib, b << 16 | a);

    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    Big32(header, static_cast<uint32_t>(width));
    Big32(header, static_cast<uint32_t>(height));
    // Bit depth 8 and colour type 2 (RGB), followed by zero for compression, filter and interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", zlib);
    Chunk(file, "IEND", {});
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
  }

 private:
  static void Big32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
  }
  // This is the table-driven CRC-32 that PNG chunks use. The caller starts from all ones and
  // inverts the result.
  static uint32_t Crc(const uint8_t* data, size_t length, uint32_t crc) {
    static const std::array<uint32_t, 256> table = [] {
      std::array<uint32_t, 256> t{};
      for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[n] = c;
      }
      return t;
    }();
    for (size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
  }
  static void Chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
    Big32(file, static_cast<uint32_t>(data.size()));
    const size_t start = file.size();
    file.insert(file.end(), type, type + 4);
    file.insert(file.end(), data.begin(), data.end());
    // The CRC covers the chunk type and data but not the length written before them.
    Big32(file, Crc(file.data() + start, file.size() - start, 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
  }
};

// The window as it is on the screen (or only its client area: without a window manager, as under Xvfb,
// nobody draws a top-level window's frame), saved as a PNG.
bool SaveWindow(HWND window, const std::string& path, bool clientOnly = false) {
  RECT bounds;
  // The pixels are copied from the screen inside this rectangle, so anything covering the window
  // appears in the picture too.
  GetWindowRect(window, &bounds);
  if (clientOnly) {
    GetClientRect(window, &bounds);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
  }
  const int width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, bounds.left, bounds.top, SRCCOPY);
  // A negative height asks GetDIBits for rows from the top down, the order PNG stores.
  BITMAPINFOHEADER info{sizeof info, width, -height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  // Rows are padded to four bytes. For a width of 101, the row needs 303 bytes and (303 + 3) & ~3
  // gives 304.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<uint8_t> bgr(static_cast<size_t>(stride * height));
  GetDIBits(memory, bitmap, 0, height, bgr.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  std::vector<uint8_t> rgb;
  // Drops the row padding and reorders each pixel from blue, green, red to red, green, blue.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* pixel = &bgr[static_cast<size_t>(y * stride + x * 3)];
      rgb.insert(rgb.end(), {pixel[2], pixel[1], pixel[0]});
    }
  return Png::Write(path, width, height, rgb);
}

// A process of 0 matches windows of any process.
struct Search {
  DWORD process;
  const char* className;
  HWND found;
};

// Returning FALSE stops EnumWindows at the first visible top-level window of the wanted class.
BOOL CALLBACK FindWindowOf(HWND window, LPARAM parameter) {
  auto& search = *reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char className[64] = {};
  GetClassNameA(window, className, sizeof className);
  if ((search.process == 0 || owner == search.process) && IsWindowVisible(window) &&
      std::string(className) == search.className) {
    search.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND WaitForWindow(DWORD process, const char* className) {
  // Polls up to 400 times, 50 ms apart, which waits about 20 seconds in all.
  for (int tries = 0; tries < 400; ++tries) {
    Search search{process, className, nullptr};
    EnumWindows(FindWindowOf, reinterpret_cast<LPARAM>(&search));
    if (search.found) return search.found;
    Sleep(50);
  }
  return nullptr;
}

// A left click at the middle of a window, through the same input path as a real mouse.
void ClickOn(HWND window) {
  RECT bounds;
  GetWindowRect(window, &bounds);
  // SendInput clicks wherever the cursor is, so the cursor is moved to the window's middle first.
  SetCursorPos((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, clicks, sizeof(INPUT));
}

int Fail(const char* what) {
  std::fprintf(stderr, "demo_driver: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: demo_driver LAUNCHER OUTPUT_FOLDER [ARGUMENTS]");
  const std::string output = argv[2];
  // The launcher's path is quoted so that spaces survive. The extra arguments are joined with
  // single blanks as given, without quoting.
  std::string commandLine = std::string("\"") + argv[1] + "\"";
  for (int i = 3; i < argc; ++i) commandLine += std::string(" ") + argv[i];

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION launcher{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &launcher))
    return Fail("the launcher did not start");

  // "#32770" is the window class of standard dialog boxes.
  HWND dialog = WaitForWindow(launcher.dwProcessId, "#32770");
  if (!dialog) return Fail("no confirmation dialog appeared");
  Sleep(800);  // let it paint
  char text[512] = {};
  // The text of control 20 is read now, because the dialog is gone once OK is clicked.
  GetWindowTextA(GetDlgItem(dialog, 20), text, sizeof text);
  if (!SaveWindow(dialog, output + "\\confirmation.png")) return Fail("cannot save confirmation.png");
  std::printf("The launcher asked: %s\n", text);
  ClickOn(GetDlgItem(dialog, IDOK));
  std::printf("Pressed OK.\n");

  // The setup window belongs to another process than the launcher, so any process is searched.
  HWND setup = WaitForWindow(0, "DravixDemoSetup");
  if (!setup) return Fail("the demo's setup program did not open its window");
  Sleep(800);
  if (!SaveWindow(setup, output + "\\installation.png", true)) return Fail("cannot save installation.png");
  // The user closes the setup program; a launcher that runs elevated (as Wine runs every program) holds
  // its files until then, and ends after it.
  PostMessageA(setup, WM_CLOSE, 0, 0);
  // If the launcher is still running after 20 seconds, GetExitCodeProcess reports STILL_ACTIVE,
  // which is not 0, so the driver exits with 1.
  WaitForSingleObject(launcher.hProcess, 20000);
  DWORD exitCode = 1;
  GetExitCodeProcess(launcher.hProcess, &exitCode);
  std::printf("The launcher ended with exit code %lu.\n", static_cast<unsigned long>(exitCode));

  char temporary[MAX_PATH];
  GetTempPathA(MAX_PATH, temporary);
  // GetTempPathA returns a path ending in a backslash, so the folder name is appended directly.
  const std::string folder = std::string(temporary) + "tmp_kel";
  std::ifstream received(folder + "\\received.txt");
  std::stringstream report;
  // When received.txt cannot be opened, nothing is copied and the report prints empty.
  report << received.rdbuf();
  std::printf("The files went to %s\n\n%s\n", folder.c_str(), report.str().c_str());
  return exitCode == 0 ? 0 : 1;
}
