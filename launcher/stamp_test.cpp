/*
 * Checks how a stamp is found and read. LoadStamp locates a marker word in a byte area, or in the
 * program's own stamp when the area is null, and keeps where it was found and its text. GetField
 * copies the value that follows a key. FormatProgramTitle builds the title from the Z000 value. In
 * these cases the title's version is the value's characters from the eleventh on, at most four,
 * and it is empty when the value has only ten characters.
 */
#include "launcher/stamp.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Title(const SERIAL_REF& stamp) {
  char title[80];
  FormatProgramTitle(stamp, title, sizeof title);
  return title;
}

const unsigned char* Bytes(const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); }

TEST(Stamp, TheProgramsOwnStampGivesItsTitle) {
  SERIAL_REF stamp;
  // A null area makes LoadStamp read the program's own stamp, and found then points one byte past
  // that stamp's start.
  ASSERT_EQ(stamp.LoadStamp(nullptr, 0, 256), 1);
  EXPECT_EQ(stamp.found, reinterpret_cast<const char*>(kProgramStamp + 1));
  EXPECT_STREQ(stamp.text, "*X_MED*!2026121200000001!Z000KEL0QURM001.0aVC000000");
  // Room for 22 characters and the terminator; GetField returns how many characters it copied.
  char value[23];
  EXPECT_EQ(stamp.GetField("Z000", value, 22), 22);
  EXPECT_STREQ(value, "KEL0QURM001.0aVC000000");
  EXPECT_EQ(Title(stamp), "Virelo Informatique. Dravix 1.0a");
}

TEST(Stamp, WithoutAStampTheVersionIsEmpty) {
  const std::string area = "X\xFF*X_MED*!1!Z000KEL0QURM001.0aVC000000";
  SERIAL_REF stamp;
  // The 0xFF sits at offset 1, which is past a scan length of 0 but within a scan length of 10.
  EXPECT_EQ(stamp.LoadStamp(Bytes(area), 0, static_cast<int32_t>(area.size())), 0)
      << "with the scan length 0 the 0xFF must come first";
  EXPECT_EQ(stamp.found, nullptr);
  // A failed LoadStamp leaves found null, and the title then has no version.
  EXPECT_EQ(Title(stamp), "Virelo Informatique. Dravix ");
  EXPECT_EQ(stamp.LoadStamp(Bytes(area), 10, static_cast<int32_t>(area.size())), 1) << "a scan finds it further on";
  EXPECT_EQ(Title(stamp), "Virelo Informatique. Dravix 1.0a");
}

TEST(Stamp, MarkerWords) {
  struct Case {
    std::string area;
    int marker;
  } const cases[] = {
      {"*ABC*!", 0},                             // closing "*" 4 after the opening one
      {"*ABCD*!", 1},                            // 5 after
      {"*" + std::string(22, 'A') + "*!", 1},    // 23 after
      {"*" + std::string(23, 'A') + "*!", 0},    // 24 after: too far
      {"*AB-CD*!", 0},                           // a character outside the set
      {"*ABCD*", 0},                             // no "!" after the closing "*"
      {"*A*B*C*!", 1},                           // "*" belongs to the set
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsMarkerWord(Bytes(c.area), 0, static_cast<int32_t>(c.area.size())), c.marker) << c.area;
  const std::string cut = "*ABCDEF*!";
  // A limit of 8 stops just before the "!" at offset 8, so the word is refused even though the
  // string holds it complete.
  EXPECT_EQ(IsMarkerWord(Bytes(cut), 0, 8), 0) << "the \"!\" at the limit is not read";
}

TEST(Stamp, KeyedFields) {
  const std::string area = "\xFF*MARKER*!Z000123456789!Z000KEL0QURM00!Z001other";
  SERIAL_REF stamp;
  ASSERT_EQ(stamp.LoadStamp(Bytes(area), 0, static_cast<int32_t>(area.size())), 1);
  char value[23];
  // The first field after the marker is the reference field, so the later Z000, of 10 characters,
  // is the one returned.
  EXPECT_EQ(stamp.GetField("Z000", value, 22), 10) << "the reference field is never taken for a keyed one";
  EXPECT_STREQ(value, "KEL0QURM00");
  EXPECT_EQ(Title(stamp), "Virelo Informatique. Dravix ") << "a value of 10 characters has no version";
  // A limit of 3 cuts the value and still terminates it; an absent key gives 0 and an empty
  // string.
  EXPECT_EQ(stamp.GetField("Z001", value, 3), 3);
  EXPECT_STREQ(value, "oth");
  EXPECT_EQ(stamp.GetField("Z002", value, 22), 0);
  EXPECT_STREQ(value, "");

  const std::string shortValue = "\xFF*MARKER*!1!Z000KEL0QURM001.";
  ASSERT_EQ(stamp.LoadStamp(Bytes(shortValue), 0, static_cast<int32_t>(shortValue.size())), 1);
  EXPECT_EQ(Title(stamp), "Virelo Informatique. Dravix 1.") << "a 12-character value gives a 2-character version";
}

}  // namespace
