/*
 * Implements the RIFF calls over the riff::Store each handle holds, made by mmioOpenA from a host
 * file or from caller-owned bytes. mmioDescend reads chunk headers and leaves the position at a
 * chunk's data. mmioCreateChunk writes a header with a placeholder size and marks the chunk dirty,
 * and mmioAscend, called once the data is written, writes the real size from the position and
 * moves past the chunk.
 */
#include "platform/riff/mmio.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <span>
#include <string>

#include "platform/host/file_store.h"
#include "platform/host/paths.h"
#include "platform/riff/buffered_file.h"
#include "platform/riff/memory_file.h"
#include "platform/runtime/errors.h"

// Allocated with new by the open functions and deleted by mmioClose.
struct MmioFile {
  std::unique_ptr<riff::Store> file;
};

namespace {

// Any errno value not listed, zero included, gives MMIOERR_CANNOTOPEN.
std::uint32_t openError(int error) {
  switch (error) {
    case ENOENT:
      return MMIOERR_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return MMIOERR_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return MMIOERR_ACCESSDENIED;
    case ENOMEM:
      return MMIOERR_OUTOFMEMORY;
    case EMFILE:
    case ENFILE:
      return MMIOERR_TOOMANYOPENFILES;
    default:
      return MMIOERR_CANNOTOPEN;
  }
}

std::uint32_t readLe32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void writeLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A short read fails, so a header cut off by the file's end counts as absent.
bool readExactly(riff::Store& file, std::uint64_t at, unsigned char* out, std::size_t n) {
  return file.seek(at) && file.read(out, n) == static_cast<std::int64_t>(n);
}

bool hasFormType(FOURCC id) {
  return id == FOURCC_RIFF || id == FOURCC_LIST;
}

// Offsets the 32-bit records can hold.
constexpr std::uint64_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

// Only a null path and flags of exactly MMIO_READ pass; a null pointer is allowed only with length
// 0, which gives an empty file.
HMMIO openMemory(const char* path, MMIOINFO& info, std::uint32_t flags) {
  const bool bytesGiven = info.cchBuffer >= 0 && (info.pchBuffer != nullptr || info.cchBuffer == 0);
  if (path != nullptr || flags != MMIO_READ || !bytesGiven) {
    info.wErrorRet = MMSYSERR_INVALPARAM;
    return nullptr;
  }
  info.wErrorRet = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(info.pchBuffer);
  return new MmioFile{std::make_unique<riff::MemoryFile>(
      std::span(bytes, static_cast<std::size_t>(info.cchBuffer)))};
}

}  // namespace

HMMIO mmioOpenA(const char* path, MMIOINFO* info, std::uint32_t flags) {
  if (info != nullptr && info->fccIOProc == FOURCC_MEM) return openMemory(path, *info, flags);
  auto fail = [info](std::uint32_t code) -> HMMIO {
    if (info != nullptr) info->wErrorRet = code;
    return nullptr;
  };
  if (path == nullptr || *path == '\0') return fail(MMIOERR_FILENOTFOUND);
  riff::BufferedFile::Mode mode = riff::BufferedFile::Mode::read;
  // The low two bits choose the access; the value 3 is refused.
  switch (flags & 0x3) {
    case MMIO_READ:
      mode = riff::BufferedFile::Mode::read;
      break;
    case MMIO_WRITE:
      mode = riff::BufferedFile::Mode::write;
      break;
    case MMIO_READWRITE:
      mode = riff::BufferedFile::Mode::readWrite;
      break;
    default:
      return fail(MMSYSERR_INVALPARAM);
  }
  // Files are read as they are or written anew; updating one in place is not offered.
  if ((mode == riff::BufferedFile::Mode::read) != ((flags & MMIO_CREATE) == 0)) {
    // Reached for MMIO_CREATE without a writing mode or the reverse: 0x1001 passes, while 0x0001
    // and 0x1000 end here.
    return fail(MMSYSERR_INVALPARAM);
  }
  std::filesystem::path native;
  try {
    native = host::mapPath(path);
  } catch (const rt::Error& e) {
    // Only a path-not-found error from the mapping keeps its meaning.
    return fail(e.number() == rt::kErrPathNotFound ? MMIOERR_PATHNOTFOUND : MMIOERR_CANNOTOPEN);
  } catch (const std::exception&) {
    return fail(MMIOERR_CANNOTOPEN);
  }
  int error = 0;
  auto file = host::fileStore().openRiff(native, mode, error);
  if (!file) return fail(openError(error));
  if (info != nullptr) info->wErrorRet = 0;
  return new MmioFile{std::move(file)};
}

std::uint32_t mmioDescend(HMMIO handle, MMCKINFO* ck, const MMCKINFO* parent, std::uint32_t flags) {
  if (handle == nullptr || !handle->file) return MMSYSERR_INVALHANDLE;
  if (ck == nullptr) return MMSYSERR_INVALPARAM;
  riff::Store& file = *handle->file;
  // Saved so a failed search can put the position back.
  const std::uint64_t start = file.position();

  // The search never reads past the parent's data nor past the end of the file.
  std::uint64_t end = file.size();
  // The 64-bit sum cannot wrap: a parent with data at 12 and size 100 limits the search to 112.
  if (parent != nullptr) {
    end = std::min<std::uint64_t>(
        end, std::uint64_t{parent->dwDataOffset} + std::uint64_t{parent->cksize});
  }

  const FOURCC wantedId = (flags & MMIO_FINDRIFF)   ? FOURCC_RIFF
                          : (flags & MMIO_FINDLIST) ? FOURCC_LIST
                                                    : ck->ckid;
  const FOURCC wantedType = ck->fccType;
  const bool searching = (flags & (MMIO_FINDCHUNK | MMIO_FINDRIFF | MMIO_FINDLIST)) != 0;

  std::uint64_t at = start;
  // Staying below kMaxOffset keeps dataOffset within the 32-bit dwDataOffset.
  while (at + 8 <= end && at + 8 <= kMaxOffset) {
    unsigned char header[8];
    if (!readExactly(file, at, header, sizeof header)) break;
    const FOURCC id = readLe32(header);
    const std::uint32_t size = readLe32(header + 4);
    const std::uint64_t dataOffset = at + 8;
    FOURCC formType = 0;
    bool typed = false;
    // Only a RIFF or LIST chunk whose four form-type bytes lie inside the limit counts as typed.
    if (hasFormType(id) && dataOffset + 4 <= end) {
      unsigned char type[4];
      if (readExactly(file, dataOffset, type, sizeof type)) {
        formType = readLe32(type);
        typed = true;
      }
    }
    bool match = !searching || id == wantedId;
    // MMIO_FINDRIFF and MMIO_FINDLIST also need the form type to equal ck->fccType.
    if (match && (flags & (MMIO_FINDRIFF | MMIO_FINDLIST))) match = typed && formType == wantedType;
    if (match) {
      ck->ckid = id;
      ck->cksize = size;
      ck->fccType = formType;
      ck->dwDataOffset = static_cast<std::uint32_t>(dataOffset);
      ck->dwFlags = 0;
      file.seek(dataOffset + (typed ? 4 : 0));
      return 0;
    }
    // Without a find flag only the chunk at the start is tried; when searching, a chunk at 12 of
    // size 5 leads to the next header at 12 + 8 + 5 + 1 = 26.
    if (!searching) break;
    // Skip the chunk and its pad byte; every step moves at least 8 bytes forward.
    at = dataOffset + size + (size & 1u);
  }
  file.seek(start);
  return MMIOERR_CHUNKNOTFOUND;
}

std::uint32_t mmioAscend(HMMIO handle, MMCKINFO* ck, std::uint32_t /*flags*/) {
  if (handle == nullptr || !handle->file) return MMSYSERR_INVALHANDLE;
  if (ck == nullptr) return MMSYSERR_INVALPARAM;
  riff::Store& file = *handle->file;
  if (ck->dwFlags & MMIO_DIRTY) {
    const std::uint64_t here = file.position();
    // The size field sits 4 bytes before the data, the position must not lie before the data, and
    // the size must fit 32 bits.
    if (ck->dwDataOffset < 4 || here < ck->dwDataOffset || here - ck->dwDataOffset > kMaxOffset) {
      return MMIOERR_CANNOTWRITE;
    }
    // For a created RIFF chunk at 0 the data, form type first, begins at 8; after 20 more bytes
    // the position is 32 and the size 24.
    const auto size = static_cast<std::uint32_t>(here - ck->dwDataOffset);
    unsigned char field[4];
    writeLe32(field, size);
    if (!file.seek(ck->dwDataOffset - 4u) || !file.write(field, sizeof field)) {
      file.seek(here);
      return MMIOERR_CANNOTWRITE;
    }
    // An odd size gets a zero pad byte, which the seek below then steps over.
    if (size & 1u) {
      const unsigned char pad = 0;
      if (!file.seek(here) || !file.write(&pad, 1)) return MMIOERR_CANNOTWRITE;
    }
    ck->cksize = size;
    ck->dwFlags &= ~MMIO_DIRTY;
  }
  // Computed in 64 bits, the offset past a read chunk may lie beyond the file's end, which the
  // store accepts.
  const std::uint64_t next =
      std::uint64_t{ck->dwDataOffset} + std::uint64_t{ck->cksize} + (ck->cksize & 1u);
  if (!file.seek(next)) return MMIOERR_CANNOTSEEK;
  return 0;
}

std::uint32_t mmioCreateChunk(HMMIO handle, MMCKINFO* ck, std::uint32_t flags) {
  if (handle == nullptr || !handle->file) return MMSYSERR_INVALHANDLE;
  if (ck == nullptr) return MMSYSERR_INVALPARAM;
  riff::Store& file = *handle->file;
  if (flags & MMIO_CREATERIFF) {
    ck->ckid = FOURCC_RIFF;
  } else if (flags & MMIO_CREATELIST) {
    ck->ckid = FOURCC_LIST;
  }
  const std::uint64_t at = file.position();
  const bool typed = hasFormType(ck->ckid);
  // Refused when a 12-byte header would end beyond the 32-bit offsets.
  if (at + 12 > kMaxOffset) return MMIOERR_CANNOTWRITE;
  unsigned char header[12];
  writeLe32(header, ck->ckid);
  writeLe32(header + 4, ck->cksize);
  writeLe32(header + 8, ck->fccType);
  const std::size_t length = typed ? 12 : 8;
  // A read-only store is refused before anything is written; on a failed write the position
  // returns to the header's start.
  if (!file.canWrite() || !file.write(header, length)) {
    file.seek(at);
    return MMIOERR_CANNOTWRITE;
  }
  // As in mmioDescend, dwDataOffset of a RIFF or LIST chunk points at its form type.
  ck->dwDataOffset = static_cast<std::uint32_t>(at + 8);
  ck->dwFlags = MMIO_DIRTY;
  return 0;
}

std::int32_t mmioRead(HMMIO handle, void* buffer, std::int32_t count) {
  // A result never exceeds count, so it fits the 32-bit return.
  if (handle == nullptr || !handle->file || count < 0) return -1;
  const std::int64_t got = handle->file->read(buffer, static_cast<std::size_t>(count));
  return got < 0 ? -1 : static_cast<std::int32_t>(got);
}

std::int32_t mmioWrite(HMMIO handle, const void* buffer, std::int32_t count) {
  if (handle == nullptr || !handle->file || count < 0) return -1;
  return handle->file->write(buffer, static_cast<std::size_t>(count)) ? count : -1;
}

std::int32_t mmioSeek(HMMIO handle, std::int32_t offset, int origin) {
  if (handle == nullptr || !handle->file) return -1;
  riff::Store& file = *handle->file;
  // A 64-bit base keeps base + offset from overflowing; with size 100, offset -10 from origin 2
  // gives 90.
  std::int64_t base = 0;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = static_cast<std::int64_t>(file.position());
      break;
    case 2:
      base = static_cast<std::int64_t>(file.size());
      break;
    default:
      return -1;
  }
  const std::int64_t target = base + offset;
  if (target < 0 || target > std::numeric_limits<std::int32_t>::max()) return -1;
  if (!file.seek(static_cast<std::uint64_t>(target))) return -1;
  return static_cast<std::int32_t>(target);
}

std::uint32_t mmioClose(HMMIO handle, std::uint32_t /*flags*/) {
  if (handle == nullptr) return MMSYSERR_INVALHANDLE;
  // Owning the handle first frees it on every path, a failed close included.
  std::unique_ptr<MmioFile> owned(handle);
  const bool ok = !owned->file || owned->file->close();
  return ok ? 0 : MMIOERR_CANNOTWRITE;
}
