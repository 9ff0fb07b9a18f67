#!/usr/bin/env python3
"""Writes the IMU preview's two flat-shaded meshes, mesh3d/tag.ply and mesh3d/bird.ply.

Every facet has vertices of its own (one normal per vertex, equal within a facet): lone
triangles, lone quads (two triangles over four vertices) and one fan around a centre
vertex. The tag is a box-shaped housing with a solar panel, a lens and a whip antenna; the
bird a spindle-shaped body with two wings, a tail and a head cap.

Run from the resources folder:  python3 tools/make_imu_meshes.py
"""
import math


class Mesh:
    def __init__(self):
        self.vertices = []  # (x, y, z, nx, ny, nz)
        self.faces = []

    def _normal(self, a, b, c):
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in n))
        return [x / length for x in n] if length > 0 else [0.0, 0.0, 0.0]

    def _add(self, points, normal):
        base = len(self.vertices)
        for p in points:
            self.vertices.append((p[0], p[1], p[2], normal[0], normal[1], normal[2]))
        return base

    # Facets are given counter-clockwise around their outward normal; the faces are written
    # clockwise, the order in which the preview's rasteriser draws the sides facing it.
    def triangle(self, a, b, c):
        base = self._add([a, b, c], self._normal(a, b, c))
        self.faces.append((base, base + 2, base + 1))

    def quad(self, a, b, c, d):
        base = self._add([a, b, c, d], self._normal(a, b, c))
        self.faces.append((base, base + 2, base + 1))
        self.faces.append((base, base + 3, base + 2))

    def fan(self, centre, ring):
        base = self._add([centre] + ring, self._normal(centre, ring[0], ring[1]))
        k = len(ring)
        for i in range(k):
            self.faces.append((base, base + 1 + (i + 1) % k, base + 1 + i))

    def write(self, path, comment):
        with open(path, "w", newline="\n") as f:
            f.write("ply\nformat ascii 1.0\n")
            f.write("comment %s\n" % comment)
            f.write("element vertex %d\n" % len(self.vertices))
            for c in ("x", "y", "z", "nx", "ny", "nz"):
                f.write("property float %s\n" % c)
            f.write("element face %d\n" % len(self.faces))
            f.write("property list uchar uint vertex_indices\nend_header\n")
            for v in self.vertices:
                f.write(" ".join("%.6f" % x for x in v) + "\n")
            for t in self.faces:
                f.write("3 %d %d %d\n" % t)


def lerp(a, b, t):
    return [a[i] + (b[i] - a[i]) * t for i in range(3)]


def box_face(mesh, corner, du, dv, n):
    """An n x n grid of lone quads over the parallelogram corner + s du + t dv."""
    for i in range(n):
        for j in range(n):
            p = [corner[k] + du[k] * i / n + dv[k] * j / n for k in range(3)]
            q = [corner[k] + du[k] * (i + 1) / n + dv[k] * j / n for k in range(3)]
            r = [corner[k] + du[k] * (i + 1) / n + dv[k] * (j + 1) / n for k in range(3)]
            s = [corner[k] + du[k] * i / n + dv[k] * (j + 1) / n for k in range(3)]
            mesh.quad(p, q, r, s)


def cone(mesh, base_centre, apex, radius, sides, axis_u, axis_v):
    ring = [[base_centre[k] + radius * (math.cos(2 * math.pi * i / sides) * axis_u[k] +
                                        math.sin(2 * math.pi * i / sides) * axis_v[k]) for k in range(3)]
            for i in range(sides)]
    for i in range(sides):
        mesh.triangle(apex, ring[(i + 1) % sides], ring[i])


def tag():
    m = Mesh()
    x0, x1, y0, y1, z0, z1 = -0.35, 0.30, -0.185, 0.241, -0.25, 0.0
    # Housing: six faces of 2 x 2 quads, wound outwards.
    box_face(m, [x0, y0, z1], [x1 - x0, 0, 0], [0, y1 - y0, 0], 2)          # top
    box_face(m, [x0, y0, z0], [0, y1 - y0, 0], [x1 - x0, 0, 0], 2)          # bottom
    box_face(m, [x0, y0, z0], [x1 - x0, 0, 0], [0, 0, z1 - z0], 2)          # front
    box_face(m, [x0, y1, z0], [0, 0, z1 - z0], [x1 - x0, 0, 0], 2)          # back
    box_face(m, [x1, y0, z0], [0, y1 - y0, 0], [0, 0, z1 - z0], 2)          # right
    box_face(m, [x0, y0, z0], [0, 0, z1 - z0], [0, y1 - y0, 0], 2)          # left
    # Solar panel on the top: 5 x 5 lone quads just above the housing.
    box_face(m, [-0.25, -0.12, 0.020], [0.45, 0, 0], [0, 0.30, 0], 5)
    # Whip antenna: a six-sided tube of five segments from the housing down to the tip.
    start, end = [-0.35, 0.03, -0.20], [-0.90, 0.03, -0.53]
    axis = [end[k] - start[k] for k in range(3)]
    length = math.sqrt(sum(a * a for a in axis))
    axis = [a / length for a in axis]
    u = [0, 1, 0]
    v = [axis[1] * u[2] - axis[2] * u[1], axis[2] * u[0] - axis[0] * u[2], axis[0] * u[1] - axis[1] * u[0]]
    r = 0.012
    for s in range(5):
        a, b = lerp(start, end, s / 5), lerp(start, end, (s + 1) / 5)
        for i in range(6):
            c0, s0 = math.cos(2 * math.pi * i / 6), math.sin(2 * math.pi * i / 6)
            c1, s1 = math.cos(2 * math.pi * (i + 1) / 6), math.sin(2 * math.pi * (i + 1) / 6)
            p0 = [a[k] + r * (c0 * u[k] + s0 * v[k]) for k in range(3)]
            p1 = [a[k] + r * (c1 * u[k] + s1 * v[k]) for k in range(3)]
            q1 = [b[k] + r * (c1 * u[k] + s1 * v[k]) for k in range(3)]
            q0 = [b[k] + r * (c0 * u[k] + s0 * v[k]) for k in range(3)]
            m.quad(p0, q0, q1, p1)
    # Antenna tip: a six-sided cone reaching the far end.
    cone(m, end, [-0.920, 0.03, -0.543], r, 6, u, v)
    # Lens on the right face: a cone of 104 lone triangles.
    cone(m, [0.30, 0.03, -0.12], [0.331, 0.03, -0.12], 0.08, 104, [0, 1, 0], [0, 0, 1])
    return m


def bird():
    m = Mesh()
    # Body: two cones back to back along x (tail end at -0.40, beak at 0.308).
    waist = [0.0, 0.0, 0.045]
    cone(m, waist, [0.308, 0.0, 0.045], 0.11, 24, [0, 1, 0], [0, 0, 1])
    cone(m, waist, [-0.40, 0.0, 0.045], 0.11, 24, [0, 0, 1], [0, 1, 0])
    # Wings: 50 lone triangles each, fanning out to the tips.
    for side in (1, -1):
        tip_y = 0.680 if side > 0 else -0.681
        root_front, root_back = [0.08, 0.05 * side, 0.06], [-0.10, 0.05 * side, 0.06]
        for i in range(50):
            t0, t1 = i / 50, (i + 1) / 50
            edge0 = [0.08 - 0.20 * t0, 0.05 * side + (tip_y - 0.05 * side) * math.sin(math.pi * t0), 0.06 + 0.10 * math.sin(math.pi * t0) ** 2]
            edge1 = [0.08 - 0.20 * t1, 0.05 * side + (tip_y - 0.05 * side) * math.sin(math.pi * t1), 0.06 + 0.10 * math.sin(math.pi * t1) ** 2]
            root = root_front if i < 25 else root_back
            if side > 0:
                m.triangle(root, edge0, edge1)
            else:
                m.triangle(root, edge1, edge0)
    # Tail: five lone quads spreading behind the body.
    for i in range(5):
        a = -0.35 + 0.14 * i / 5 - 0.07
        b = a + 0.14 / 5
        m.quad([-0.36, a * 0.5, 0.045], [-0.456, a, 0.02], [-0.456, b, 0.02], [-0.36, b * 0.5, 0.045])
    # Head cap: a fan of four around the crown.
    crown = [0.22, 0.0, 0.165]
    ring = [[0.22 + 0.04 * math.cos(2 * math.pi * i / 4), 0.04 * math.sin(2 * math.pi * i / 4), 0.10] for i in range(4)]
    m.fan(crown, ring)
    return m


def main():
    t = tag()
    assert (len(t.vertices), len(t.faces)) == (646, 268), (len(t.vertices), len(t.faces))
    t.write("mesh3d/tag.ply", "tag housing with solar panel, lens and antenna")
    b = bird()
    assert (len(b.vertices), len(b.faces)) == (469, 162), (len(b.vertices), len(b.faces))
    b.write("mesh3d/bird.ply", "bird with body, wings, tail and head")
    for name, mesh in (("tag", t), ("bird", b)):
        for k, axis in enumerate("xyz"):
            values = [v[k] for v in mesh.vertices]
            print("%s %s %.3f .. %.3f" % (name, axis, min(values), max(values)))


if __name__ == "__main__":
    main()
