"""The plane-strain laminate constants of a stack of layers, for the bench scripts.

Uniform in-plane strain in every layer and continuous normal and shear tractions across
the interfaces: the exact effective constants of a cell of bonded layers (every load case's
field is piecewise linear). `layers` is a list of (thickness, Young modulus, Poisson ratio),
bottom to top; the width of the cell does not enter.
"""


def laminate_constants(layers):
    H = sa = sb = sc = sg = 0.0
    for h, E, nu in layers:
        G = E / (2 * (1 + nu))
        H += h; sa += h * nu / (1 - nu); sb += h * (1 - 2 * nu) / (2 * G * (1 - nu))
        sc += h * 2 * G / (1 - nu); sg += h / G
    s = sa / sb
    A11, A22, A12, G12 = (sc + s * sa) / H, H / sb, s, H / sg
    D = A11 * A22 - A12 * A12
    return {"A1111H": A11, "A1122H": A12, "A2211H": A12, "A2222H": A22, "A1212H": G12,
            "E11": D / A22, "E22": D / A11, "v12": A12 / A22, "G12": G12}
