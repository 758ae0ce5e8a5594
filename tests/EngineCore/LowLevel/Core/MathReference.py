#!/usr/bin/python3
"""Writes MathReferenceData.h: reference values for the math tests, computed
independently with numpy in double precision from textbook formulas (glFrustum,
gluPerspective, glOrtho, Rodrigues rotations, numpy's inverse and products).

The engine's rotation matrix R(q) is the transpose of the textbook Hamilton matrix, so
the engine's rotation by a about an axis is the textbook rotation by -a.

Run from anywhere: /usr/bin/python3 MathReference.py (numpy is needed only here)."""

import math
import os

import numpy as np

rng = np.random.default_rng(20240611)
out = []


def f(x):
    return f"{float(x):.9e}f"


def floats(values):
    return "{" + ", ".join(f(v) for v in np.asarray(values, dtype=np.float64).ravel()) + "}"


def col_major(m):
    """A 4x4 (or 3x3) numpy matrix as the engine stores it: element (r, c) at 4c + r."""
    return np.asarray(m).T.ravel()


def rot(axis, angle):
    """Textbook (active, right-handed) rotation by angle about axis (Rodrigues)."""
    a = np.asarray(axis, dtype=np.float64)
    a = a / np.linalg.norm(a)
    k = np.array([[0, -a[2], a[1]], [a[2], 0, -a[0]], [-a[1], a[0], 0]])
    return np.eye(3) + math.sin(angle) * k + (1 - math.cos(angle)) * (k @ k)


def hamilton_matrix(q):
    """Textbook rotation matrix of the unit quaternion (x, y, z, w)."""
    x, y, z, w = q
    return np.array([
        [1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)],
        [2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)],
        [2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)]])


def engine_rotation(q):
    return hamilton_matrix(q).T


def affine(r3, t):
    m = np.eye(4)
    m[:3, :3] = r3
    m[:3, 3] = t
    return m


def random_unit_quaternion():
    q = rng.normal(size=4)
    return q / np.linalg.norm(q)


def emit(struct, name, rows):
    out.append(f"static const {struct} {name}[] = {{")
    for row in rows:
        out.append("    {" + ", ".join(row) + "},")
    out.append("};")
    out.append("")


# Inversion: general, affine, permutation and projection matrices.
rows = []
while len(rows) < 8:
    m = rng.uniform(-3, 3, size=(4, 4))
    if np.linalg.cond(m) < 50:
        rows.append((m, np.linalg.inv(m)))
for _ in range(5):
    m = affine(rot(rng.normal(size=3), rng.uniform(-3, 3)) @ np.diag(rng.uniform(0.3, 3, size=3)),
               rng.uniform(-20, 20, size=3))
    rows.append((m, np.linalg.inv(m)))
perm = np.zeros((4, 4))
for r, c in enumerate([2, 0, 3, 1]):
    perm[r, c] = 1
rows.append((perm, np.linalg.inv(perm)))
n, fa = 0.5, 300.0
glf = np.array([[2 * n / 1.2, 0, 0.1, 0], [0, 2 * n / 0.8, -0.05, 0],
                [0, 0, -(fa + n) / (fa - n), -2 * fa * n / (fa - n)], [0, 0, -1, 0]])
rows.append((glf, np.linalg.inv(glf)))
emit("InverseCase", "kInverseCases", [[floats(col_major(m)), floats(col_major(i))] for m, i in rows])

# Products.
rows = []
for _ in range(6):
    a, b = rng.uniform(-4, 4, size=(4, 4)), rng.uniform(-4, 4, size=(4, 4))
    rows.append([floats(col_major(a)), floats(col_major(b)), floats(col_major(a @ b))])
emit("ProductCase", "kProductCases", rows)

# Decomposition of M = T·R·H·S.
rows = []
for i in range(11):
    t = rng.uniform(-50, 50, size=3)
    q = random_unit_quaternion()
    s = rng.uniform(0.2, 4, size=3)
    mirrored = i >= 8
    if mirrored:
        s[i - 8] = -s[i - 8]
    h = rng.uniform(-0.8, 0.8, size=3) if i % 2 else np.zeros(3)
    shear = np.array([[1, h[0], h[1]], [0, 1, h[2]], [0, 0, 1]])
    m = affine(engine_rotation(q) @ shear @ np.diag(s), t)
    rows.append([floats(col_major(m)), floats(t), floats(q), floats(s), floats(h), "true" if mirrored else "false"])
emit("DecomposeCase", "kDecomposeCases", rows)

# Look-at bases.
def unit(v):
    return v / np.linalg.norm(v)


rows = []
for _ in range(6):
    p, target = rng.uniform(-10, 10, size=3), rng.uniform(-10, 10, size=3)
    up, s = rng.uniform(-1, 1, size=3), rng.uniform(0.5, 2, size=3)
    z = unit(p - target)
    x = np.cross(up, z)
    y = np.cross(z, x)
    look = np.eye(4)
    look[:3, 0], look[:3, 1], look[:3, 2], look[:3, 3] = x * s[0], y * s[1], z * s[2], p
    ux = unit(np.cross(up, p - target))
    upright = np.eye(4)
    upright[:3, 0], upright[:3, 1], upright[:3, 2], upright[:3, 3] = ux * s[0], up * s[1], np.cross(ux, up) * s[2], p
    tz = unit(target - p)
    tx = unit(np.cross(up, tz))
    towards = np.eye(4)
    towards[:3, 0], towards[:3, 1], towards[:3, 2], towards[:3, 3] = tx, unit(np.cross(tz, tx)), tz, p
    rows.append([floats(p), floats(target), floats(up), floats(s), floats(col_major(look)),
                 floats(col_major(upright)), floats(col_major(towards))])
emit("LookAtCase", "kLookAtCases", rows)


# Projections: glFrustum, gluPerspective and glOrtho, and their zero-to-one depth forms.
def gl_frustum(l, r, b, t, n, fa):
    return np.array([[2 * n / (r - l), 0, (r + l) / (r - l), 0], [0, 2 * n / (t - b), (t + b) / (t - b), 0],
                     [0, 0, -(fa + n) / (fa - n), -2 * fa * n / (fa - n)], [0, 0, -1, 0]])


rows = []
for _ in range(4):
    l, b = rng.uniform(-2, -0.1, size=2)
    r, t = rng.uniform(0.1, 2, size=2)
    n, fa = rng.uniform(0.1, 2), rng.uniform(50, 1000)
    rows.append([floats([l, r, b, t, n, fa]), floats(col_major(gl_frustum(l, r, b, t, n, fa)))])
emit("FrustumCase", "kFrustumCases", rows)

rows = []
for _ in range(4):
    v = rng.uniform(0.2, 1.2)
    aspect = rng.uniform(0.5, 2.0)  # width / height
    h = v / aspect  # the engine's horizontal "angle": the vertical one over the aspect
    n, fa = rng.uniform(0.1, 2), rng.uniform(50, 1000)
    cot = 1 / math.tan(v)  # gluPerspective with fovy = 2v
    gl = np.array([[cot / aspect, 0, 0, 0], [0, cot, 0, 0],
                   [0, 0, (fa + n) / (n - fa), 2 * fa * n / (n - fa)], [0, 0, -1, 0]])
    zo = gl.copy()
    zo[2, 2], zo[2, 3] = fa / (n - fa), n * fa / (n - fa)
    # Sub-window of the same view, and a horizontally shifted view.
    x0, y0, x1, y1 = 0.1, 0.25, 0.7, 0.9
    top = n * math.tan(v)
    half = top * aspect
    window = gl_frustum(-half + 2 * half * x0, -half + 2 * half * x1, -top + 2 * top * y0, -top + 2 * top * y1, n, fa)
    shift, distance = 0.3, 5.0
    o = shift * n / (n + distance)
    shifted = gl_frustum(o - half, o + half, -top, top, n, fa)
    rows.append([floats([h, v, n, fa, x0, y0, x1, y1, shift, distance]), floats(col_major(gl)),
                 floats(col_major(zo)), floats(col_major(window)), floats(col_major(shifted))])
emit("PerspectiveCase", "kPerspectiveCases", rows)

rows = []
for _ in range(3):
    lo, hi = rng.uniform(-10, -1, size=2), rng.uniform(1, 10, size=2)
    n, fa = rng.uniform(-5, 1), rng.uniform(10, 100)
    gl = np.array([[2 / (hi[0] - lo[0]), 0, 0, -(hi[0] + lo[0]) / (hi[0] - lo[0])],
                   [0, 2 / (hi[1] - lo[1]), 0, -(hi[1] + lo[1]) / (hi[1] - lo[1])],
                   [0, 0, -2 / (fa - n), -(fa + n) / (fa - n)], [0, 0, 0, 1]])
    zo = gl.copy()
    zo[2, 2], zo[2, 3] = 1 / (n - fa), n / (n - fa)
    rows.append([floats([lo[0], lo[1], hi[0], hi[1], n, fa]), floats(col_major(gl)), floats(col_major(zo))])
emit("OrthographicCase", "kOrthographicCases", rows)

# Euler angles: Qy(y)·Qz(z)·Qx(x) turns by y about Y first, then z about Z, then x about X.
rows = []
for i in range(14):
    x, y = rng.uniform(-math.pi, math.pi, size=2)
    z = rng.uniform(-1.45, 1.45)
    if i == 0:
        x, y, z = math.pi, -math.pi / 2, 0.0
    m = rot([1, 0, 0], -x) @ rot([0, 0, 1], -z) @ rot([0, 1, 0], -y)
    rows.append([floats([x, y, z]), floats(m.T.ravel())])
emit("EulerCase", "kEulerCases", rows)

# Yaw, pitch, roll: roll about Z first, then pitch about X, then yaw about Y.
rows = []
for _ in range(10):
    yaw = rng.uniform(-3.0, 3.0)
    pitch, roll = rng.uniform(-1.3, 1.3, size=2)
    m = rot([0, 1, 0], -yaw) @ rot([1, 0, 0], -pitch) @ rot([0, 0, 1], -roll)
    rows.append([floats([yaw, pitch, roll]), floats(m.T.ravel())])
emit("YawPitchRollCase", "kYawPitchRollCases", rows)

# Axis and angle, with axes that are not of unit length.
rows = []
for _ in range(6):
    axis = rng.uniform(-3, 3, size=3)
    angle = rng.uniform(-3, 3)
    rows.append([floats(axis), f(angle), floats(rot(axis, -angle).T.ravel())])
emit("AxisAngleCase", "kAxisAngleCases", rows)

# Frustum planes moved by an affine matrix: planes transform by the inverse transpose.
rows = []
for _ in range(3):
    view = affine(rot(rng.normal(size=3), rng.uniform(-3, 3)), rng.uniform(-10, 10, size=3))
    proj = gl_frustum(-0.4, 0.5, -0.3, 0.35, 0.5, 200.0)
    c = proj @ view
    planes = np.array([c[3] - c[0], c[3] + c[0], c[3] + c[1], c[3] - c[1], c[3] - c[2], c[3] + c[2]])
    planes /= np.linalg.norm(planes[:, :3], axis=1)[:, None]
    move = affine(rot(rng.normal(size=3), rng.uniform(-3, 3)) @ np.diag(rng.uniform(0.5, 2, size=3)),
                  rng.uniform(-10, 10, size=3))
    moved = (np.linalg.inv(move).T @ planes.T).T
    moved /= np.linalg.norm(moved[:, :3], axis=1)[:, None]
    rows.append([floats(col_major(view)), floats(col_major(proj)), floats(planes), floats(col_major(move)),
                 floats(moved)])
emit("FrustumTransformCase", "kFrustumTransformCases", rows)

header = """// Generated by MathReference.py (numpy, double precision); do not edit.
// Matrices are stored as the engine stores them: element (row r, column c) at 4c + r.
// The generator's layout is kept as it writes it, so a new run leaves no formatting diff.
// clang-format off
#pragma once

struct InverseCase { float m[16], inverse[16]; };
struct ProductCase { float a[16], b[16], product[16]; };
struct DecomposeCase { float m[16], translation[3], rotation[4], scale[3], shear[3]; bool mirrored; };
struct LookAtCase { float position[3], target[3], up[3], scale[3], lookAt[16], upright[16], towards[16]; };
struct FrustumCase { float bounds[6], m[16]; };
// h, v, near, far, x0, y0, x1, y1, shift, shiftDistance
struct PerspectiveCase { float args[10], m[16], zeroToOne[16], window[16], shifted[16]; };
struct OrthographicCase { float args[6], m[16], zeroToOne[16]; };
// The rotation matrices are 3x3, column by column.
struct EulerCase { float angles[3], rotation[9]; };
struct YawPitchRollCase { float angles[3], rotation[9]; };
struct AxisAngleCase { float axis[3]; float angle; float rotation[9]; };
struct FrustumTransformCase { float view[16], projection[16], planes[24], matrix[16], moved[24]; };

"""
path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "MathReferenceData.h")
with open(path, "w") as stream:
    stream.write(header + "\n".join(out))
