#include "shell/download_file.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>

namespace shell {
namespace {

// How many names a finished download tries, should files keep appearing
// under each one it picks, before it gives up on hard links.
constexpr int LINK_ATTEMPTS = 100;

// Final and partial names that a running download has claimed, so two
// downloads of the same name at once get different ones.
std::set<std::string>& claimed() {
  static std::set<std::string> names;
  return names;
}

// Anything under that name, a link to nowhere included: saving through it
// would write wherever it points.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

}  // namespace

bool make_download_folder(const std::string& dir) {
  if (dir.empty()) return false;
  std::size_t end = 0;
  do {
    end = dir.find('/', end + 1);
    const std::string prefix = dir.substr(0, end);
    struct stat st {};
    if (stat(prefix.c_str(), &st) != 0) {
      if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    } else if (!S_ISDIR(st.st_mode)) {
      return false;
    }
  } while (end != std::string::npos);
  return true;
}

DownloadFile::DownloadFile(const std::string& dir, const std::string& wanted, std::string_view engine_suffix)
    : dir_(dir + "/"), name_bytes_(download_name_bytes(engine_suffix)) {
  const std::string part(PART_SUFFIX);
  const std::string name = unique_file_name(
      wanted,
      [&](const std::string& n) {
        const std::string path = dir_ + n;
        return exists(path) || exists(path + part) || claimed().count(path) || claimed().count(path + part);
      },
      name_bytes_);
  final_path_ = claimed_final_ = dir_ + name;
  part_path_ = claimed_part_ = final_path_ + part;
  engine_path_ = part_path_ + std::string(engine_suffix);
  claimed().insert(claimed_final_);
  claimed().insert(claimed_part_);
}

DownloadFile::~DownloadFile() { release(); }

std::string DownloadFile::name() const { return final_path_.substr(dir_.size()); }

bool DownloadFile::finish(unsigned mode) {
  chmod(part_path_.c_str(), mode_t(mode));
  std::string target = final_path_;
  for (int attempt = 0; attempt < LINK_ATTEMPTS; ++attempt) {
    if (link(part_path_.c_str(), target.c_str()) == 0) {
      unlink(part_path_.c_str());
      final_path_ = target;
      return true;
    }
    if (errno != EEXIST) break;
    const std::string next = unique_file_name(
        target.substr(dir_.size()), [&](const std::string& n) { return exists(dir_ + n) || claimed().count(dir_ + n); },
        name_bytes_);
    target.replace(dir_.size(), std::string::npos, next);
  }
  // A file system without hard links: a rename, when the name is still free.
  if (!exists(target) && std::rename(part_path_.c_str(), target.c_str()) == 0) {
    final_path_ = target;
    return true;
  }
  return false;
}

void DownloadFile::remove_partial() const {
  unlink(part_path_.c_str());
  unlink(engine_path_.c_str());
}

void DownloadFile::release() {
  // Once only: the same names may be another download's claim by now.
  if (!claimed_final_.empty()) claimed().erase(claimed_final_);
  if (!claimed_part_.empty()) claimed().erase(claimed_part_);
  claimed_final_.clear();
  claimed_part_.clear();
}

}  // namespace shell
