#include "shell/ui_text.h"

#include <gtest/gtest.h>

#include <string>

namespace shell::text {
namespace {

TEST(UiText, FillPutsItsArgumentInPlaceOnceAndAsItIs) {
  const struct {
    const char* text;
    std::string argument, expected;
  } cases[] = {
      // The texts with an argument read as they always have.
      {DOWNLOAD_FAILED, DOWNLOAD_CANCELLED, "下载失败：已取消"},
      {DOWNLOAD_NO_FOLDER, "/home/u/下载", "无法创建下载文件夹 /home/u/下载"},
      {DOWNLOAD_UNOPENABLE, "No such file", "无法打开文件：No such file"},
      {FIND_MATCHES, "4", "4 处匹配"},
      {FIND_TOO_MANY, "1000", "1000+ 处匹配"},
      // A folder or a message of the system's may hold braces of its own.
      {DOWNLOAD_NO_FOLDER, "/tmp/{}", "无法创建下载文件夹 /tmp/{}"},
      {FIND_MATCHES, "", " 处匹配"},
      {DOWNLOAD_DONE, "x", "下载完成"},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.text, c.argument), c.expected) << c.text << " / " << c.argument;
}

}  // namespace
}  // namespace shell::text
