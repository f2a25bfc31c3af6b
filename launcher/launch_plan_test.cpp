/*
 * Tests ScanPayload on archives built in memory by ArchiveBytes. Each case scans its entries and
 * compares the product name and the automatic-install name. The tests cover which names are taken
 * as automatic-install entries and how the Install= value is found and cut. They also cover which
 * entry wins, that an unreadable entry ends the scan, and that an empty or null archive gives an
 * empty plan.
 */
#include "launcher/launch_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/testing/archive_builder.h"
#include "framework/testing/report_recorder.h"

namespace {

using testing_archive::ArchiveBytes;
using testing_archive::BlockBytes;
using testing_archive::Bytes;
using testing_archive::PlainEntry;
using testing_archive::TestEntry;

struct Plan {
  std::string product;
  std::string autoInstall;
};

Plan Scan(const std::vector<TestEntry>& entries) {
  const Bytes bytes = ArchiveBytes(entries);
  const LaunchPlan plan = ScanPayload({bytes.data(), static_cast<int32_t>(bytes.size())});
  // The plan must point at the very bytes that were scanned.
  EXPECT_EQ(plan.archive.base, bytes.data());
  return {plan.productName, plan.autoInstallName};
}

TestEntry Program(const std::string& name) { return PlainEntry(name, "MZ"); }
TestEntry SetupInfo(const std::string& name, const std::string& text) { return PlainEntry(name, text, 1); }

TEST(ScanPayload, AutoInstallEntries) {
  struct Case {
    const char* name;
    bool taken;
  } const cases[] = {
      {"AutoInst_setup.exe", true},
      {"AutoInst_setup.EXE", true},    // ".exe" folds case
      {"AutoInst_a.exe.bak", true},    // and stands anywhere
      {"AutoInst_.exe", true},
      {"AUTOINST_setup.exe", false},   // the prefix does not
      {"autoinst_setup.exe", false},
      {"AutoInst", false},             // shorter than the prefix
      {"AutoInst_setup.com", false},
      {"Setup_AutoInst_x.exe", false},
      {"AutoInst_..\\..\\evil.exe", false},  // not a plain file name: never started outside the folder
      {"AutoInst_x/../../evil.exe", false},
      {"AutoInst_C:evil.exe", false},
  };
  // Each name stands alone in its archive, so a rejected name leaves autoInstall empty. No name
  // holds ".ist", so the product always stays empty.
  for (const Case& c : cases) {
    const Plan plan = Scan({Program(c.name)});
    EXPECT_EQ(plan.autoInstall, c.taken ? c.name : "") << c.name;
    EXPECT_EQ(plan.product, "") << c.name;
  }
}

TEST(ScanPayload, TheLastAutoInstallEntryWins) {
  EXPECT_EQ(Scan({Program("AutoInst_one.exe"), Program("install.exe"), Program("AutoInst_two.exe")}).autoInstall,
            "AutoInst_two.exe");
  EXPECT_EQ(Scan({Program("AutoInst_one.exe"), Program("AutoInst_..\\two.exe")}).autoInstall, "AutoInst_one.exe")
      << "an unsafe later name does not replace a sound one";
}

TEST(ScanPayload, ProductNameValues) {
  struct Case {
    const char* what;
    std::string name;
    std::string data;
    std::string product;
  } const cases[] = {
      {"a plain line", "setup.ist", "[Kel]\r\nInstall=Dravix 2\r\nVersion=1\r\n", "Dravix 2"},
      {"upper-case entry name", "Setup.IST", "Install=Dravix\n", "Dravix"},
      {".ist inside the name", "readme.ist.txt", "Install=Dravix\n", "Dravix"},
      {"lower-case key", "setup.ist", "install=Dravix\r\n", "Dravix"},
      {"a tab ends the value", "setup.ist", "Install=Dravix\tPro\r\n", "Dravix"},
      {"at the very end of the data", "setup.ist", "x\r\nInstall=Dravix", "Dravix"},
      {"bytes from 128 up belong to the value", "setup.ist", "Install=Caf\xE9 \xAE\r\n", "Caf\xE9 \xAE"},
      {"no key", "setup.ist", "Product=Dravix\r\n", ""},
      {"the key in an entry that is no .ist", "setup.inf", "Install=Dravix\r\n", ""},
      {"the first occurrence counts", "setup.ist", "; Install=\r\nInstall=Dravix\r\n", ""},
      {"a value of 127 bytes", "setup.ist", "Install=" + std::string(127, 'v') + "\r\n", std::string(127, 'v')},
      {"a longer value is cut to 127", "setup.ist", "Install=" + std::string(300, 'w'), std::string(127, 'w')},
  };
  // Each case scans a single setup-information entry. In "the first occurrence counts", TextAfter
  // finds the key after "; " first, and its value ends at once at CR. In "at the very end of the
  // data", the zero bytes that follow the data end the value. In the 300-byte case there is no
  // line end, so only the 127-byte limit stops the value.
  for (const Case& c : cases) EXPECT_EQ(Scan({SetupInfo(c.name, c.data)}).product, c.product) << c.what;
}

TEST(ScanPayload, TheFirstNonEmptyValueWinsAndLaterEntriesAreNotRead) {
  // An entry without the key, or with an empty value, leaves productName empty, so the next ".ist"
  // entry is still read.
  EXPECT_EQ(Scan({SetupInfo("a.ist", "nothing\r\n"), SetupInfo("b.ist", "Install=Second\r\n")}).product, "Second");
  EXPECT_EQ(Scan({SetupInfo("a.ist", "Install=\r\n"), SetupInfo("b.ist", "Install=Second\r\n")}).product, "Second");

  // The second entry's data would fail to decode and be reported: silence shows it is never read.
  TestEntry undecodable;
  undecodable.name = "b.ist";
  undecodable.mode = 3;
  undecodable.stored = {0x40, 0xFE, 0x41, 0xFE, 0x02, 0x03};
  undecodable.decodedSize = 16;
  ReportRecorder sink(0);
  // Once a.ist gives a value, ScanPayload no longer reads the data of ".ist" entries, so b.ist is
  // never decoded and nothing is reported.
  EXPECT_EQ(Scan({SetupInfo("a.ist", "Install=First\r\n"), undecodable}).product, "First");
  EXPECT_TRUE(sink.reports.empty());
  // With no key in a.ist, b.ist is decoded, its failure adds one report, and the product stays
  // empty.
  EXPECT_EQ(Scan({SetupInfo("a.ist", "no key"), undecodable}).product, "");
  EXPECT_EQ(sink.reports.size(), 1u) << "without a value in the first, the second is read";
}

TEST(ScanPayload, ACompressedSetupInformationEntry) {
  TestEntry entry;
  entry.name = "setup.ist";
  entry.mode = 3;
  // "Install=Dravix", an LZ copy of "avix", a run of two more x, then CR LF.
  entry.stored = BlockBytes(0x60, {0xFF, 0xFE}, {'I', 'n', 's', 't', 'a', 'l', 'l', '=', 'D', 'r', 'a', 'v', 'i',
                                                  'x', 0xFE, 4, 4, 0xFF, 0x02, '\r', '\n'});
  // The value has to come from the decoded data. 22 bytes are the 8 of the key, the 12 of the
  // value, and CR LF.
  entry.decodedSize = 22;
  EXPECT_EQ(Scan({entry}).product, "Dravixavixxx");
}

TEST(ScanPayload, OneEntryMayBeBoth) {
  // ScanPayload tests every entry for both kinds, so one name can give both the product and the
  // program.
  const Plan plan = Scan({SetupInfo("AutoInst_setup.ist.exe", "Install=Both\r\n")});
  EXPECT_EQ(plan.product, "Both");
  EXPECT_EQ(plan.autoInstall, "AutoInst_setup.ist.exe");
}

TEST(ScanPayload, ADamagedEntryEndsTheScan) {
  TestEntry damaged = Program("AutoInst_late.exe");
  // The altered checkword makes this entry unreadable, so the walk stops there. The earlier
  // program stays, and the later ".ist" entry is never reached.
  damaged.checkword = 0x12345678;
  ReportRecorder quiet(69);
  const Plan plan = Scan({Program("AutoInst_early.exe"), damaged, SetupInfo("setup.ist", "Install=Never\r\n")});
  EXPECT_EQ(plan.autoInstall, "AutoInst_early.exe");
  EXPECT_EQ(plan.product, "");
  // With the unreadable entry first, nothing at all is scanned.
  const Plan empty = Scan({damaged, SetupInfo("setup.ist", "Install=Never\r\n")});
  EXPECT_EQ(empty.autoInstall, "");
  EXPECT_EQ(empty.product, "");
}

TEST(ScanPayload, NoEntriesGiveAnEmptyPlan) {
  const Plan plan = Scan({});
  EXPECT_EQ(plan.product, "");
  EXPECT_EQ(plan.autoInstall, "");
  // A null base with size 0 must give empty names without reading any entry.
  const LaunchPlan none = ScanPayload({nullptr, 0});
  EXPECT_STREQ(none.productName, "");
  EXPECT_STREQ(none.autoInstallName, "");
}

}  // namespace
