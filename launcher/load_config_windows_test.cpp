// The load configuration of the stub and of the launchers kelpack makes from it, read back with Windows's
// own image functions: the DLLs that the launcher's imports pull in come from the system folder only.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <imagehlp.h>

#include "encoder/archive_writer.h"
#include "image/launcher_image.h"
#include "support/testing/scratch_folder_windows.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The stub of this build, beside the test program.
std::string StubPath() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string self = path;
  return self.substr(0, self.find_last_of('\\') + 1) + KEL_LAUNCHER_STUB;
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string PackLauncher(const ScratchFolder& scratch) {
  const std::string text = "[Setup]\r\nInstall=Dravix\r\n";
  const std::vector<PackedFile> files = {{"setup.ist", Bytes(text.begin(), text.end()), std::nullopt}};
  const Bytes launcher = MakeLauncher(ReadBytes(StubPath()), WriteArchive(files, 3));
  const std::string path = scratch / "Setup.exe";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(launcher.data()),
                                              static_cast<std::streamsize>(launcher.size()));
  return path;
}

TEST(LoadConfiguration, TheStubAndItsLaunchersLoadDllsFromTheSystemFolderOnly) {
  const ScratchFolder scratch("load-configuration");
  for (const std::string& path : {StubPath(), PackLauncher(scratch)}) {
    SCOPED_TRACE(path);
    Bytes bytes = ReadBytes(path);
    ASSERT_FALSE(bytes.empty());
    ULONG size = 0;
    const auto* config = static_cast<const IMAGE_LOAD_CONFIG_DIRECTORY*>(
        ImageDirectoryEntryToData(bytes.data(), FALSE, IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG, &size));
    ASSERT_NE(config, nullptr) << "no load configuration directory";
    EXPECT_EQ(config->Size, size) << "the structure and its directory agree on its size";
    // Windows reads no field beyond the size the structure gives.
    EXPECT_GE(size, offsetof(IMAGE_LOAD_CONFIG_DIRECTORY, Reserved1) + sizeof config->Reserved1);
    EXPECT_EQ(config->Reserved1, LOAD_LIBRARY_SEARCH_SYSTEM32) << "DependentLoadFlags";
    EXPECT_EQ(config->SEHandlerTable, 0u) << "no exception handler is refused";
    EXPECT_EQ(config->SEHandlerCount, 0u);

    DWORD stored = 0, computed = 0;
    ASSERT_EQ(MapFileAndCheckSumA(path.c_str(), &stored, &computed), static_cast<DWORD>(CHECKSUM_SUCCESS));
    EXPECT_NE(stored, 0u);
    EXPECT_EQ(stored, computed) << "the checksum follows the directory";
  }
}

}  // namespace
