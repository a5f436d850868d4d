#!/usr/bin/env python3
"""Writes the seed corpus of wav_reader_fuzz: tiny WAV files, one per layout the reader meets."""
import pathlib
import struct

OUT = pathlib.Path(__file__).resolve().parent / "corpus" / "wav_reader"


def chunk(cid, body, declared=None):
    size = len(body) if declared is None else declared
    return cid + struct.pack("<I", size) + body + (b"\0" if len(body) % 2 else b"")


def fmt(channels, rate, bits, extra=b""):
    align = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * align, align, bits) + extra)


def riff(*chunks, form=b"WAVE", declared=None):
    body = form + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body) if declared is None else declared) + body


SAMPLES = bytes((i * 7 + 1) & 0xFF for i in range(64))

SEEDS = {
    "plain_pcm16_stereo.wav": riff(fmt(2, 44100, 16), chunk(b"data", SAMPLES)),
    "pcm8_mono_fmt18.wav": riff(fmt(1, 11025, 8, b"\0\0"), chunk(b"data", SAMPLES[:17])),
    "list_before_fmt.wav": riff(chunk(b"LIST", b"INFOISFT\x05\0\0\0zel\0\0"), fmt(1, 8000, 16),
                                chunk(b"fact", struct.pack("<I", 16)), chunk(b"data", SAMPLES[:32])),
    "data_before_fmt.wav": riff(chunk(b"data", SAMPLES[:16]), fmt(1, 8000, 8)),
    "truncated_data.wav": riff(fmt(1, 22050, 16), chunk(b"data", SAMPLES, declared=4000))[:60],
    "odd_chunk.wav": riff(chunk(b"junk", b"abc"), fmt(1, 8000, 8), chunk(b"data", SAMPLES[:9])),
    "block_align_zero.wav": riff(chunk(b"fmt ", struct.pack("<HHIIHH", 1, 1, 8000, 0, 0, 0)),
                                 chunk(b"data", SAMPLES[:8])),
    "riff_size_too_big.wav": riff(fmt(1, 8000, 8), chunk(b"data", SAMPLES[:8]), declared=0xFFFFFFF0),
    "not_wave_form.wav": riff(fmt(1, 8000, 8), chunk(b"data", SAMPLES[:8]), form=b"AVI "),
}

if __name__ == "__main__":
    OUT.mkdir(parents=True, exist_ok=True)
    for name, data in SEEDS.items():
        (OUT / name).write_bytes(data)
