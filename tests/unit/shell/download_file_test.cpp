/*
 * Runs DownloadFile against a real temporary folder, following a download from the choice of a
 * free name, through a partial file beside it, to finish, which gives the file its final name, or
 * remove_partial, which clears up. The tests play the engine by writing the partial file
 * themselves. A name can be taken on disk or merely claimed by another live DownloadFile, and both
 * are covered, as are files that appear between the choice and the finish. The last test covers
 * making the folder itself.
 */
#include "shell/download_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

namespace shell {
namespace {

// The engine puts this after the partial file's path, so cut.bin has cut.bin.part and
// cut.bin.part.wkdownload beside it.
constexpr std::string_view ENGINE = ".wkdownload";

// A download folder of the test's own, gone afterwards.
class DownloadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillon-downloads-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and the
    // pattern holds the real path afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // The stream is a temporary, closed at the end of the statement, so the content is on disk
  // before the next line looks at it.
  void write(const std::string& p, const std::string& content) const { std::ofstream(p) << content; }
  // No value means the file could not be opened, which keeps a missing file apart from an empty
  // one.
  static std::optional<std::string> read(const std::string& p) {
    std::ifstream in(p);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // What the folder holds, by name.
  std::set<std::string> names() const {
    std::set<std::string> all;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) all.insert(e.path().filename().string());
    return all;
  }

  std::string dir_;
};

TEST_F(DownloadFileTest, AFinishedDownloadTakesItsNameAndLeavesNoPartialFile) {
  DownloadFile file(dir_, "report.bin", ENGINE);
  EXPECT_EQ(file.final_path(), path("report.bin"));
  EXPECT_EQ(file.part_path(), path("report.bin.part"));
  write(file.part_path(), "the report");
  ASSERT_TRUE(file.finish(0640));
  EXPECT_EQ(names(), std::set<std::string>{"report.bin"});
  EXPECT_EQ(read(path("report.bin")), "the report");
  struct stat st {};
  ASSERT_EQ(stat(file.final_path().c_str(), &st), 0);
  // The mask drops the file type and keeps all permission bits, so any bit beyond those asked for
  // fails the test.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(DownloadFileTest, ANameOnDiskOrClaimedByARunningDownloadIsNotChosen) {
  write(path("a.txt"), "mine");                                         // the user's own file
  write(path("b.txt.part"), "");                                        // another client's partial file
  // A check that follows links, like std::filesystem::exists, would call this name free, yet it
  // has to count as taken.
  ASSERT_EQ(symlink("/nonexistent/target", path("c.txt").c_str()), 0);  // a link to nowhere
  const struct {
    const char* wanted;
    const char* chosen;
  } cases[] = {{"a.txt", "a (1).txt"}, {"b.txt", "b (1).txt"}, {"c.txt", "c (1).txt"}, {"d.txt", "d.txt"}};
  for (const auto& c : cases) EXPECT_EQ(DownloadFile(dir_, c.wanted, ENGINE).name(), c.chosen) << c.wanted;

  // Two downloads of one name at once, and the name free again after one.
  std::optional<DownloadFile> first(std::in_place, dir_, "e.txt", ENGINE);
  // Nothing named e.txt is on disk; the name is taken just because first claims it. The temporary
  // gives up "e (1).txt" again at the end of the statement.
  EXPECT_EQ(DownloadFile(dir_, "e.txt", ENGINE).name(), "e (1).txt");
  first->release();
  const DownloadFile again(dir_, "e.txt", ENGINE);
  EXPECT_EQ(again.name(), "e.txt");
  first.reset();  // its second release leaves the name to the download that has it now
  // If the second release had dropped the claim by name, this would be given "e.txt" while again
  // still holds it.
  EXPECT_EQ(DownloadFile(dir_, "e.txt", ENGINE).name(), "e (1).txt");
}

TEST_F(DownloadFileTest, AFileAppearingUnderTheNameMeanwhileIsNeverReplaced) {
  const struct {
    const char* what;
    std::set<std::string> appeared;
    const char* saved_as;
  } cases[] = {
      {"a file under the name", {"x.pdf"}, "x (1).pdf"},
      {"under the next free name too", {"x.pdf", "x (1).pdf"}, "x (2).pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with an empty folder, so files from the previous one cannot shift the
    // numbering.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directory(dir_);
    DownloadFile file(dir_, "x.pdf", ENGINE);
    write(file.part_path(), "downloaded");
    // Written after the DownloadFile chose x.pdf, so finish has to notice them and move on to the
    // next number.
    for (const auto& n : c.appeared) write(path(n), "theirs");
    ASSERT_TRUE(file.finish(0644));
    // Asked for after finish, because the final path changes when the first choice has been taken.
    EXPECT_EQ(file.final_path(), path(c.saved_as));
    EXPECT_EQ(read(path(c.saved_as)), "downloaded");
    for (const auto& n : c.appeared) EXPECT_EQ(read(path(n)), "theirs") << n;
    EXPECT_FALSE(std::filesystem::exists(file.part_path()));
  }
  // A link appearing there is not written through either.
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directory(dir_);
  DownloadFile file(dir_, "y.pdf", ENGINE);
  write(file.part_path(), "downloaded");
  write(path("target"), "theirs");
  ASSERT_EQ(symlink(path("target").c_str(), path("y.pdf").c_str()), 0);
  ASSERT_TRUE(file.finish(0644));
  EXPECT_EQ(file.name(), "y (1).pdf");
  EXPECT_EQ(read(path("target")), "theirs");
}

TEST_F(DownloadFileTest, AFileThatCannotBeLinkedIsReportedAndThePartialFileRemoved) {
  // The engine never wrote the file (or it went): nothing to link.
  DownloadFile file(dir_, "gone.bin", ENGINE);
  EXPECT_FALSE(file.finish(0644));
  EXPECT_TRUE(names().empty());

  // A download cut short leaves its partial file and the engine's beside it.
  DownloadFile cut(dir_, "cut.bin", ENGINE);
  write(cut.part_path(), "half");
  // The engine's own temporary file, named after the partial file.
  write(cut.part_path() + std::string(ENGINE), "half");
  write(path("other.bin"), "kept");
  cut.remove_partial();
  EXPECT_EQ(names(), std::set<std::string>{"other.bin"});
}

TEST_F(DownloadFileTest, TheFolderIsMadeWithItsParentsOnlyWhereNothingElseIsInTheWay) {
  const std::string nested = path("a/b/c");
  ASSERT_TRUE(make_download_folder(nested));
  struct stat st {};
  ASSERT_EQ(stat(nested.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u);  // the user's own
  // A folder that already exists counts as success, with or without a trailing slash.
  EXPECT_TRUE(make_download_folder(nested));
  EXPECT_TRUE(make_download_folder(nested + "/"));
  write(path("file"), "");
  // A file at the path, a file in place of a parent and an empty path all fail.
  EXPECT_FALSE(make_download_folder(path("file")));
  EXPECT_FALSE(make_download_folder(path("file/below")));
  EXPECT_FALSE(make_download_folder(""));
}

}  // namespace
}  // namespace shell
