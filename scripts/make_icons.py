#!/usr/bin/env python3
"""Cuts the app icons out of a picture of the game's splash screen, drawn by the game's own renderer.

The splash shows the logo, a rounded square traffic light, on a light background: the icon is the
logo's square, its corners made transparent, scaled down by averaging.

    python3 make_icons.py SPLASH.png OUT_DIR 192 512   (writes OUT_DIR/icon-192.png, icon-512.png)
"""
import struct
import sys
import zlib


def read_png(path):
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        sys.exit(f'{path}: not a PNG file')
    pos, chunks, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            chunks.append(body)
        pos += 12 + length
    width, height, depth, color, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(color)
    if depth != 8 or channels is None or interlace:
        sys.exit(f'{path}: expected an 8-bit RGB or RGBA picture without interlacing')
    raw = zlib.decompress(b''.join(chunks))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 0xff
            elif kind == 2:
                line[x] = (line[x] + up) & 0xff
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 0xff
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xff
        rows.append([tuple(line[x:x + channels][:3]) for x in range(0, stride, channels)])
        previous = line
    return rows


def write_png(path, pixels):
    height, width = len(pixels), len(pixels[0])
    raw = b''.join(b'\x00' + bytes(v for pixel in row for v in pixel) for row in pixels)

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def is_logo_blue(pixel):
    r, g, b = pixel
    return b > r + 25 and b > g + 15 and r < 90


def is_background(pixel):
    return min(pixel) > 170 and max(pixel) - min(pixel) < 40


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    rows = read_png(sys.argv[1])
    out_dir, sizes = sys.argv[2], [int(size) for size in sys.argv[3:]]
    # The logo's square: the extent of its dark blue.
    spots = [(x, y) for y, row in enumerate(rows) for x, pixel in enumerate(row) if is_logo_blue(pixel)]
    if not spots:
        sys.exit(f'{sys.argv[1]}: no logo in the picture (expected the splash screen)')
    left, right = min(x for x, _ in spots), max(x for x, _ in spots)
    top, bottom = min(y for _, y in spots), max(y for _, y in spots)
    side = max(right - left, bottom - top) + 1
    square = [[(*rows[top + y][left + x], 0 if is_background(rows[top + y][left + x]) else 255)
               if top + y < len(rows) and left + x < len(rows[0]) else (0, 0, 0, 0)
               for x in range(side)] for y in range(side)]
    for size in sizes:
        scaled = []
        for y in range(size):
            y0, y1 = y * side // size, max(y * side // size + 1, (y + 1) * side // size)
            line = []
            for x in range(size):
                x0, x1 = x * side // size, max(x * side // size + 1, (x + 1) * side // size)
                block = [square[j][i] for j in range(y0, y1) for i in range(x0, x1)]
                alpha = sum(p[3] for p in block)
                if alpha == 0:
                    line.append((0, 0, 0, 0))
                    continue
                line.append(tuple(round(sum(p[c] * p[3] for p in block) / alpha) for c in range(3)) +
                            (round(alpha / len(block)),))
            scaled.append(line)
        write_png(f'{out_dir}/icon-{size}.png', scaled)
        print(f'{out_dir}/icon-{size}.png: {size} x {size}, cut from a {side} x {side} logo')


if __name__ == '__main__':
    main()
