#include "common/whole_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace bemhom {

bool ReadWholeFile(const std::string& path, std::string* text) {
  text->clear();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return false;
  *text = s.str();
  return true;
}

namespace {

// The file a path names once its symbolic links are followed (as open() would follow
// them to create the file), so that replacing it leaves a link a link; the path itself
// where a link cannot be read or the chain is too long.
std::filesystem::path FollowLinks(std::filesystem::path path) {
  namespace fs = std::filesystem;
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

// A temporary file of its own beside `path`: created anew (never a file or a link that
// is already there, which a stale file of a process of the same number is removed for).
int CreateTemporary(const std::string& temp) {
  constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(temp.c_str(), kFlags, 0644);
  if (fd < 0 && errno == EEXIST && ::unlink(temp.c_str()) == 0) fd = ::open(temp.c_str(), kFlags, 0644);
  return fd;
}

}  // namespace

std::string WriteFileWhole(const std::string& given, const std::string& text) {
  const std::string path = FollowLinks(given).string();
  // Only a regular file is replaced: renaming over a device, a pipe or a socket would
  // put a plain file in its place (as root, /dev/null itself).
  struct stat old {};
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return path + " is not a regular file: left as it is";
  // A temporary name unique to this process in the same folder, so that the rename
  // stays within one file system.
  const std::string temp = path + ".part" + std::to_string(::getpid());
  const int fd = CreateTemporary(temp);
  if (fd < 0) return "cannot create " + temp + ": " + std::strerror(errno);
  // The file replaced keeps its permissions.
  if (exists) (void)::fchmod(fd, old.st_mode & 07777);
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      ::unlink(temp.c_str());
      return "cannot write " + temp + ": " + why;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot write " + temp + ": " + why;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string why = std::strerror(errno);
    ::unlink(temp.c_str());
    return "cannot rename " + temp + " to " + path + ": " + why;
  }
  return "";
}

}  // namespace bemhom
