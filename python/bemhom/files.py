"""Readers of the files of a run: the deck (the bodies' node coordinates and materials, at
the digits the deck gives them), the constants with 17 digits (result/homog<name>.full),
the tensor file (result/homog<name>.json) and the field files result/spost<name> and
result/spost<name>.full.
"""

import json
import math
import re

import numpy as np

CONSTANT_NAMES = ("A1111H", "A1122H", "A2211H", "A2222H", "A1212H", "E11", "E22", "v12", "G12")
LOAD_CASES = (1, 2, 3)


class FileError(ValueError):
    """A file of a run that does not read as the program writes it."""


def result_suffix(deck_name):
    """The suffix of the result files of the deck `deck_name` (its file name): the name
    after its first four characters, with ".txt" added unless it already ends in "txt"."""
    suffix = deck_name[4:]
    if not suffix.endswith("txt"):
        suffix += ".txt"
    return suffix


# ---------------------------------------------------------------- numbers

_NUMBER = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d{1,3}|[+-]\d{1,3})?$")


def parse_number(token, where=""):
    """A value in the result files' E notation (a three-digit exponent takes the place of
    the E: 0.123-100), a plain decimal or a C exponent."""
    t = token.strip()
    m = _NUMBER.match(t)
    if not m:
        if "*" in t:
            raise FileError(f"{where}'{t}' is a value too wide for its field")
        raise FileError(f"{where}'{t}' is not a number")
    mantissa, exponent = m.group(1), m.group(2)
    if m.group(0).startswith("-"):
        mantissa = "-" + mantissa
    if exponent:
        if exponent[0] in "eEdD":
            exponent = exponent[1:]
        mantissa += "e" + exponent
    return float(mantissa)


def _is_number(token):
    return bool(_NUMBER.match(token.strip()))


# ---------------------------------------------------------------- deck

def _deck_records(text):
    """The deck as (keyword, [numbers of each record line]) sections, read as the program
    reads a deck it has accepted: a keyword line begins with '*'; on other lines the
    leading numbers (blanks or commas between them) are the values, words after them a
    comment, and a line that does not begin with a number is a comment."""
    sections = []
    current = None
    if text.startswith("\ufeff"):
        text = text[1:]
    for line in text.splitlines():
        if line.startswith("*"):
            current = (line.strip().upper(), [])
            sections.append(current)
            continue
        if current is None:
            continue
        values = []
        for token in line.replace(",", " ").split():
            if not _is_number(token):
                break
            values.append(token)
        if values:
            current[1].extend(values)
    return sections


class DeckGeometry:
    """What the fields need of a deck: per body its node coordinates (nodes 1..n as rows
    0..n-1) and its material (E, nu)."""

    def __init__(self, nodes, materials):
        self.nodes = nodes
        self.materials = materials

    @property
    def bodies(self):
        return len(self.nodes)


def read_deck_geometry(text):
    sections = _deck_records(text)

    def first(keyword):
        for name, values in sections:
            if name.startswith(keyword):
                return values
        raise FileError(f"the deck has no {keyword} section")

    nel = int(first("*NEL")[0])
    nnod_values = first("*NNOD")
    counts = {}
    for k in range(nel):
        counts[int(nnod_values[2 * k])] = int(nnod_values[2 * k + 1])
    node_sections = [values for name, values in sections if name.startswith("*NODE")]
    nodes = {}
    for values in node_sections[:nel]:
        pos = 0
        b = int(values[pos]); pos += 1
        n = counts[b]
        x = np.zeros((n + 2, 2))
        if pos + 3 <= len(values):
            i = int(values[pos]); x[i] = (float(values[pos + 1]), float(values[pos + 2])); pos += 3
            while pos < len(values):
                count = int(values[pos]); pos += 1
                if count < 1 or count > n or pos + 3 > len(values):
                    break
                j = int(values[pos]); x[j] = (float(values[pos + 1]), float(values[pos + 2])); pos += 3
                # The generated nodes step along the chord i-j by its count-th part, one
                # addition after the other, as the program places them.
                dx = (x[j, 0] - x[i, 0]) / count
                dy = (x[j, 1] - x[i, 1]) / count
                for g in range(i + 1, j):
                    x[g] = (x[g - 1, 0] + dx, x[g - 1, 1] + dy)
                i = j
        nodes[b] = x[1:n + 1].copy()
    materials = {}
    material_values = first("*MATERIAL")
    for k in range(0, len(material_values) - 2, 3):
        b = int(material_values[k])
        if b == 0:
            break
        materials[b] = (float(material_values[k + 2]), float(material_values[k + 1]))
    if sorted(nodes) != list(range(1, nel + 1)) or sorted(materials) != list(range(1, nel + 1)):
        raise FileError("the deck does not give a node list and a material for every body")
    return DeckGeometry([nodes[b] for b in range(1, nel + 1)],
                        [materials[b] for b in range(1, nel + 1)])


def read_geometry_file(text, label):
    """The node coordinates and materials that result/geom<name> echoes (3 digits)."""
    nodes, materials = {}, {}
    part = ""
    body = None
    for line in text.splitlines():
        t = line.strip()
        if t.startswith("*"):
            part = t
            body = None
            continue
        tokens = t.split()
        if part.startswith("*NODE") and t.startswith("Element nr.:"):
            body = int(t.split(":")[1])
            nodes[body] = {}
        elif part.startswith("*NODE") and body is not None and len(tokens) == 3 and tokens[0].isdigit():
            # Only the node table has three columns; rows 0 and n + 1 are the cyclic copies.
            nodes[body][int(tokens[0])] = (parse_number(tokens[1], f"{label}: "), parse_number(tokens[2], f"{label}: "))
        elif part.startswith("*MATERIAL") and len(tokens) == 5 and tokens[0].isdigit():
            materials[int(tokens[0])] = (parse_number(tokens[2], f"{label}: "), parse_number(tokens[1], f"{label}: "))
    if not nodes or sorted(nodes) != sorted(materials):
        raise FileError(f"{label}: no node list and material for every body")
    lists = []
    for b in sorted(nodes):
        rows = nodes[b]
        n = max(rows) - 1  # rows 1..n, 0 and n + 1
        lists.append(np.array([rows[i] for i in range(1, n + 1)], dtype=float))
    return DeckGeometry(lists, [materials[b] for b in sorted(materials)])


def agrees_with_echo(geometry, echo):
    """Whether the deck as read here is the deck as the program read it: the same bodies,
    node counts and materials, and coordinates within the echo's 3 digits."""
    if geometry.bodies != echo.bodies:
        return False
    size = max(float(np.abs(x).max()) for x in echo.nodes) or 1.0
    for mine, theirs in zip(geometry.nodes, echo.nodes):
        if mine.shape != theirs.shape:
            return False
        if np.any(np.abs(mine - theirs) > 5.01e-3 * np.abs(theirs) + 1e-9 * size):
            return False
    for (e1, nu1), (e2, nu2) in zip(geometry.materials, echo.materials):
        if abs(e1 - e2) > 5.01e-3 * abs(e2) or abs(nu1 - nu2) > 5.01e-3 * abs(nu2) + 1e-12:
            return False
    return True


# ---------------------------------------------------------------- constants

def read_full_constants(text, label):
    """The nine constants of result/homog<name>.full ('A1111H =  0.32086708835299333E+02')."""
    out = {}
    for line in text.splitlines():
        if "=" not in line:
            continue
        name, value = (s.strip() for s in line.split("=", 1))
        if name in CONSTANT_NAMES:
            out[name] = parse_number(value, f"{label}: {name}: ")
    missing = [n for n in CONSTANT_NAMES if n not in out]
    if missing:
        raise FileError(f"{label}: no value of {', '.join(missing)}")
    return out


BOUNDARY_CONDITIONS = ("mixed", "periodic", "kinematic", "static")
ENGINEERING_NAMES = ("E1", "E2", "G12", "nu12", "nu21", "eta12_1", "eta12_2", "eta1_12", "eta2_12")


def _matrix(data, key, label, finite=True):
    """A 3 x 3 table of the tensor file as an array; null entries (the Voigt bound of an
    incompressible body, unbounded) are NaN unless `finite` asks for numbers only."""
    try:
        value = np.array([[math.nan if v is None else float(v) for v in row] for row in data[key]], dtype=float)
    except KeyError:
        raise FileError(f"{label}: no {key}") from None
    except (TypeError, ValueError):
        raise FileError(f"{label}: {key} is not a table of numbers") from None
    if value.shape != (3, 3):
        raise FileError(f"{label}: {key} is not 3 x 3")
    if finite and not np.all(np.isfinite(value)):
        raise FileError(f"{label}: {key} has entries that are not finite numbers")
    return value


class Tensor:
    """The run's result/homog<name>.json: boundary_conditions (mixed, periodic, kinematic,
    static), stiffness and compliance (3 x 3, Voigt order 11, 22, 12 with engineering
    shear), constants (the nine names), engineering (E1, E2, G12, nu12, nu21, eta12_1,
    eta12_2, eta1_12, eta2_12), voigt and reuss (the bounds, 3 x 3; NaN where the Voigt
    bound is unbounded), warnings (the run's lines) and data (the file as read)."""

    def __init__(self, data, label):
        if not isinstance(data, dict):
            raise FileError(f"{label}: not a JSON object")
        self.data = data
        self.boundary_conditions = data.get("boundary_conditions")
        if self.boundary_conditions not in BOUNDARY_CONDITIONS:
            raise FileError(f"{label}: boundary_conditions {self.boundary_conditions!r} is none of "
                            f"{', '.join(BOUNDARY_CONDITIONS)}")
        self.stiffness = _matrix(data, "stiffness", label)
        self.compliance = _matrix(data, "compliance", label)
        self.voigt = _matrix(data, "voigt", label, finite=False)
        self.reuss = _matrix(data, "reuss", label, finite=False)
        self.constants = self._numbers(data, "constants", CONSTANT_NAMES, label)
        self.engineering = self._numbers(data, "engineering", ENGINEERING_NAMES, label)
        warnings = data.get("warnings")
        if not isinstance(warnings, list) or not all(isinstance(w, str) for w in warnings):
            raise FileError(f"{label}: warnings is not a list of lines")
        self.warnings = list(warnings)

    @staticmethod
    def _numbers(data, key, names, label):
        table = data.get(key)
        if not isinstance(table, dict):
            raise FileError(f"{label}: no {key}")
        out = {}
        for name in names:
            v = table.get(name)
            if isinstance(v, bool) or not isinstance(v, (int, float)):
                raise FileError(f"{label}: {key}: no value of {name}")
            out[name] = float(v)
        return out


def read_tensor_file(text, label):
    """The run's JSON file: the whole tensor and what goes with it, as a Tensor."""
    try:
        data = json.loads(text)
    except ValueError as e:
        raise FileError(f"{label}: not a JSON file ({e})") from None
    return Tensor(data, label)


# ---------------------------------------------------------------- displacement file

class BodyFields:
    """The fields of one body in one load case.

    nodes (n, 2): the boundary node coordinates; u (n, 2) the displacements there;
    t_prec (n, 2) the traction at each node on the element that ends there, t_suc on the
    one that starts there. x (c, 2): the internal points; u_internal (c, 2), gradient
    (c, 2, 2) with gradient[p, i, j] = u_i,j, stress (c, 2, 2) S_ij, pressure (c,).
    """

    def __init__(self, nodes, u, t_prec, t_suc, x, u_internal, gradient, stress, pressure):
        self.nodes = nodes
        self.u = u
        self.t_prec = t_prec
        self.t_suc = t_suc
        self.x = x
        self.u_internal = u_internal
        self.gradient = gradient
        self.stress = stress
        self.pressure = pressure

    def __repr__(self):
        return f"<BodyFields: {len(self.u)} boundary nodes, {len(self.x)} internal points>"


def read_displacement_file(text, label, geometry=None):
    """The three cycle blocks of result/spost<name>: {case: {body: BodyFields}}, cases and
    bodies numbered from 1 as in the file."""
    lines = text.splitlines()
    pos = 0
    cases = {}

    def fail(what):
        raise FileError(f"{label}, line {pos + 1}: {what}")

    def skip_blank():
        nonlocal pos
        while pos < len(lines) and not lines[pos].strip():
            pos += 1

    def expect(prefix):
        nonlocal pos
        skip_blank()
        if pos >= len(lines):
            raise FileError(f"{label}: the file ends where '{prefix}' was expected")
        t = lines[pos].strip()
        if not t.startswith(prefix):
            fail(f"'{prefix}' expected, found '{t[:40]}'")
        pos += 1
        return t[len(prefix):].strip()

    def rows(width):
        nonlocal pos
        out = []
        while pos < len(lines):
            tokens = lines[pos].split()
            if not tokens or not (_is_number(tokens[0]) or "*" in tokens[0]):
                break
            if len(tokens) != width:
                fail(f"{width} values expected, found {len(tokens)}")
            out.append([parse_number(t, f"{label}, line {pos + 1}: ") for t in tokens])
            pos += 1
        return np.array(out, dtype=float).reshape(len(out), width)

    for case in LOAD_CASES:
        while pos < len(lines) and not lines[pos].strip().startswith("Ciclo nr. ="):
            pos += 1
        if int(expect("Ciclo nr. =")) != case:
            fail(f"the block of cycle {case} expected")
        bodies = {}
        while True:
            skip_blank()
            if pos >= len(lines) or not lines[pos].strip().startswith("Element nr. ="):
                break
            body = int(expect("Element nr. ="))
            expect("Nodi esterni")
            expect("node")
            skip_blank()
            boundary = []
            while pos < len(lines) and lines[pos].split() and lines[pos].split()[0] != "Nodi":
                tokens = lines[pos].split()
                if len(tokens) != 7:
                    fail(f"a boundary node line of 7 values expected, found {len(tokens)}")
                boundary.append([parse_number(t, f"{label}, line {pos + 1}: ") for t in tokens[1:]])
                pos += 1
            boundary = np.array(boundary, dtype=float).reshape(len(boundary), 6)
            expect("Nodi interni")
            expect("x1")
            disp = rows(4)
            expect("x1")
            grad = rows(6)
            expect("x1")
            stress = rows(7)
            if not (len(disp) == len(grad) == len(stress)):
                fail(f"body {body}: the three internal tables have different lengths")
            if geometry is not None and body <= geometry.bodies:
                nodes = geometry.nodes[body - 1]
                if len(nodes) != len(boundary):
                    fail(f"body {body}: {len(boundary)} node lines, the deck has {len(nodes)} nodes")
            else:
                nodes = np.full((len(boundary), 2), np.nan)
            bodies[body] = BodyFields(
                nodes=nodes, u=boundary[:, 0:2], t_prec=boundary[:, 2:4], t_suc=boundary[:, 4:6],
                x=disp[:, 0:2], u_internal=disp[:, 2:4],
                gradient=grad[:, 2:6].reshape(-1, 2, 2),
                stress=stress[:, 2:6].reshape(-1, 2, 2), pressure=stress[:, 6].copy())
        if not bodies:
            fail(f"no body in the block of cycle {case}")
        cases[case] = bodies
    return cases


# The result file writes each value as a mantissa of three digits in [0.1, 1) and an
# exponent: the value rounded is within half a unit of the third digit, 5e-3 of the
# printed value (a little more for the rounding of the printed value itself).
PRINTED_REL = 5.0001e-3


def check_printed_fields(full, printed, full_label, printed_label):
    """Checks that the fields `full` (of the full-digit file), rounded to three digits,
    are those of the result file `printed`: the same cycles, bodies, nodes and internal
    points, every value within the rounding of the printed one. Raises FileError naming
    the first one that is not."""
    if sorted(full) != sorted(printed):
        raise FileError(f"{full_label}: other load cases than {printed_label}")
    for case in sorted(full):
        if sorted(full[case]) != sorted(printed[case]):
            raise FileError(f"{full_label}: cycle {case} has other bodies than {printed_label}")
        for body in sorted(full[case]):
            f, p = full[case][body], printed[case][body]
            for what in ("u", "t_prec", "t_suc", "x", "u_internal", "gradient", "stress", "pressure"):
                a, b = getattr(f, what), getattr(p, what)
                if a.shape != b.shape:
                    raise FileError(f"{full_label}: cycle {case}, body {body}: {what} has other "
                                    f"points than in {printed_label}")
                bad = ~(np.abs(a - b) <= PRINTED_REL * np.abs(b))
                if np.any(bad):
                    k = int(np.argwhere(bad)[0][0]) + 1
                    place = "node" if what in ("u", "t_prec", "t_suc") else "internal point"
                    raise FileError(f"{full_label}: does not hold the fields of {printed_label} "
                                    f"(cycle {case}, body {body}, {place} {k}, {what} differs)")
