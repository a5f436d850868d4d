// The services of `Scripting.FileSystemObject` the controls use: folder and file sizes, a
// copy that refuses to overwrite, and deletion. Paths are Windows-form (see mapPath).
// Failures raise rt::Error: 53 file not found, 58 file already exists, 76 path not found,
// 70 permission denied, 75 path/file access error.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace host {

class FileSystemObject {
 public:
  class Folder {
   public:
    // Total bytes of the files in the folder and in all its subfolders. Symbolic links are
    // not followed, so a link cycle cannot make the walk endless. 70 when a part of the
    // tree cannot be read.
    std::int64_t Size() const;
    const std::filesystem::path& path() const { return path_; }

   private:
    friend class FileSystemObject;
    explicit Folder(std::filesystem::path p) : path_(std::move(p)) {}
    std::filesystem::path path_;
  };

  class File {
   public:
    // Bytes in the file, measured when asked. 53 when it is gone.
    std::int64_t Size() const;
    const std::filesystem::path& path() const { return path_; }

   private:
    friend class FileSystemObject;
    explicit File(std::filesystem::path p) : path_(std::move(p)) {}
    std::filesystem::path path_;
  };

  // 76 when there is no folder at path.
  Folder GetFolder(std::string_view path) const;
  // 53 when there is no file at path (a folder is not a file).
  File GetFile(std::string_view path) const;

  // Copies one file. A destination ending in a separator names the folder to copy into.
  // 53 when the source is missing or a folder, 58 when the destination exists and
  // `overwrite` is false, 70 when the destination is a folder, 76 when the destination's
  // folder is missing. The copy is written under a temporary name and put in place in one
  // step, so a failed or refused copy leaves no partial destination and a file that appears
  // meanwhile is never overwritten unless asked.
  void CopyFile(std::string_view source, std::string_view destination,
                bool overwrite = false) const;

  // Deletes the files that match (the last segment may hold * and ?). 53 when none does.
  void DeleteFile(std::string_view path) const;
};

}  // namespace host
