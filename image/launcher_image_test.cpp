#include "image/launcher_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/resource_reader.h"
#include "image/resource_rewrite.h"
#include "image/testing/pe_images.h"
#include "image/version_resource.h"
#include "support/file_io.h"

namespace {

using namespace pe_images;

constexpr uint16_t kManifestType = 24;

std::vector<Resource> Find(const Bytes& image, uint16_t type) {
  std::vector<Resource> found;
  for (const Resource& r : ReadResources(ParsePeImage(image)))
    if (r.type == ResourceId::Number(type)) found.push_back(r);
  return found;
}

std::string Text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(LauncherImage, MakeLauncherRefusesWhatIsNoStub) {
  const Bytes plain = WithResources(ParsePeImage(MinimalImage(false)), {});
  EXPECT_THROW(MakeLauncher(plain, {1, 2, 3}), KelpackError) << "no AUTO_IST dialog";

  const Bytes stub = LauncherStub(false);
  const Bytes launcher = MakeLauncher(stub, {'p', 'a', 'y'});
  EXPECT_EQ(LauncherPayload(launcher), (Bytes{'p', 'a', 'y'}));
  EXPECT_FALSE(LauncherPayload(stub).has_value());
  EXPECT_THROW(MakeLauncher(launcher, {4}), KelpackError) << "a stub that carries a payload already";
}

TEST(LauncherImage, ALauncherWeighsItsStubAndItsPayload) {
  // A stub with a resource section the size of the launcher's (its picture and icons).
  const std::vector<Resource> picture = {{ResourceId::Number(2), ResourceId::Name("KEL_L"), 0x040C, 0, Bytes(36000, 2)}};
  for (bool is64 : {false, true}) {
    const Bytes stub = LauncherStub(is64, picture);
    const Bytes payload(1024, 3);
    const Bytes launcher = MakeLauncher(stub, payload);
    EXPECT_LE(launcher.size(), stub.size() + 8192) << "a 1 KiB payload, and not a second copy of the resources";
    EXPECT_EQ(LauncherPayload(launcher), payload);
  }
}

TEST(LauncherImage, AnIconReplacesTheGroup) {
  // An icon group G_ICON of one image (id 1), and an icon file of two images.
  Bytes oldGroup = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0, 4, 0, 0, 0, 1, 0};
  const Bytes stub = LauncherStub(true, {
      {ResourceId::Number(3), ResourceId::Number(1), 0x040C, 0, Bytes{1, 1, 1, 1}},
      {ResourceId::Number(14), ResourceId::Name("G_ICON"), 0x040C, 0, oldGroup},
  });
  Bytes ico = {0, 0, 1, 0, 2, 0};
  const auto entry = [&](uint8_t size, uint32_t bytes, uint32_t offset) {
    ico.insert(ico.end(), {size, size, 0, 0, 1, 0, 32, 0});
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<uint8_t>(bytes >> (8 * i)));
    for (int i = 0; i < 4; ++i) ico.push_back(static_cast<uint8_t>(offset >> (8 * i)));
  };
  entry(16, 3, 38);
  entry(32, 2, 41);
  ico.insert(ico.end(), {0xA, 0xB, 0xC, 0xD, 0xE});
  const Bytes launcher = MakeLauncher(stub, {7}, {ReadIconFile(ico), std::nullopt, false});
  std::vector<Bytes> images;
  for (const Resource& r : Find(launcher, kResourceIcon)) images.push_back(r.data);
  EXPECT_EQ(images, (std::vector<Bytes>{{0xA, 0xB, 0xC}, {0xD, 0xE}})) << "the old image is gone";
  const std::vector<Resource> groups = Find(launcher, kResourceGroupIcon);
  ASSERT_EQ(groups.size(), 1u);
  const Bytes& group = groups[0].data;
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  EXPECT_EQ(group[4], 2);
  EXPECT_EQ(group[6], 16);
  EXPECT_EQ(group[6 + 14], 32);

  struct Case {
    const char* what;
    Bytes file;
  } const refused[] = {
      {"no icon at all", Bytes{'n', 'o', 't'}},
      {"a cursor file", Bytes{0, 0, 2, 0, 1, 0}},
      {"no images", Bytes{0, 0, 1, 0, 0, 0}},
      {"a directory cut short", Bytes(ico.begin(), ico.begin() + 30)},
      {"an image cut short", Bytes(ico.begin(), ico.end() - 1)},
  };
  for (const Case& c : refused) EXPECT_THROW(ReadIconFile(c.file), KelpackError) << c.what;
}

TEST(LauncherImage, AVersionReplacesTheStubsInEveryLanguage) {
  const Resource english = {ResourceId::Number(kResourceVersion), ResourceId::Number(1), 0x0409, 0, Bytes{1}};
  const Resource french = {ResourceId::Number(kResourceVersion), ResourceId::Number(1), 0x040C, 0, Bytes{2}};
  const Resource other = {ResourceId::Number(kResourceVersion), ResourceId::Number(2), 0x0409, 0, Bytes{3}};
  const Bytes version = VersionResource({});
  const Bytes launcher = MakeLauncher(LauncherStub(false, {english, french, other}), {7}, {std::nullopt, version, false});
  const std::vector<Resource> versions = Find(launcher, kResourceVersion);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[0].name, ResourceId::Number(1));
  EXPECT_EQ(versions[0].language, 0x040C);
  EXPECT_EQ(versions[0].data, version);
  EXPECT_EQ(versions[1].data, other.data) << "only the version a file shows is replaced";
}

TEST(LauncherImage, AdminAsksForAdministratorAndKeepsTheRestOfTheManifest) {
  const auto manifestOf = [](const Bytes& launcher) { return Text(Find(launcher, kManifestType).at(0).data); };
  EXPECT_EQ(manifestOf(MakeLauncher(LauncherStub(false), {7})), kManifest) << "asInvoker unless asked";

  std::string expected = kManifest;
  expected.replace(expected.find("asInvoker"), 9, "requireAdministrator");
  EXPECT_EQ(manifestOf(MakeLauncher(LauncherStub(false), {7}, {std::nullopt, std::nullopt, true})), expected);

  // Stubs whose level cannot be replaced, their manifest built on top of LauncherStub's.
  const auto withManifest = [](const std::string& text) {
    Bytes stub = LauncherStub(false);
    std::vector<Resource> resources = ReadResources(ParsePeImage(stub));
    for (Resource& r : resources)
      if (r.type == ResourceId::Number(kManifestType)) r.data.assign(text.begin(), text.end());
    return WithResources(ParsePeImage(stub), resources);
  };
  std::string highest = kManifest;
  highest.replace(highest.find("asInvoker"), 9, "highestAvailable");
  const Bytes withoutManifest = StubLikeImage(false, {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}}});
  struct Case {
    const char* what;
    Bytes stub;
  } const refused[] = {
      {"no manifest", withoutManifest},
      {"already requireAdministrator", withManifest(expected)},
      {"highestAvailable", withManifest(highest)},
      {"no execution level", withManifest("<assembly/>")},
  };
  for (const Case& c : refused)
    EXPECT_THROW(MakeLauncher(c.stub, {7}, {std::nullopt, std::nullopt, true}), KelpackError) << c.what;
}

TEST(LauncherImage, AStubSaysWhatItsLaunchersDoAndALauncherCarriesItsOptions) {
  const StubAbilities current = ReadStubAbilities(LauncherStub(false));
  EXPECT_EQ(current.highestMode, 15u);
  EXPECT_EQ(current.launchOptions, kLaunchWait);
  const StubAbilities older =
      ReadStubAbilities(StubLikeImage(false, {{ResourceId::Number(5), ResourceId::Name("AUTO_IST"), 0, 0, {1}}}));
  EXPECT_EQ(older.highestMode, 3u) << "a stub from before LZMA2 entries";
  EXPECT_EQ(older.launchOptions, 0u);

  EXPECT_EQ(LaunchOptionsOf(MakeLauncher(LauncherStub(false), {7})), 0u) << "no option unless asked";
  LauncherResources wait;
  wait.launchOptions = kLaunchWait;
  const Bytes launcher = MakeLauncher(LauncherStub(true), {7}, wait);
  EXPECT_EQ(LaunchOptionsOf(launcher), kLaunchWait);
  EXPECT_EQ(Find(launcher, 10).size(), 2u) << "KEL_STUB and one KEL_LAUNCH";
  EXPECT_EQ(LauncherPayload(launcher), Bytes{7});
}

}  // namespace
