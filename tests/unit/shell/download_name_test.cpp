/*
 * Tests the steps that turn what a server, the engine and an address offer into a name for the
 * disk. download_name picks the source and may add an extension from the media type,
 * safe_file_name strips paths and unwelcome characters and cuts to a byte limit, and
 * unique_file_name numbers a name until a caller's check calls it free. Each is tested alone with
 * tables of input and expected name, without touching a disk.
 */
#include "shell/download_name.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "shell/utf8.h"

namespace shell {
namespace {

// Only what follows the last slash or backslash is kept, so "dir/" leaves nothing and becomes
// "download". Control characters go, as do dots and spaces at the start and end. The literal is
// split after \x7f because the "d" would otherwise be read as another hex digit.
TEST(SafeFileName, KeepsAPlainNameAndDisarmsTheRest) {
  const struct {
    const char* suggested;
    const char* expected;
  } cases[] = {
      {"report.bin", "report.bin"},
      {"报告 2024.pdf", "报告 2024.pdf"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"..\\..\\win.ini", "win.ini"},
      {"dir/", "download"},
      {"..", "download"},
      {".hidden", "hidden"},
      {"  . .x", "x"},
      {"a\nb\tc\x7f"
       "d\x01.txt",
       "abcd.txt"},
      {"trailing. . ", "trailing"},
      {"", "download"},
  };
  for (const auto& c : cases) EXPECT_EQ(safe_file_name(c.suggested), c.expected) << c.suggested;
}

std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// A download's name leaves room for the temporary suffixes put on it
// (".part" and the engine's ".wkdownload": 16 bytes of 255).
constexpr std::size_t ROOM = 239;

// Limits count bytes, and "名" has three. With ".pdf" in 239 bytes, 235 are left for the stem: 78
// characters, 234 bytes, and one byte stays unused rather than splitting a character. ".tar.gz" is
// kept as one extension, leaving 232 letters.
TEST(SafeFileName, CutsLongNamesOnACharacterBoundaryKeepingTheExtension) {
  const struct {
    const char* what;
    std::string suggested;
    std::size_t limit;
    std::string expected;
  } cases[] = {
      {"600 bytes to the full length", repeat("名", 200) + ".pdf", FILE_NAME_MAX, repeat("名", 83) + ".pdf"},
      {"80 Chinese characters, 240 bytes", repeat("名", 80), ROOM, repeat("名", 79)},
      {"80 Chinese characters with an extension", repeat("名", 80) + ".pdf", ROOM, repeat("名", 78) + ".pdf"},
      {"exactly at the limit", repeat("名", 79) + "ab", ROOM, repeat("名", 79) + "ab"},
      {"four-byte characters", repeat("😀", 70) + ".txt", ROOM, repeat("😀", 58) + ".txt"},
      {"a paired extension", repeat("a", 300) + ".tar.gz", ROOM, repeat("a", 232) + ".tar.gz"},
      {"an extension too long to be one", "x." + repeat("名", 100), ROOM, "x." + repeat("名", 79)},
  };
  for (const auto& c : cases) {
    const std::string safe = safe_file_name(c.suggested, c.limit);
    EXPECT_EQ(safe, c.expected) << c.what;
    EXPECT_LE(safe.size(), c.limit) << c.what;
    EXPECT_TRUE(is_valid_utf8(safe)) << c.what;
  }
}

TEST(UniqueFileName, TheNumberedNameStaysWithinTheLimit) {
  const std::string name = repeat("名", 78) + ".pdf";  // 238 bytes
  // Just the original name is taken, so number 1 is free. " (1)" would bring 238 bytes to 242, so
  // the stem gives up one character: 231 + 4 + 4 is exactly 239.
  const std::string numbered = unique_file_name(
      name, [&](const std::string& n) { return n == name; }, ROOM);
  EXPECT_EQ(numbered, repeat("名", 77) + " (1).pdf");
  EXPECT_LE(numbered.size(), ROOM);
}

TEST(UniqueFileName, NumbersTheNameUntilItIsFree) {
  const struct {
    const char* name;
    std::set<std::string> taken;
    const char* expected;
  } cases[] = {
      {"report.bin", {}, "report.bin"},
      {"report.bin", {"report.bin"}, "report (1).bin"},
      {"report.bin", {"report.bin", "report (1).bin"}, "report (2).bin"},
      {"archive.tar.gz", {"archive.tar.gz"}, "archive (1).tar.gz"},
      {"README", {"README"}, "README (1)"},
      {"download", {"download", "download (1)", "download (2)"}, "download (3)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unique_file_name(c.name, [&](const std::string& n) { return c.taken.count(n) > 0; }), c.expected)
        << c.name;
  }
}

// An extension from the media type is added only when the name has none, so data.csv stays as it
// is under text/plain. The type is matched without regard to case or parameters. From the address,
// the last part is percent-decoded without its query or fragment. With nothing to go on the result
// is empty; the fallback "download" is safe_file_name's.
TEST(DownloadName, TakesTheServersNameThenTheEnginesThenTheAddresss) {
  const struct {
    const char *disposition, *suggested, *path, *mime, *expected;
  } cases[] = {
      {"报告.pdf", "report", "/files/report", "text/plain", "报告.pdf"},
      {"README", "", "/files/x", "text/plain", "README"},  // the server's name is kept as it is
      {"", "notes.txt", "/3f2a-uuid", "text/plain", "notes.txt"},
      {"", "report", "/files/report", "text/plain", "report.txt"},
      // The engine's placeholder gives way to the address, typed by the response.
      {"", "download", "/files/report", "text/plain; charset=utf-8", "report.txt"},
      {"", "", "/files/report", "application/PDF", "report.pdf"},
      {"", "", "/files/data.csv", "text/plain", "data.csv"},
      {"", "", "/files/%E6%8A%A5%E5%91%8A?id=3#top", "image/png", "报告.png"},
      {"", "", "/files/blob", "application/x-unknown", "blob"},
      {"", "download", "/", "text/html", "download"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(download_name(c.disposition, c.suggested, c.path, c.mime), c.expected) << c.path;
}

}  // namespace
}  // namespace shell
