// The WAV writer: names and creates the recording's file with its RIFF, "fmt " and "data"
// headers, appends the captured blocks, writes the real sizes when recording stops, and copies
// or deletes recordings for the page. The open file is module state of the thread.
#include <ctime>
#include <filesystem>

#include "platform/audio/wave_api.h"
#include "platform/host/file_system_object.h"
#include "platform/host/paths.h"
#include "platform/host/ui_thread.h"
#include "platform/riff/fourcc.h"
#include "platform/runtime/format.h"
#include "recorder/min_max_proc.h"
#include "recorder/showmeter.h"

namespace skelda {
namespace {

// The start time in the recorder's name pattern. The single M after the literal 24 reads as
// the minute, so names are unique to the second.
std::string timeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return rt::formatDate(local, "MMDDYYYYHH24MISS");
}

// Deletes exactly the file a Windows-form path names; anything else is left alone.
void deleteOneFile(const std::string& path) {
  try {
    const std::filesystem::path native = host::mapPath(path);
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(native, ec))) {
      std::filesystem::remove(native, ec);
    }
  } catch (...) {
  }
}

}  // namespace

void showmeter::PreFile() {
  MinMaxProc& m = MinMaxProc::get();
  // The thread has one file: another recorder's recording keeps it; a file this recorder left
  // open is finished before the next one replaces it.
  if (m.waveFileHandle != nullptr && m.fileOwner != this) return;
  if (m.waveFileHandle != nullptr) finishFile();
  try {
    sFile = FolderStudent + timeStamp() + ".WAV";
  } catch (...) {
  }
  m.openInfo = MMIOINFO{};
  m.waveFileHandle = mmioOpenA(sFile.c_str(), &m.openInfo, MMIO_CREATE | MMIO_WRITE);
  m.fileOwner = this;
  if (m.waveFileHandle == nullptr) {
    host::msgBox("Failed to create WAV file");
    closeInputDevice();
    return;
  }

  const auto fail = [&](const char* message) {
    host::msgBox(message);
    abandonFile();
    closeInputDevice();
  };
  m.riffChunk.fccType = mmioStringToFOURCCA("WAVE", 0);
  if (mmioCreateChunk(m.waveFileHandle, &m.riffChunk, MMIO_CREATERIFF) != 0) {
    return fail("Failed To Create RIFF CHUNK");
  }
  m.subChunk.ckid = mmioStringToFOURCCA("fmt", 0);
  m.subChunk.cksize = sizeof(WaveFormatEx);
  if (mmioCreateChunk(m.waveFileHandle, &m.subChunk, 0) != 0) {
    return fail("Failed To Create FMT CHUNK");
  }
  if (mmioWrite(m.waveFileHandle, &recFormat, sizeof recFormat) != sizeof recFormat) {
    return fail("Could Not Write WaveFormat");
  }
  m.subChunk.ckid = mmioStringToFOURCCA("data", 0);
  if (mmioCreateChunk(m.waveFileHandle, &m.subChunk, 0) != 0) {
    return fail("Failed To Create DATA CHUNK");
  }
}

void showmeter::appendBlock(const std::uint8_t* data, std::uint32_t count) {
  MinMaxProc& m = MinMaxProc::get();
  if (m.waveFileHandle == nullptr) return;
  mmioWrite(m.waveFileHandle, data, static_cast<std::int32_t>(count));
}

void showmeter::finishFile() {
  MinMaxProc& m = MinMaxProc::get();
  if (m.waveFileHandle == nullptr) return;
  const auto closeWith = [&](const char* message) {
    host::msgBox(message);
    mmioClose(m.waveFileHandle, 0);
    m.waveFileHandle = nullptr;
  };
  if (mmioAscend(m.waveFileHandle, &m.subChunk, 0) != 0) {
    return closeWith("Cannot ascend out of DATA CHUNK");
  }
  if (mmioAscend(m.waveFileHandle, &m.subChunk, 0) != 0) {
    return closeWith("Could Ascend Out Of WaveFormat Chunk");
  }
  if (mmioAscend(m.waveFileHandle, &m.riffChunk, 0) != 0) {
    return closeWith("Cannot ascend out of RIFF CHUNK");
  }
  mmioClose(m.waveFileHandle, 0);
  m.waveFileHandle = nullptr;
}

// A file that could not be made, or whose writing failed, is closed and removed.
void showmeter::abandonFile() {
  MinMaxProc& m = MinMaxProc::get();
  if (m.waveFileHandle != nullptr) mmioClose(m.waveFileHandle, 0);
  m.waveFileHandle = nullptr;
  deleteOneFile(sFile);
}

void showmeter::closeInputDevice() {
  mm::waveInClose(static_cast<mm::HWAVEIN>(DevHandle));
  // The handle is gone with the device.
  DevHandle = 0;
}

void showmeter::saveas(std::string& savefile) {
  try {
    host::FileSystemObject().CopyFile(sFile, savefile, false);
  } catch (...) {
    // Nothing copied (a missing recording, an existing destination, a bad path): the
    // recording stays where it is.
    return;
  }
  deleteOneFile(sFile);
}

void showmeter::delete_temp(std::string& deletefile) {
  deleteOneFile(deletefile);
}

}  // namespace skelda
