"""Float WAV reading and writing for the host tests (standard library only)."""
import array
import struct


def write_float_wav(path, channels, rate):
    """Writes 32-bit float samples; channels is a list of equally long sample lists."""
    frames = len(channels[0])
    data = array.array("f", (channels[c][i] for i in range(frames) for c in range(len(channels))))
    payload = data.tobytes()
    fmt = struct.pack("<HHIIHH", 3, len(channels), rate, rate * 4 * len(channels), 4 * len(channels), 32)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + 8 + len(fmt) + 8 + len(payload)) + b"WAVE")
        f.write(b"fmt " + struct.pack("<I", len(fmt)) + fmt)
        f.write(b"data" + struct.pack("<I", len(payload)) + payload)


def read_float_wav(path):
    """Returns (list of channels, sample rate) of a 32-bit float WAV (plain or extensible)."""
    with open(path, "rb") as f:
        raw = f.read()
    if raw[:4] != b"RIFF" or raw[8:12] != b"WAVE":
        raise ValueError(f"{path} is not a WAV file")
    pos, channels, rate, bits, payload = 12, None, None, None, None
    while pos + 8 <= len(raw):
        chunk, size = raw[pos:pos + 4], struct.unpack("<I", raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack("<HHI", body[:8])
            bits = struct.unpack("<H", body[14:16])[0]
            if tag == 0xFFFE:
                tag = struct.unpack("<H", body[24:26])[0]
            if tag != 3 or bits != 32:
                raise ValueError(f"{path}: not 32-bit float (format {tag}, {bits} bits)")
        elif chunk == b"data":
            payload = body
        pos += 8 + size + (size & 1)
    if channels is None or payload is None:
        raise ValueError(f"{path}: missing fmt or data chunk")
    samples = array.array("f")
    samples.frombytes(payload[: len(payload) - len(payload) % 4])
    return [samples[c::channels] for c in range(channels)], rate


def find_alignment(output, reference, max_offset, tolerance=0.0, span=None):
    """The smallest offset at which output[offset + i] matches reference[i] on every channel, or None."""
    span = span or len(reference[0])
    for offset in range(max_offset + 1):
        if offset + span > len(output[0]):
            break
        if all(abs(output[c][offset + i] - reference[c][i]) <= tolerance
               for c in range(len(reference)) for i in range(span)):
            return offset
    return None
