#!/usr/bin/env python3
"""Checks the sample's saved frame without the expected image: the frame's upper corners have
the scene's background colour, the centre of each visible face of the cube (turned by its AI)
has the colour that the generic lit programs compute for it, and the terrain's two near chunks show in the
lower left and lower right parts of the frame: at ground points away from the cube, the
button and the sprites, the colour channel that dominates the chunk's texture (the tints of
app/sample/Sample.xml) dominates the pixel.

The programs light a vertex with base + sum(max(0, N.L) x light x diffuse), where base is
the material's emissive plus its ambient times the scene's ambient (integer bytes,
e + a x s / 255), and the fragment program doubles the colour at the end (clamped to 1).
The values below are those of app/sample/Sample.xml.

The HUD label "title" of the sample's template (tools/samplepack, BuildSampleHUD) lies in the
box its position and size give in the viewport's -1..1 space: its ink is found inside the
box, in the label's foreground colour where the glyphs are solid, and nowhere outside it.
The Button "next" below it fills its own box with its background colour. The PixelMap
component "canvas" right of the label shows, pixel for pixel, what the user AI drew on the
64 x 64 map: its fill, and its diagonal from the map's first pixel (lower left) to its last
in another colour.
With --without-hud FRAME.ppm (the same frame without the HUD, top row first) every pixel
outside the three boxes must equal that frame's.

With --ppm OUT it also writes the frame as a binary PPM, top row first, for image tools that
read the TGA's row order otherwise; --ppm-only writes it and checks nothing (for a frame made
without the HUD).

Usage: sample_frame_check.py FRAME.tga [--ppm OUT.ppm [--ppm-only]] [--without-hud WITHOUT.ppm]
"""
import math
import sys

WIDTH, HEIGHT = 1024, 600
BACKGROUND = (0x30, 0x50, 0xA0)
CAMERA = (4.0, 3.5, 7.0)
TARGET = (0.0, 0.0, 0.0)
# The camera's default vertical half-angle of view.
FIELD_OF_VIEW = 0.38397244
LIGHT_POSITION = (2.0, 6.0, 4.0)
LIGHT_COLOUR = 0xC0
MATERIAL_EMISSIVE, MATERIAL_AMBIENT, MATERIAL_DIFFUSE = 0x00, 0x80, 0xA0
SCENE_AMBIENT = 0x20
# The cube of side 2 at the origin, turned by its AI SampleSpinner 0.1 degree about the
# global Y axis in each frame that ran its onEnterFrame (CUBE_TURN_FRAMES of the headless run's
# 300 frames): the centres of its faces, by normal, turned as the cube is.
CUBE_TURN_FRAMES = 299
CUBE_TURN = math.radians(0.1 * CUBE_TURN_FRAMES)
# The centre of a face counts as seen when the camera lies this far in front of its plane.
FACE_MIN_FACING = 0.5


def turned(normal):
    x, y, z = normal
    c, s = math.cos(CUBE_TURN), math.sin(CUBE_TURN)
    return (x * c + z * s, y, -x * s + z * c)


TOLERANCE = 2
# The label: centre (0, 0.7), size (1.2, 0.3), yellow; the overlay programs keep 0 and 255.
LABEL_CENTRE, LABEL_SIZE = (0.0, 0.7), (1.2, 0.3)
LABEL_COLOUR = (255, 255, 0)
# Solid glyph pixels of the title the user AI sets ("Qel sample: set from Lua") at that
# size; far fewer would mean no text.
LABEL_MIN_INK = 1000
# The Button "next": centre (0, -0.7), size (0.5, 0.2), its background 0x2050C0 as the
# overlay programs draw it: doubled and clamped.
BUTTON_CENTRE, BUTTON_SIZE = (0.0, -0.7), (0.5, 0.2)
BUTTON_COLOUR = (0x40, 0xA0, 0xFF)
BUTTON_MIN_FILL = 10000
# The canvas: centre (0.75, 0.7), 64 x 64 pixels of the 1024 x 600 viewport; the user AI fills
# the map in one colour and draws its diagonal in another, which the grey foreground that
# the overlay doubles shows unchanged.
CANVAS_CENTRE, CANVAS_SIZE = (0.75, 0.7), (64 / 512, 64 / 300)
CANVAS_FILL, CANVAS_LINE = (0x20, 0x90, 0x80), (0xFF, 0xE0, 0x40)
# Ground points of the near chunks (y the terrain's level) with the channel that dominates
# their textures: red for the clay chunk (x < 0), green for the moss chunk (x > 0).
GROUND_LEVEL = -1.05
GROUND_POINTS = [((-1.0, 3.0), 0), ((-0.5, 1.8), 0), ((4.8, 0.3), 1), ((3.0, 2.2), 1)]


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def normalised(a):
    length = math.sqrt(dot(a, a))
    return tuple(x / length for x in a)


def read_tga(path):
    data = open(path, 'rb').read()
    width = data[12] | data[13] << 8
    height = data[14] | data[15] << 8
    depth = data[16] // 8
    if (width, height) != (WIDTH, HEIGHT) or depth not in (3, 4):
        sys.exit('FAIL: the frame is no %dx%d true-colour TGA' % (WIDTH, HEIGHT))
    top_first = data[17] & 0x20
    pixels = data[18 + data[0]:]

    def pixel(x, y_from_bottom):
        row = height - 1 - y_from_bottom if top_first else y_from_bottom
        i = (row * width + x) * depth
        blue, green, red = pixels[i], pixels[i + 1], pixels[i + 2]
        return (red, green, blue)
    return pixel


def project(point):
    forward = normalised(sub(TARGET, CAMERA))
    right = normalised(cross(forward, (0.0, 1.0, 0.0)))
    up = cross(right, forward)
    relative = sub(point, CAMERA)
    depth = dot(relative, forward)
    scale = 1.0 / (depth * math.tan(FIELD_OF_VIEW))
    x = dot(relative, right) * scale * HEIGHT / WIDTH
    y = dot(relative, up) * scale
    return int((x + 1.0) * 0.5 * WIDTH), int((y + 1.0) * 0.5 * HEIGHT)


def expected(normal):
    towards_light = normalised(sub(LIGHT_POSITION, TARGET))
    lit = max(0.0, dot(normal, towards_light))
    base = MATERIAL_EMISSIVE + MATERIAL_AMBIENT * SCENE_AMBIENT // 255
    value = 2.0 * (base / 255.0 + lit * (LIGHT_COLOUR / 255.0) * (MATERIAL_DIFFUSE / 255.0))
    return round(min(1.0, value) * 255.0)


def write_ppm(pixel, path):
    out = bytearray(b'P6 %d %d 255\n' % (WIDTH, HEIGHT))
    for y in range(HEIGHT - 1, -1, -1):
        for x in range(WIDTH):
            out += bytes(pixel(x, y))
    open(path, 'wb').write(out)


def read_ppm(path):
    data = open(path, 'rb').read()
    fields = data.split(maxsplit=4)
    if fields[0] != b'P6' or (int(fields[1]), int(fields[2])) != (WIDTH, HEIGHT):
        sys.exit('FAIL: %s is no %dx%d binary PPM' % (path, WIDTH, HEIGHT))
    pixels = fields[4]

    def pixel(x, y_from_bottom):
        i = ((HEIGHT - 1 - y_from_bottom) * WIDTH + x) * 3
        return tuple(pixels[i:i + 3])
    return pixel


def pixel_box(centre, size):
    """A component's pixel box, x and y from the bottom, ends excluded."""
    left = (centre[0] - size[0] / 2 + 1.0) * 0.5 * WIDTH
    right = (centre[0] + size[0] / 2 + 1.0) * 0.5 * WIDTH
    bottom = (centre[1] - size[1] / 2 + 1.0) * 0.5 * HEIGHT
    top = (centre[1] + size[1] / 2 + 1.0) * 0.5 * HEIGHT
    return math.floor(left), math.ceil(right), math.floor(bottom), math.ceil(top)


def within(box, x, y):
    left, right, bottom, top = box
    return left <= x < right and bottom <= y < top


def near(a, b):
    return all(abs(p - q) <= TOLERANCE for p, q in zip(a, b))


def check_canvas(pixel, failures):
    """Every pixel of the canvas is the fill, except its diagonal in the line's colour."""
    left, bottom = round((CANVAS_CENTRE[0] - CANVAS_SIZE[0] / 2 + 1.0) * 0.5 * WIDTH), \
        round((CANVAS_CENTRE[1] - CANVAS_SIZE[1] / 2 + 1.0) * 0.5 * HEIGHT)
    wrong = []
    for row in range(64):
        for column in range(64):
            # The map's first row is drawn at the bottom of the component, as its texture's is.
            want = CANVAS_LINE if row == column else CANVAS_FILL
            got = pixel(left + column, bottom + row)
            if not near(got, want):
                wrong.append((column, row, got))
    if wrong:
        failures.append('%d canvas pixels differ from the drawing, first %s' % (len(wrong), wrong[:3]))


def check_label(pixel, without, failures):
    label = pixel_box(LABEL_CENTRE, LABEL_SIZE)
    button = pixel_box(BUTTON_CENTRE, BUTTON_SIZE)
    canvas = pixel_box(CANVAS_CENTRE, CANVAS_SIZE)
    ink = 0
    fill = 0
    outside = 0
    for y in range(HEIGHT):
        for x in range(WIDTH):
            got = pixel(x, y)
            if within(canvas, x, y):
                continue
            if within(button, x, y):
                fill += all(abs(a - b) <= TOLERANCE for a, b in zip(got, BUTTON_COLOUR))
            elif within(label, x, y):
                ink += got == LABEL_COLOUR
            elif without and any(abs(a - b) > TOLERANCE for a, b in zip(got, without(x, y))):
                outside += 1
            elif got == LABEL_COLOUR:
                outside += 1
    if ink < LABEL_MIN_INK:
        failures.append('%d label pixels in its colour inside its box, fewer than %d' % (ink, LABEL_MIN_INK))
    if fill < BUTTON_MIN_FILL:
        failures.append('%d button pixels in its colour inside its box, fewer than %d' % (fill, BUTTON_MIN_FILL))
    if outside:
        failures.append('%d pixels outside the label, button and canvas boxes differ from the frame without '
                        'the HUD' % outside)


def main():
    args = sys.argv[1:]
    pixel = read_tga(args[0])
    ppm_only = '--ppm-only' in args
    if ppm_only:
        args.remove('--ppm-only')
    options = dict(zip(args[1::2], args[2::2]))
    if '--ppm' in options:
        write_ppm(pixel, options['--ppm'])
    if ppm_only:
        return
    without = read_ppm(options['--without-hud']) if '--without-hud' in options else None
    failures = []
    check_label(pixel, without, failures)
    check_canvas(pixel, failures)
    # The lower corners show the ground.
    for corner in [(0, HEIGHT - 1), (WIDTH - 1, HEIGHT - 1)]:
        if pixel(*corner) != BACKGROUND:
            failures.append('corner %s is %s, not the background' % (corner, pixel(*corner)))
    for (x, z), channel in GROUND_POINTS:
        px, py = project((x, GROUND_LEVEL, z))
        got = pixel(px, py)
        if any(got[channel] <= got[other] for other in range(3) if other != channel):
            failures.append('ground (%g, %g) at (%d, %d) is %s, where channel %d should dominate'
                            % (x, z, px, py, got, channel))
    for face in [(1.0, 0.0, 0.0), (-1.0, 0.0, 0.0), (0.0, 1.0, 0.0), (0.0, -1.0, 0.0), (0.0, 0.0, 1.0),
                 (0.0, 0.0, -1.0)]:
        normal = turned(face)
        if dot(normal, sub(CAMERA, normal)) < FACE_MIN_FACING:
            continue
        x, y = project(normal)
        want = expected(normal)
        got = pixel(x, y)
        if any(abs(channel - want) > TOLERANCE for channel in got):
            failures.append('face %s at (%d, %d) is %s, not %d' % (normal, x, y, got, want))
    if failures:
        sys.exit('FAIL: ' + '; '.join(failures))


main()
