#!/usr/bin/env python3
"""Writes MeshGenerator_HelperModel.inc: the editor's camera model as constant tables.

A film camera lying along Z: a box body, two film reels standing on it, a lens barrel and a
lens hood that widens towards -Z, with a viewfinder and a crank box. Positions and normals are
indexed tables; every triangle is nine byte indices (three positions, three normals, three
texture coordinates, always 0). The whole model is centred on the origin.

Run: python3 MeshGenerator_HelperModel.py > MeshGenerator_HelperModel.inc
"""
import math

positions, normals, triangles = [], [], []


def pos(p):
    positions.append(tuple(p))
    return len(positions) - 1


def nrm(n):
    length = math.sqrt(sum(c * c for c in n))
    normals.append(tuple(c / length for c in n))
    return len(normals) - 1


def tri(p, n):
    triangles.append((p[0], p[1], p[2], n[0], n[1], n[2]))


def box(lo, hi):
    """12 triangles, outward faces, counter-clockwise seen from outside."""
    c = [pos((hi[0] if i & 1 else lo[0], hi[1] if i & 2 else lo[1], hi[2] if i & 4 else lo[2]))
         for i in range(8)]
    faces = [((1, 3, 7, 5), (1, 0, 0)), ((0, 4, 6, 2), (-1, 0, 0)), ((2, 6, 7, 3), (0, 1, 0)),
             ((0, 1, 5, 4), (0, -1, 0)), ((4, 5, 7, 6), (0, 0, 1)), ((0, 2, 3, 1), (0, 0, -1))]
    for quad, normal in faces:
        n = nrm(normal)
        a, b, cc, d = (c[i] for i in quad)
        tri((a, b, cc), (n, n, n))
        tri((a, cc, d), (n, n, n))


def ring(center, radius, sides, frame):
    """Points around `center` in the plane of the frame's two unit vectors."""
    u, v = frame
    out = []
    for i in range(sides):
        a = 2.0 * math.pi * i / sides
        out.append(tuple(center[k] + radius * (math.cos(a) * u[k] + math.sin(a) * v[k]) for k in range(3)))
    return out


def reel(center, radius, width, sides):
    """A disc standing upright across X: side band and two capped faces; 4 x sides triangles."""
    frame = ((0, 1, 0), (0, 0, 1))
    left = [pos(p) for p in ring((center[0] - width / 2, center[1], center[2]), radius, sides, frame)]
    right = [pos(p) for p in ring((center[0] + width / 2, center[1], center[2]), radius, sides, frame)]
    side = [nrm(p) for p in ring((0, 0, 0), 1.0, sides, frame)]
    cl = pos((center[0] - width / 2, center[1], center[2]))
    cr = pos((center[0] + width / 2, center[1], center[2]))
    nl, nr = nrm((-1, 0, 0)), nrm((1, 0, 0))
    for i in range(sides):
        j = (i + 1) % sides
        tri((left[i], left[j], right[j]), (side[i], side[j], side[j]))
        tri((left[i], right[j], right[i]), (side[i], side[j], side[i]))
        tri((cl, left[j], left[i]), (nl, nl, nl))
        tri((cr, right[i], right[j]), (nr, nr, nr))


def barrel(center_y, z0, z1, radius, sides):
    """A tube along -Z from z0 to z1 closed at z1; 3 x sides triangles."""
    frame = ((1, 0, 0), (0, 1, 0))
    back = [pos(p) for p in ring((0, center_y, z0), radius, sides, frame)]
    front = [pos(p) for p in ring((0, center_y, z1), radius, sides, frame)]
    side = [nrm(p) for p in ring((0, 0, 0), 1.0, sides, frame)]
    cf = pos((0, center_y, z1))
    nf = nrm((0, 0, -1))
    for i in range(sides):
        j = (i + 1) % sides
        tri((back[i], front[j], back[j]), (side[i], side[j], side[j]))
        tri((back[i], front[i], front[j]), (side[i], side[i], side[j]))
        tri((cf, front[j], front[i]), (nf, nf, nf))


def hood(center_y, z0, z1, r0, r1, thickness, sides):
    """An open frustum widening from z0 towards z1 (< z0), outside, inside and rim; 6 x sides."""
    frame = ((1, 0, 0), (0, 1, 0))
    on = [pos(p) for p in ring((0, center_y, z0), r0, sides, frame)]
    ow = [pos(p) for p in ring((0, center_y, z1), r1, sides, frame)]
    inn = [pos(p) for p in ring((0, center_y, z0), r0 - thickness, sides, frame)]
    iw = [pos(p) for p in ring((0, center_y, z1), r1 - thickness, sides, frame)]
    slope = (r1 - r0) / abs(z1 - z0)
    outward = [nrm((p[0], p[1], slope)) for p in ring((0, 0, 0), 1.0, sides, frame)]
    inward = [nrm((-p[0], -p[1], -slope)) for p in ring((0, 0, 0), 1.0, sides, frame)]
    rim = nrm((0, 0, -1))
    for i in range(sides):
        j = (i + 1) % sides
        tri((on[i], ow[j], on[j]), (outward[i], outward[j], outward[j]))
        tri((on[i], ow[i], ow[j]), (outward[i], outward[i], outward[j]))
        tri((inn[i], inn[j], iw[j]), (inward[i], inward[j], inward[j]))
        tri((inn[i], iw[j], iw[i]), (inward[i], inward[j], inward[i]))
        tri((ow[i], iw[i], iw[j]), (rim, rim, rim))
        tri((ow[i], iw[j], ow[j]), (rim, rim, rim))


box((-0.13, -0.295, -0.15), (0.13, 0.0, 0.5))
reel((0.0, 0.15, 0.33), 0.145, 0.08, 23)
reel((0.0, 0.15, 0.0), 0.145, 0.08, 23)
barrel(-0.15, -0.15, -0.3, 0.06, 16)
hood(-0.15, -0.3, -0.5, 0.07, 0.125, 0.01, 17)
box((-0.03, -0.05, 0.2), (0.03, 0.0, 0.3))
box((0.1, -0.2, 0.35), (0.13, -0.12, 0.45))

lo = [min(p[k] for p in positions) for k in range(3)]
hi = [max(p[k] for p in positions) for k in range(3)]
mid = [(lo[k] + hi[k]) / 2 for k in range(3)]
positions = [tuple(p[k] - mid[k] for k in range(3)) for p in positions]
assert len(triangles) == 370 and len(positions) <= 256 and len(normals) <= 256


def floats(rows):
    return ",\n".join("    {%s}" % ", ".join("%.6ff" % c for c in row) for row in rows)


print("// Generated by MeshGenerator_HelperModel.py; do not edit.")
print("// The camera model: %d positions, %d normals, %d triangles; spans %.3f x %.3f x %.3f."
      % (len(positions), len(normals), len(triangles), hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]))
print("const u32 kHelperModelPositionCount = %d;" % len(positions))
print("const u32 kHelperModelNormalCount = %d;" % len(normals))
print("const u32 kHelperModelTriangleCount = %d;" % len(triangles))
print("const f32 kHelperModelPositions[%d][3] = {\n%s};" % (len(positions), floats(positions)))
print("const f32 kHelperModelNormals[%d][3] = {\n%s};" % (len(normals), floats(normals)))
print("// Three position indices, three normal indices, three texture-coordinate indices (0).")
print("const u8 kHelperModelTriangles[%d][9] = {" % len(triangles))
print(",\n".join("    {%s, 0, 0, 0}" % ", ".join(str(i) for i in t) for t in triangles))
print("};")
