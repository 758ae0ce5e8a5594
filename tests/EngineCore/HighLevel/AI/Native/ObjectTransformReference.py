#!/usr/bin/python3
"""Writes ObjectTransformReferenceData.h: random placements of a child under a turned,
scaled and moved parent, made through the object callbacks, and what the getters and
object.transformPoint must then give, computed independently with numpy in double
precision.

Conventions: quaternions are (x, y, z, w) with Hamilton products; a rotation q carries a
vector of an object's space into its parent's as rot(q, v) = conj(q) . v . q, so a child's
global rotation is its own rotation times its parent's. An object's placement carries a
point p of its space into its parent's as rot(q, s * p) + t (scale first, then rotation,
then translation); every inheritance option is on.

The angles the callbacks take are degrees; the three forms give quaternions by the sign
rules of the object callbacks: Euler angles negated, yaw-pitch-roll as given, an axis
negated with its angle as given. Euler angles are read back negated.

Run from anywhere: /usr/bin/python3 ObjectTransformReference.py (numpy is needed only
here), then scripts/check-format.sh --fix, which wraps the long lines."""

import math
import os

import numpy as np

rng = np.random.default_rng(20261214)
CASES = 48
RADIANS = 0.017453292
DEGREES = 57.29578
GLOBAL, PARENT, LOCAL = 0, 1, 2
EULER, YAW_PITCH_ROLL, AXIS_ANGLE = 0, 1, 2
SET, ROTATE = 0, 1


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return np.array([aw * bx + ax * bw + ay * bz - az * by,
                     aw * by - ax * bz + ay * bw + az * bx,
                     aw * bz + ax * by - ay * bx + az * bw,
                     aw * bw - ax * bx - ay * by - az * bz])


def conj(q):
    return np.array([-q[0], -q[1], -q[2], q[3]])


def rot(q, v):
    """v of an object's space in its parent's."""
    return qmul(qmul(conj(q), np.array([v[0], v[1], v[2], 0.0])), q)[:3]


def unrot(q, v):
    return qmul(qmul(q, np.array([v[0], v[1], v[2], 0.0])), conj(q))[:3]


def euler(x, y, z):
    """The quaternion of Euler angles in radians, by the half-angle formula."""
    ca, sa = math.cos(x / 2), math.sin(x / 2)
    cb, sb = math.cos(y / 2), math.sin(y / 2)
    cc, sc = math.cos(z / 2), math.sin(z / 2)
    return np.array([sb * sc * ca + cb * cc * sa,
                     cb * sc * sa + sb * cc * ca,
                     cb * sc * ca - sb * cc * sa,
                     cb * cc * ca - sb * sc * sa])


def yaw_pitch_roll(yaw, pitch, roll):
    q = euler(0, yaw, 0)
    if abs(pitch) >= 1e-6:
        q = qmul(euler(pitch, 0, 0), q)
    if abs(roll) >= 1e-6:
        q = qmul(euler(0, 0, roll), q)
    return q


def axis_angle(axis, angle):
    a = np.array(axis, dtype=float)
    a = a / np.linalg.norm(a)
    return np.append(a * math.sin(angle / 2), math.cos(angle / 2))


def from_numbers(form, n):
    """The quaternion the callbacks make of their numbers, by the sign rules."""
    if form == EULER:
        return euler(-n[0] * RADIANS, -n[1] * RADIANS, -n[2] * RADIANS)
    if form == YAW_PITCH_ROLL:
        return yaw_pitch_roll(n[0] * RADIANS, n[1] * RADIANS, n[2] * RADIANS)
    return axis_angle([-n[0], -n[1], -n[2]], n[3] * RADIANS)


def to_euler_degrees(q):
    """The Euler angles getRotation reads back: the half-angle formula inverted, negated."""
    x, y, z, w = q
    n = x * x + y * y + z * z + w * w
    g = w * z + x * y
    angles = [math.atan2(2 * (w * x - y * z), y * y - x * x - z * z + w * w),
              math.atan2(2 * (w * y - x * z), x * x - y * y - z * z + w * w),
              math.asin(2 * g / n)]
    return [-DEGREES * a for a in angles]


def safe_euler(q):
    """False near the poles and the branch cut of atan2, where float rounding may pick the
    other of two equal answers."""
    x, y, z, w = q
    n = x * x + y * y + z * z + w * w
    if abs(w * z + x * y) > 0.45 * n:
        return False
    return all(abs(a) < 170 for a in to_euler_degrees(q))


class Placement:
    def __init__(self, q, s, t, parent=None):
        self.q, self.s, self.t, self.parent = q, np.array(s, dtype=float), np.array(t, dtype=float), parent

    def to_parent(self, p):
        return rot(self.q, self.s * p) + self.t

    def from_parent(self, p):
        return unrot(self.q, p - self.t) / self.s

    def to_global(self, p):
        p = self.to_parent(p)
        return self.parent.to_global(p) if self.parent else p

    def from_global(self, p):
        if self.parent:
            p = self.parent.from_global(p)
        return self.from_parent(p)

    def global_rotation(self):
        return qmul(self.q, self.parent.global_rotation()) if self.parent else self.q


def numbers(low, high, count):
    return [float(v) for v in rng.uniform(low, high, count)]


def make_case():
    parent_rotation = numbers(-80, 80, 3)
    parent_scale = numbers(0.5, 2, 3)
    parent_translation = numbers(-10, 10, 3)
    parent = Placement(from_numbers(EULER, parent_rotation), parent_scale, parent_translation)
    start = numbers(-60, 60, 3)
    child_scale = numbers(0.5, 2, 3)
    form = int(rng.integers(0, 3))
    use = int(rng.integers(0, 2))
    turn = numbers(-70, 70, 3) + numbers(-120, 120, 1)
    if form == AXIS_ANGLE:
        turn[:3] = numbers(-1, 1, 3)
    rotation_space = int(rng.integers(0, 3))
    translation = numbers(-10, 10, 3)
    translation_space = int(rng.integers(0, 3))
    point = numbers(-5, 5, 3)

    q = from_numbers(EULER, start)
    turn_q = from_numbers(form, turn)
    g = parent.q
    if use == SET:
        if rotation_space == PARENT:
            q = turn_q
        elif rotation_space == GLOBAL:
            q = qmul(turn_q, conj(g))
        else:
            q = qmul(turn_q, q)
    else:
        if rotation_space == PARENT:
            q = qmul(q, turn_q)
        elif rotation_space == GLOBAL:
            # The global rotation becomes the old one followed by the turn.
            q = qmul(q, qmul(qmul(g, turn_q), conj(g)))
        else:
            q = qmul(turn_q, q)
    child = Placement(q, child_scale, [0, 0, 0], parent)
    if translation_space == PARENT:
        child.t = np.array(translation)
    elif translation_space == GLOBAL:
        child.t = parent.from_global(np.array(translation))
    else:
        child.t = rot(q, np.array(translation))

    if not (safe_euler(child.global_rotation()) and safe_euler(child.q)):
        return None
    p = np.array(point)
    expected = {
        'rotationGlobal': to_euler_degrees(child.global_rotation()),
        'rotationParent': to_euler_degrees(child.q),
        'translationGlobal': list(parent.to_global(child.t)),
        'translationParent': list(child.t),
        'points': [list(parent.to_global(p)), list(child.from_parent(p)), list(parent.from_global(p)),
                   list(child.from_global(p)), list(child.to_global(p)), list(child.to_parent(p))],
    }
    return {
        'parentRotation': parent_rotation, 'parentScale': parent_scale,
        'parentTranslation': parent_translation, 'childStartRotation': start, 'childScale': child_scale,
        'form': form, 'use': use, 'rotation': turn, 'rotationSpace': rotation_space,
        'translation': translation, 'translationSpace': translation_space, 'point': point,
        **expected,
    }


def floats(values):
    return '{' + ', '.join('%.7gf' % v for v in values) + '}'


def main():
    cases = []
    while len(cases) < CASES:
        case = make_case()
        if case:
            cases.append(case)
    lines = [
        '// Written by ObjectTransformReference.py: random placements of a child under a turned,',
        '// scaled and moved parent, and what the getters and object.transformPoint give, computed',
        '// independently in double precision.',
        '#pragma once',
        '',
        '#include "EngineCore/LowLevel/Core/Types.h"',
        '',
        'struct ObjectTransformReferenceCase',
        '{',
        '    // The parent: setRotation (Euler angles), setScale and setTranslation, in global space.',
        '    f32 parentRotation[3], parentScale[3], parentTranslation[3];',
        '    // The child, attached without keeping its place: setRotation (Euler angles) in parent',
        '    // space and setScale.',
        '    f32 childStartRotation[3], childScale[3];',
        '    // Then the rotation call: form 0 Euler angles, 1 yaw-pitch-roll, 2 axis and angle;',
        '    // use 0 set, 1 rotate; its numbers (the fourth only for an axis); its space.',
        '    u32 form, use;',
        '    f32 rotation[4];',
        '    u32 rotationSpace;',
        '    // Then setTranslation in its space.',
        '    f32 translation[3];',
        '    u32 translationSpace;',
        '    // A point for object.transformPoint.',
        '    f32 point[3];',
        '    // getRotation and getTranslation in global and parent space; transformPoint from',
        '    // parent to global, parent to local, global to parent, global to local, local to',
        '    // global and local to parent.',
        '    f32 rotationGlobal[3], rotationParent[3], translationGlobal[3], translationParent[3];',
        '    f32 points[6][3];',
        '};',
        '',
        'const ObjectTransformReferenceCase kObjectTransformReferenceCases[] = {',
    ]
    for c in cases:
        fields = [floats(c['parentRotation']), floats(c['parentScale']), floats(c['parentTranslation']),
                  floats(c['childStartRotation']), floats(c['childScale']), str(c['form']), str(c['use']),
                  floats(c['rotation']), str(c['rotationSpace']), floats(c['translation']),
                  str(c['translationSpace']), floats(c['point']), floats(c['rotationGlobal']),
                  floats(c['rotationParent']), floats(c['translationGlobal']), floats(c['translationParent']),
                  '{' + ', '.join(floats(p) for p in c['points']) + '}']
        lines.append('    {' + ', '.join(fields) + '},')
    lines.append('};')
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'ObjectTransformReferenceData.h')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')


main()
