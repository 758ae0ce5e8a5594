#!/usr/bin/python3
"""Writes EmitterRotationReferenceData.h: random emitter rotations given as Euler angles in
the global, parent or local space of an object two levels under turned ancestors, and the
rotation each must store relative to the object, computed independently with SciPy's
Rotation.

Conventions: an engine quaternion q = (x, y, z, w) carries a vector of an object's space into
its parent's as conj(q) . v . q, so its rotation as SciPy reads it (an active rotation of
scalar-last quaternions) is Rotation.from_quat(conj(q)), and a child's global rotation is
its parent's applied after its own. The engine builds the quaternion of Euler angles in
radians by the half-angle products; the SciPy sequence that matches them is found below
from the axes alone and then used for every case.

The rule checked: the angles are negated into radians; a rotation given in the global space
is the emitter's rotation in the world, so the stored one is what remains after the object's
rotation and those of the ancestors it inherits from (for as long as each level inherits);
one given in the parent space is relative to the parent, so the stored one is what remains
after the object's own rotation; in the local space it is stored as built.

Run from anywhere: /usr/bin/python3 EmitterRotationReference.py (SciPy is needed only here),
then scripts/check-format.sh --fix, which wraps the long lines."""

import math
import os

import numpy as np
from scipy.spatial.transform import Rotation

rng = np.random.default_rng(20261214)
CASES = 36
RADIANS = 0.017453292
GLOBAL, PARENT, LOCAL = 0, 1, 2


def engine_euler(x, y, z):
    """Quaternion::SetFromEulerAngles, as the engine writes it."""
    sx, cx = math.sin(x / 2), math.cos(x / 2)
    sy, cy = math.sin(y / 2), math.cos(y / 2)
    sz, cz = math.sin(z / 2), math.cos(z / 2)
    return np.array([sx * cy * cz + cx * sy * sz, cx * sy * cz + sx * cy * sz,
                     cx * cy * sz - sx * sy * cz, cx * cy * cz - sx * sy * sz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def as_rotation(q):
    return Rotation.from_quat(conj(q))


def as_engine(r):
    return conj(r.as_quat())


def same(a, b):
    return min(np.abs(a - b).max(), np.abs(a + b).max()) < 1e-9


def scipy_euler(seq, sign, x, y, z):
    """The SciPy rotation of angles about x, y and z in radians, taken in the order of the
    sequence's letters and multiplied by the sign."""
    by_axis = {"x": x, "y": y, "z": z}
    return Rotation.from_euler(seq, [sign * by_axis[axis.lower()] for axis in seq])


def find_sequence():
    """The SciPy sequence and sign whose rotations are the engine's Euler quaternions."""
    probe = [(0.3, -0.7, 1.1), (-1.2, 0.4, 0.9), (2.0, 1.0, -0.5)]
    for seq in ["xyz", "xzy", "yxz", "yzx", "zxy", "zyx", "XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"]:
        for sign in (1, -1):
            if all(same(as_engine(scipy_euler(seq, sign, *p)), engine_euler(*p)) for p in probe):
                return seq, sign
    raise SystemExit("no SciPy sequence matches the engine's Euler angles")


SEQUENCE, SIGN = find_sequence()


def from_degrees(d):
    return scipy_euler(SEQUENCE, SIGN, -d[0] * RADIANS, -d[1] * RADIANS, -d[2] * RADIANS)


def numbers(low, high, count):
    return [float(v) for v in rng.uniform(low, high, count)]


def make_case(index):
    grand, parent, child = (numbers(-170, 170, 3) for _ in range(3))
    # Some levels keep their rotation apart from their parent's, and some carry none.
    child_inherits = index % 4 != 3
    parent_inherits = index % 5 != 4
    if index % 7 == 6:
        child = [0.0, 0.0, 0.0]
    angles = numbers(-180, 180, 3)
    space = [GLOBAL, PARENT, LOCAL, 7][index % 4] if index % 3 else [GLOBAL, PARENT, LOCAL][index % 3]
    wanted = from_degrees(angles)
    r_grand, r_parent, r_child = from_degrees(grand), from_degrees(parent), from_degrees(child)
    if space == GLOBAL:
        chain = r_child
        if child_inherits:
            chain = r_parent * chain
            if parent_inherits:
                chain = r_grand * chain
        stored = chain.inv() * wanted
    elif space == PARENT:
        stored = r_child.inv() * wanted
    else:
        stored = wanted
    return {
        "grand": grand, "parent": parent, "child": child, "parentInherits": parent_inherits,
        "childInherits": child_inherits, "angles": angles, "space": space,
        "stored": list(as_engine(stored)),
    }


def f(v):
    text = "%.9g" % v
    return text + ("f" if "." in text or "e" in text else ".0f")


def vec(v):
    return "{" + ", ".join(f(x) for x in v) + "}"


def main():
    cases = [make_case(i) for i in range(CASES)]
    lines = [
        "// Written by EmitterRotationReference.py: emitter rotations given as Euler angles in a",
        "// space of an object under turned ancestors, and the rotation each stores relative to the",
        "// object, computed independently with SciPy's Rotation.",
        "#pragma once",
        "",
        '#include "EngineCore/LowLevel/Core/Types.h"',
        "",
        "struct EmitterRotationReferenceCase",
        "{",
        "    // Euler angles in degrees (negated into the rotation, as the setters do) of the",
        "    // grandparent, the parent and the object, each the rotation of its own level.",
        "    f32 grand[3], parent[3], child[3];",
        "    // Whether the parent and the object inherit their parent's rotation.",
        "    bool parentInherits, childInherits;",
        "    // The emitter's Euler angles in degrees and their space.",
        "    f32 angles[3];",
        "    u32 space;",
        "    // The stored quaternion (x, y, z, w), up to sign.",
        "    f32 stored[4];",
        "};",
        "",
        "inline const EmitterRotationReferenceCase kEmitterRotationReferenceCases[] = {",
    ]
    for c in cases:
        lines.append("    {%s, %s, %s, %s, %s, %s, %d, %s}," % (
            vec(c["grand"]), vec(c["parent"]), vec(c["child"]), "true" if c["parentInherits"] else "false",
            "true" if c["childInherits"] else "false", vec(c["angles"]), c["space"], vec(c["stored"])))
    lines.append("};")
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "EmitterRotationReferenceData.h")
    with open(out, "w") as fh:
        fh.write("\n".join(lines) + "\n")


main()
