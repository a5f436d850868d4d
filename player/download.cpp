// The HTTP download: getfile, the socket's Connect and DataArrival events, and the monitor
// tick Timer1_Timer that shows progress, notices completion and resumes after an early close.
//
// The body goes into "<filename>.part" and takes its own name only once it is complete, so a
// download that was cut off is never taken for a finished local copy.
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/host/files.h"
#include "platform/host/paths.h"
#include "platform/host/ui_thread.h"
#include "platform/runtime/errors.h"
#include "platform/runtime/format.h"
#include "platform/runtime/strings.h"
#include "platform/runtime/variant.h"
#include "player/audiographic.h"
#include "player/download_text.h"

namespace norrel {
namespace {

constexpr std::int32_t kSmallestFile = 20000;
constexpr double kStripScaleWidth = 6195;

// A header longer than this is read as it stands, whether or not its end has come.
constexpr std::size_t kLongestHeader = 1024 * 1024;

constexpr std::string_view kWrongDownload = "Download file is wrong. Please download again.";
constexpr std::string_view kNoSuchFile =
    "No such wave file at specified position. Please check the link!";
constexpr std::string_view kWrongSoundFile = "Wrong sound file,please report to the teacher.";
constexpr std::string_view kNoResuming = "Server did not accept resuming.";
constexpr std::string_view kNoResumingTitle = "No Resuming Support";
constexpr std::string_view kNoFileName = "The link names no file. Please check the link!";
constexpr std::string_view kBadFileName =
    "The file name in the link cannot be used in the download folder. Please check the link!";

void message(std::string_view text, int flags = host::kMbOk, std::string_view title = {}) {
  host::msgBox(std::string(text), flags, std::string(title));
}

// A number the way the runtime reads text; anything else is a Type mismatch.
double numberIn(const std::string& text) {
  double value = 0;
  if (!rt::parseNumber(text, value)) rt::raise(rt::kErrTypeMismatch);
  return value;
}

bool fileExists(const std::string& path) {
  return !rt::trim(host::dirListing(path)).empty();
}

// The download folder as a native path, without a trailing separator.
std::filesystem::path folderOf(const std::string& folder) {
  std::filesystem::path dir = host::mapPath(folder).lexically_normal();
  if (!dir.has_filename()) dir = dir.parent_path();
  return dir;
}

// True when `path` names a file directly inside `folder`.
bool directlyInside(const std::string& path, const std::string& folder) {
  bool inside = false;
  rt::ResumeNext step;
  step([&] { inside = host::mapPath(path).lexically_normal().parent_path() == folderOf(folder); });
  return inside;
}

// A finished download is kept when it is as long as announced and not too small.
bool acceptable(std::int32_t size, std::int32_t announced) {
  return size >= announced && announced >= kSmallestFile;
}

std::string_view textOf(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string audiographic::partialFile() const {
  return filename.toString() + std::string(kPartialSuffix);
}

std::string audiographic::headerValue(const std::string& header, const std::string& key) {
  return norrel::headerValue(header, key);
}

// Errors: skip and go on.
void audiographic::getfile() {
  rt::ResumeNext step;
  step([&] { Winsock.Close(); });
  resuming = false;

  // A name from the URL becomes a file in Folderout: only a plain name directly inside it.
  const RemoteFileParts parts = splitRemoteFile(remotefile);
  const DownloadNameProblem problem = checkDownloadName(parts.fileName);
  if (problem != DownloadNameProblem::none ||
      !directlyInside(Folderout + parts.fileName, Folderout)) {
    step([&] { Timer1.setEnabled(false); });
    message(problem == DownloadNameProblem::empty ? kNoFileName : kBadFileName);
    return;
  }
  downloadHost = parts.host;
  filename = Folderout + parts.fileName;

  const std::string local = filename.toString();
  bool haveLocal = false;
  step([&] { haveLocal = fileExists(local); });
  if (haveLocal) {
    if (checkfilesize(local) > kSmallestFile) {
      // An earlier download's monitor must not draw over the file.
      step([&] { Timer1.setEnabled(false); });
      step([&] { openit(); });
      return;
    }
    step([&] { host::killFile(local); });
    message(kWrongDownload);
  }
  // What an interrupted download left: there is no resume across getfile calls.
  step([&] {
    if (fileExists(partialFile())) host::killFile(partialFile());
  });

  step([&] { ShowPercent(Picture1, rt::Variant(std::int16_t{0})); });
  step([&] { Timer1.setEnabled(true); });
  writePos = 1;
  expectedSize = 0;
  step([&] { Picture1.setBackColor(host::kWhite); });
  step([&] { Picture1.ForeColor = host::kGreen; });
  reallenth = 0;
  step([&] {
    const ConnectTarget target = connectTarget(downloadHost);
    Winsock.Connect(target.host, target.port);
  });
}

// Errors: skip and go on.
void audiographic::winsockConnect() {
  std::string request = "GET " + remotefile + " HTTP/1.0\r\n";
  request += "Accept: *.*, */*\r\n";
  if (resuming) request += "Range: bytes=" + resumeFrom + "-\r\n";
  request += "User-Agent: Quorin Software Downloader\r\n";
  request += "Referer: " + downloadHost + "\r\n";
  request += "\r\n";
  headerPending = true;
  headerBytes.clear();
  rt::ResumeNext step;
  step([&] { Timer1.setEnabled(true); });
  step([&] { Winsock.SendData(request); });
}

// Errors: handler; the first failure ends the handling of this chunk without a message, and
// the local file is closed so later chunks can be written.
void audiographic::winsockDataArrival(std::int32_t /*bytesTotal*/) {
  int fileNumber = 0;
  rt::withHandler(
      [&] {
        Winsock.GetData(recvBuffer, net::kVbByteArray);
        bool headerChunk = false;
        if (headerPending) {
          // The response's header is read once it is whole, however the bytes were cut up.
          headerBytes.insert(headerBytes.end(), recvBuffer.begin(), recvBuffer.end());
          if (textOf(headerBytes).find("\r\n\r\n") == std::string_view::npos &&
              headerBytes.size() < kLongestHeader) {
            recvBuffer.clear();
            return;
          }
          recvBuffer.swap(headerBytes);
          headerBytes.clear();
          headerPending = false;
          headerChunk = true;
        }
        const std::string_view text = textOf(recvBuffer);
        std::size_t bodyStart = 0;

        if (headerChunk) {
          if (text.starts_with("HTTP/1.1 404 Object Not Found")) {
            Timer1.setEnabled(false);
            message(kNoSuchFile);
            Winsock.Close();
            return;
          }
          const bool hasHeader = text.find("Content-Type:") != std::string_view::npos;
          if (hasHeader && reallenth == 0) {
            const auto at = text.find("Content-Length: ");
            if (at == std::string_view::npos) rt::raise(rt::kErrInvalidCall);
            std::string_view value = text.substr(at + 15);  // begins with the blank
            const auto crlf = value.find("\r\n");
            if (crlf == std::string_view::npos) rt::raise(rt::kErrInvalidCall);
            value = value.substr(0, crlf);
            reallenth = rt::Variant(rt::trim(value)).toLong();
            if (reallenth == 0) {
              Timer1.setEnabled(false);
              Winsock.Close();
              message(kWrongSoundFile);
              return;
            }
          }
          if (hasHeader) {
            if (resuming && !containsNoCase(text, "HTTP/1.1 206 Partial content")) {
              message(kNoResuming, host::kMbCritical, kNoResumingTitle);
              Winsock.Close();
              return;
            }
            const auto end = text.find("\r\n\r\n");
            if (end == std::string_view::npos) rt::raise(rt::kErrInvalidCall);
            lastHeader = std::string(text.substr(0, end));
            bodyStart = end + 4;
            const double length = numberIn(headerValue(lastHeader, "Content-Length:"));
            if (resuming) {
              const double from = numberIn(resumeFrom);
              writePos = static_cast<std::int64_t>(from) + 1;
              expectedSize = from + length;
            } else {
              expectedSize = length;
            }
          }
        }

        fileNumber = host::freeFile();
        host::openBinary(fileNumber, partialFile());
        const auto body = std::span<const std::uint8_t>(recvBuffer).subspan(bodyStart);
        if (!body.empty()) host::putBytes(fileNumber, writePos, body);
        writePos += static_cast<std::int64_t>(body.size());
        host::closeFile(fileNumber);
        fileNumber = 0;
      },
      [&](const rt::Error&) {
        if (fileNumber != 0) host::closeFile(fileNumber);
      });
}

// Errors: skip and go on.
void audiographic::Timer1_Timer() {
  rt::ResumeNext step;
  if (expectedSize > 0 && writePos > 0) {
    step([&] {
      const double percent = static_cast<double>(writePos) / expectedSize * 100;
      downloadPercent = rt::Variant(rt::formatNumber(percent, "00.00")).toInteger();
    });
    step([&] { ShowPercent(Picture1, rt::Variant(downloadPercent)); });
    if (static_cast<double>(writePos - 1) >= expectedSize) {
      step([&] { Winsock.Close(); });
      step([&] { Picture1.Cls(); });
      step([&] { Picture1.setScaleWidth(kStripScaleWidth); });
      step([&] { Picture1.setDrawMode(host::kRopCopyPen); });
      step([&] { Picture1.setBackColor(host::kGreen); });
      step([&] { Picture1.ForeColor = host::kBlack; });
      step([&] { Timer1.setEnabled(false); });
      // A complete download takes its own name; a later tick finds it there and opens it
      // again, as the file at `filename` is what counts.
      const std::string local = filename.toString();
      const std::string part = partialFile();
      bool havePartial = false;
      step([&] { havePartial = fileExists(part); });
      if (havePartial && !acceptable(checkfilesize(part), reallenth)) {
        step([&] { host::killFile(part); });
        message(kWrongDownload);
      } else {
        if (havePartial) {
          step([&] { host::moveFile(part, local); });
        }
        bool haveLocal = false;
        step([&] { haveLocal = fileExists(local); });
        if (haveLocal) {
          if (acceptable(checkfilesize(local), reallenth)) {
            step([&] { openit(); });
            return;
          }
          step([&] { host::killFile(local); });
          message(kWrongDownload);
        }
      }
    }
  }
  bool closing = false;
  step([&] { closing = Winsock.State() == net::kSckClosing; });
  if (closing) {
    resuming = true;
    step([&] { Winsock.Close(); });
    step([&] {
      // Nothing stored yet is a length of 0, never a stale offset from an earlier download.
      const std::string part = partialFile();
      resumeFrom = std::to_string(fileExists(part) ? host::fileLen(part) : 0);
    });
    step([&] {
      const ConnectTarget target = connectTarget(downloadHost);
      Winsock.Connect(target.host, target.port);
    });
  }
}

}  // namespace norrel
