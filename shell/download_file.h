// A download's file on disk. It is saved in the download folder under a
// name of its own: the engine writes it to a partial name beside it, and
// only a complete file takes its final name, by a hard link, which never
// replaces what is there. Nothing the user already has, nor a file that
// appears under the chosen name while the download runs, is ever
// overwritten; the file takes the next free name instead.
//
// Main thread only: the names running downloads have claimed are one list
// for the whole process.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shell/download_name.h"

namespace shell {

// What a download's partial file adds to its final name.
inline constexpr std::string_view PART_SUFFIX = ".part";

// The longest name a download may be saved under: the engine may add
// `engine_suffix` to the partial name for a file of its own, and that name
// must still fit in a directory entry (the " (N)" of a name already taken
// is counted within it).
constexpr std::size_t download_name_bytes(std::string_view engine_suffix) {
  return FILE_NAME_MAX - PART_SUFFIX.size() - engine_suffix.size();
}

// Makes `dir` and whatever is missing above it, each only the user's own
// (0700). False when that fails or something other than a folder is in the
// way.
bool make_download_folder(const std::string& dir);

class DownloadFile {
 public:
  // Claims in `dir` the name `wanted` (already safe, see safe_file_name),
  // else its first free "stem (N).ext": free when neither it nor its
  // partial name is on disk (a dangling link counts) or claimed by another
  // running download. `engine_suffix` is what the engine adds to the
  // partial name for its own file.
  DownloadFile(const std::string& dir, const std::string& wanted, std::string_view engine_suffix);
  ~DownloadFile();  // releases the claim
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  const std::string& final_path() const { return final_path_; }
  const std::string& part_path() const { return part_path_; }
  // The final name alone, without its folder.
  std::string name() const;

  // The complete partial file gets `mode` and takes the final name, or the
  // next free one should something have appeared there meanwhile (final_path
  // then names that). False when it could not be saved: the partial file
  // stays for remove_partial.
  bool finish(unsigned mode);
  // The partial file and the engine's own file beside it go.
  void remove_partial() const;
  // Other downloads may take these names again; the paths stay as they are.
  void release();

 private:
  std::string dir_;  // with its slash
  std::size_t name_bytes_;
  std::string final_path_, part_path_, engine_path_;
  std::string claimed_final_, claimed_part_;
};

}  // namespace shell
