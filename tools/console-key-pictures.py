#!/usr/bin/env python3
"""Writes the pictures of the console's function-key page (resources/console/Images): the top of
the older display handset with its display and its three function keys, one key highlighted
(F1KeyFocus.png, F2KeyFocus.png, F3KeyFocus.png) or none (NoFocus.png). Run it again after
changing a picture."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, '..', 'resources', 'console', 'Images')
W, H = 240, 120
BODY, EDGE, SCREEN, KEY, FOCUS, INK = (60, 64, 72), (30, 32, 36), (182, 204, 160), (200, 200, 205), (255, 150, 30), (20, 20, 20)
GLYPHS = {'F': ['###', '#..', '##.', '#..', '#..'], '1': ['.#.', '##.', '.#.', '.#.', '###'],
          '2': ['##.', '..#', '.#.', '#..', '###'], '3': ['##.', '..#', '.#.', '..#', '##.']}


def png(pixels):
    raw = b''.join(b'\0' + bytes(c for px in row for c in px) for row in pixels)
    chunk = lambda kind, data: struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', W, H, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def picture(focus):
    px = [[(255, 255, 255)] * W for _ in range(H)]

    def box(x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(H, y1)):
            for x in range(max(0, x0), min(W, x1)):
                px[y][x] = colour

    def text(s, x, y, scale=3):
        for ch in s:
            for r, line in enumerate(GLYPHS[ch]):
                for c, dot in enumerate(line):
                    if dot == '#':
                        box(x + c * scale, y + r * scale, x + (c + 1) * scale, y + (r + 1) * scale, INK)
            x += 4 * scale

    box(10, 4, 230, 120, EDGE)
    box(13, 7, 227, 120, BODY)
    box(40, 14, 200, 64, EDGE)
    box(43, 17, 197, 61, SCREEN)
    for i in range(3):
        x = 22 + i * 72
        if focus == i + 1:
            box(x - 4, 74, x + 56, 110, FOCUS)
        box(x, 78, x + 52, 106, KEY)
        text('F' + str(i + 1), x + 12, 85)
    return px


for name, focus in (('NoFocus', 0), ('F1KeyFocus', 1), ('F2KeyFocus', 2), ('F3KeyFocus', 3)):
    with open(os.path.join(OUT, name + '.png'), 'wb') as f:
        f.write(png(picture(focus)))
