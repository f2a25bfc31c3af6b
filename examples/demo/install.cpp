// The demo product's setup program: a window that shows what the launcher gave it (its command line,
// its current folder and the files there), also written to received.txt in that folder.
#include <windows.h>

#include <string>

namespace {

std::string g_report;

std::string Describe() {
  char folder[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, folder);
  std::string text = "install.exe received the command line:\r\n    ";
  text += GetCommandLineA();
  text += "\r\n\r\nIt was started in:\r\n    ";
  text += folder;
  text += "\r\n\r\nFiles there:\r\n";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*.*", &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) text += std::string("    ") + found.cFileName + "\r\n";
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  return text;
}

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC context = BeginPaint(window, &paint);
      RECT area;
      GetClientRect(window, &area);
      InflateRect(&area, -16, -16);
      SelectObject(context, GetStockObject(DEFAULT_GUI_FONT));
      SetBkMode(context, TRANSPARENT);
      DrawTextA(context, g_report.c_str(), -1, &area, DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  g_report = Describe();
  if (HANDLE file = CreateFileA("received.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, g_report.data(), static_cast<DWORD>(g_report.size()), &written, nullptr);
    CloseHandle(file);
  }
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = "DravixDemoSetup";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "DravixDemoSetup", "Dravix Demo - installation", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 640, 360, nullptr, nullptr, instance, nullptr);
  ShowWindow(window, show);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
