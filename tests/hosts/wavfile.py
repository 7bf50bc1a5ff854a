"""Minimal WAV reading and writing for the host tests (Python's wave module cannot read float WAVs).

Samples are lists of floats per channel, in -1..1 for integer formats.
"""

import struct

_PCM = 1
_FLOAT = 3
_EXTENSIBLE = 0xFFFE


class WavError(Exception):
    pass


def read(path):
    """Returns (sample_rate, channels) where channels is a list of lists of floats."""
    with open(path, "rb") as f:
        data = f.read()

    if len(data) < 12 or data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise WavError(f"{path}: not a RIFF/WAVE file")

    fmt = None
    payload = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = body
        elif chunk_id == b"data":
            payload = body
        pos += 8 + size + (size & 1)

    if fmt is None or payload is None:
        raise WavError(f"{path}: missing fmt or data chunk")

    tag, num_channels, rate, _, block_align, bits = struct.unpack_from("<HHIIHH", fmt, 0)
    if tag == _EXTENSIBLE and len(fmt) >= 26:
        tag = struct.unpack_from("<H", fmt, 24)[0]
    if num_channels < 1 or block_align != num_channels * (bits // 8):
        raise WavError(f"{path}: inconsistent fmt chunk")

    frames = len(payload) // block_align
    count = frames * num_channels
    if tag == _FLOAT and bits == 32:
        flat = struct.unpack_from(f"<{count}f", payload)
    elif tag == _FLOAT and bits == 64:
        flat = struct.unpack_from(f"<{count}d", payload)
    elif tag == _PCM and bits == 16:
        flat = [v / 32768.0 for v in struct.unpack_from(f"<{count}h", payload)]
    elif tag == _PCM and bits == 32:
        flat = [v / 2147483648.0 for v in struct.unpack_from(f"<{count}i", payload)]
    elif tag == _PCM and bits == 24:
        flat = []
        for i in range(count):
            b = payload[3 * i:3 * i + 3]
            flat.append(int.from_bytes(b, "little", signed=True) / 8388608.0)
    else:
        raise WavError(f"{path}: unsupported format tag {tag} with {bits} bits")

    channels = [list(flat[c::num_channels]) for c in range(num_channels)]
    return rate, channels


def write_float(path, rate, channels):
    """Writes 32-bit float WAV; values are rounded to float32."""
    num_channels = len(channels)
    frames = len(channels[0])
    interleaved = [channels[c][i] for i in range(frames) for c in range(num_channels)]
    payload = struct.pack(f"<{len(interleaved)}f", *interleaved)
    fmt = struct.pack("<HHIIHH", _FLOAT, num_channels, rate, rate * num_channels * 4, num_channels * 4, 32)
    fact = struct.pack("<I", frames)
    body = (b"WAVE"
            + b"fmt " + struct.pack("<I", len(fmt)) + fmt
            + b"fact" + struct.pack("<I", len(fact)) + fact
            + b"data" + struct.pack("<I", len(payload)) + payload)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)
