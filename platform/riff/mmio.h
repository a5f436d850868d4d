// RIFF file services: open a file, walk its chunks (descend, ascend), create chunks whose
// sizes are filled in on ascent, read and write bytes, close.
//
// Every operation takes untrusted files: a search never leaves its parent chunk or the file,
// and a chunk whose size runs past the end of the file is found but never followed.
#pragma once

#include <cstdint>

#include "platform/riff/fourcc.h"

struct MmioFile;
// An open file; 0 (null) when none.
using HMMIO = MmioFile*;

// One chunk: where its data starts and how long it is. For a "RIFF" or "LIST" chunk the data
// begins with the form type.
struct MMCKINFO {
  FOURCC ckid = 0;
  std::uint32_t cksize = 0;
  FOURCC fccType = 0;
  std::uint32_t dwDataOffset = 0;
  std::uint32_t dwFlags = 0;
};
static_assert(sizeof(MMCKINFO) == 20);

// Passed zeroed to mmioOpenA; on a failed open wErrorRet tells why.
//
// The memory form: with fccIOProc FOURCC_MEM the file is the cchBuffer bytes at pchBuffer,
// opened with no path and MMIO_READ only. The bytes are read in place, not copied, and must
// stay there until the file is closed.
struct MMIOINFO {
  std::uint32_t dwFlags = 0;
  std::uint32_t wErrorRet = 0;
  FOURCC fccIOProc = 0;
  const char* pchBuffer = nullptr;
  std::int32_t cchBuffer = 0;
};

inline constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

// Open modes.
inline constexpr std::uint32_t MMIO_READ = 0x0000;
inline constexpr std::uint32_t MMIO_WRITE = 0x0001;
inline constexpr std::uint32_t MMIO_READWRITE = 0x0002;
inline constexpr std::uint32_t MMIO_CREATE = 0x1000;

// Descend flags.
inline constexpr std::uint32_t MMIO_FINDCHUNK = 0x0010;
inline constexpr std::uint32_t MMIO_FINDRIFF = 0x0020;
inline constexpr std::uint32_t MMIO_FINDLIST = 0x0040;
// Create flags.
inline constexpr std::uint32_t MMIO_CREATERIFF = 0x0020;
inline constexpr std::uint32_t MMIO_CREATELIST = 0x0040;
// MMCKINFO::dwFlags of a created chunk whose size is written on ascent.
inline constexpr std::uint32_t MMIO_DIRTY = 0x10000;

// Result codes (0 is success).
inline constexpr std::uint32_t MMSYSERR_INVALHANDLE = 5;
inline constexpr std::uint32_t MMSYSERR_INVALPARAM = 11;
inline constexpr std::uint32_t MMIOERR_BASE = 256;
inline constexpr std::uint32_t MMIOERR_FILENOTFOUND = MMIOERR_BASE + 1;
inline constexpr std::uint32_t MMIOERR_OUTOFMEMORY = MMIOERR_BASE + 2;
inline constexpr std::uint32_t MMIOERR_CANNOTOPEN = MMIOERR_BASE + 3;
inline constexpr std::uint32_t MMIOERR_CANNOTCLOSE = MMIOERR_BASE + 4;
inline constexpr std::uint32_t MMIOERR_CANNOTREAD = MMIOERR_BASE + 5;
inline constexpr std::uint32_t MMIOERR_CANNOTWRITE = MMIOERR_BASE + 6;
inline constexpr std::uint32_t MMIOERR_CANNOTSEEK = MMIOERR_BASE + 7;
inline constexpr std::uint32_t MMIOERR_CANNOTEXPAND = MMIOERR_BASE + 8;
inline constexpr std::uint32_t MMIOERR_CHUNKNOTFOUND = MMIOERR_BASE + 9;
inline constexpr std::uint32_t MMIOERR_PATHNOTFOUND = MMIOERR_BASE + 11;
inline constexpr std::uint32_t MMIOERR_ACCESSDENIED = MMIOERR_BASE + 12;
inline constexpr std::uint32_t MMIOERR_TOOMANYOPENFILES = MMIOERR_BASE + 15;

// Opens `path` (a Windows-form or native path) with MMIO_READ, or MMIO_CREATE | MMIO_WRITE
// (0x1001: create or truncate); or, with info->fccIOProc FOURCC_MEM and a null path, the
// memory form for reading. `info` may be null. Returns 0 on failure, with the reason in
// info->wErrorRet.
HMMIO mmioOpenA(const char* path, MMIOINFO* info, std::uint32_t flags);

// Finds a chunk, searching forward from the current position, within `parent` (or the whole
// file): MMIO_FINDRIFF a "RIFF" chunk of form type ck->fccType, MMIO_FINDLIST a "LIST" chunk
// of that form type, MMIO_FINDCHUNK a chunk with id ck->ckid, no flag the chunk right here.
// On success fills ck and leaves the position at the chunk's data (after the form type of a
// RIFF or LIST chunk); otherwise returns MMIOERR_CHUNKNOTFOUND and the position is unchanged.
std::uint32_t mmioDescend(HMMIO file, MMCKINFO* ck, const MMCKINFO* parent, std::uint32_t flags);

// Leaves a chunk: moves past its data and pad byte. For a created chunk (MMIO_DIRTY) the size
// is first taken from the current position, written into the size field (and into ck), a
// pad byte written when it is odd, and the flag cleared.
std::uint32_t mmioAscend(HMMIO file, MMCKINFO* ck, std::uint32_t flags);

// Writes a chunk header at the current position: id ck->ckid ("RIFF" or "LIST" with the
// create flags, followed by ck->fccType) and size ck->cksize as a placeholder. Leaves the
// position at the chunk's data and marks ck MMIO_DIRTY.
std::uint32_t mmioCreateChunk(HMMIO file, MMCKINFO* ck, std::uint32_t flags);

// Move up to `count` bytes; return the count moved (0 at the end of the file), -1 on error.
std::int32_t mmioRead(HMMIO file, void* buffer, std::int32_t count);
std::int32_t mmioWrite(HMMIO file, const void* buffer, std::int32_t count);

// Moves the position (origin 0 start, 1 current, 2 end). Returns the new position, -1 on error.
std::int32_t mmioSeek(HMMIO file, std::int32_t offset, int origin);

// Writes what is buffered and closes. Returns 0, or MMIOERR_CANNOTWRITE when buffered bytes
// could not be written. The handle is gone either way.
std::uint32_t mmioClose(HMMIO file, std::uint32_t flags);
