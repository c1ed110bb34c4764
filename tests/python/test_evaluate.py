"""orvane.evaluate: the bits of orvane-eval with exact math, those of the batch
evaluator's fast mode with fast math, whatever the threads; the compiler's texts."""

import warnings

import numpy as np
import pytest

import orvane
from conftest import run

EQUATIONS = [
    ("x^2+y^2+z^2-C1", {"C1": 4}),
    ("sin(x*y/4)*exp(-z)+atan2(y,x)-hypot(x,z)", {}),
    ("(sqrt(x^2+y^2)-C1)^2+z^2-C2^2", {"C1": "3", "C2": "C1/2"}),
    ("cos(x)+cos(y)+cos(z)+C1*ln(abs(x*y)+1)^C2", {"C1": 0.5, "C2": 1.5}),
    ("x/y + tan(z) - floor(x) + asin(z/3)", {}),
]


def points(n, seed):
    rng = np.random.default_rng(seed)
    return [rng.uniform(-3, 3, n) for _ in range(3)]


@pytest.mark.parametrize("equation,constants", EQUATIONS)
def test_exact_math_gives_the_values_of_orvane_eval(equation, constants):
    x, y, z = points(40, 1)
    x[0] = y[0] = 0.0  # the guards: x/0, ln(0)
    values = orvane.evaluate(equation, x, y, z, constants=constants, math="exact")
    args = ["--no-listing", "--equation", equation]
    for name, value in constants.items():
        args += ["--" + name.lower(), value if isinstance(value, str) else repr(float(value))]
    args += ["--"] + [f"{a!r},{b!r},{c!r}" for a, b, c in zip(x, y, z)]
    lines = run("ORVANE_EVAL", *args).splitlines()[1:]
    expected = np.array([float(line.rsplit("= ", 1)[1]) for line in lines])
    assert values.tobytes() == expected.tobytes()


@pytest.mark.parametrize("math", ["exact", "fast"])
def test_values_do_not_depend_on_the_threads(math):
    x, y, z = points(300_001, 2)
    equation, constants = EQUATIONS[1]
    one = orvane.evaluate(equation, x, y, z, constants=constants, math=math, threads=1)
    for threads in (0, 3, 7):
        many = orvane.evaluate(equation, x, y, z, constants=constants, math=math, threads=threads)
        assert many.tobytes() == one.tobytes()


def test_fast_math_is_within_a_few_ulp_of_exact():
    x, y, z = points(100_000, 3)
    exact = orvane.evaluate("sin(x)*cos(y)+exp(z/3)", x, y, z, math="exact")
    fast = orvane.evaluate("sin(x)*cos(y)+exp(z/3)", x, y, z, math="fast")
    assert np.allclose(fast, exact, rtol=1e-14, atol=1e-15)


def test_arrays_broadcast_and_keep_their_shape():
    x = np.linspace(-1, 1, 5).reshape(5, 1)
    y = np.linspace(-1, 1, 4).reshape(1, 4)
    values = orvane.evaluate("x*10+y", x, y, 0)
    assert values.shape == (5, 4)
    assert values[4, 3] == 11.0
    assert orvane.evaluate("x+y+z", [], [], []).shape == (0,)
    assert orvane.evaluate("C2*x", 2, 0, 0, constants=[1, 3.5]) == 7.0


ERRORS = [
    ("(x", {}, "[F @ Col:3] Missing closing parenthesis", 3),
    ("x", {"C2": "c3"}, "[C2 @ Col:2] C2 cannot use C3", 2),
]


@pytest.mark.parametrize("equation,constants,text,column", ERRORS)
def test_errors_carry_the_compilers_text_and_column(equation, constants, text, column):
    with pytest.raises(orvane.EquationError) as caught:
        orvane.evaluate(equation, 1, 2, 3, constants=constants)
    assert str(caught.value) == text
    assert caught.value.column == column
    assert isinstance(caught.value, ValueError)


def test_warnings_arrive_as_python_warnings():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        value = orvane.evaluate("2x+", 3, 0, 0)
    assert value == 2.0
    assert [str(w.message) for w in caught] == [
        "[F @ Col:1] '2x' is read as the number 2 and the rest of it is ignored "
        "(write '*' for a product)",
        "[F @ Col:3] '+' has nothing after it and is dropped: read as '2x'",
    ]
    assert all(w.category is orvane.EquationWarning for w in caught)
    # The warning about the plot region is for pictures: evaluate has its own points.
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        values = orvane.evaluate("(-1-x^2)^0.5", [0.0, 1.0], [0.0, 0.0], [0.0, 0.0])
    assert all(v != v for v in values)
    assert caught == []


def test_bad_arguments_are_refused():
    with pytest.raises(ValueError, match="math: expected exact or fast"):
        orvane.evaluate("x", 1, 2, 3, math="quick")
    with pytest.raises(KeyError):
        orvane.evaluate("x", 1, 2, 3, constants={"C9": 1})
    with pytest.raises(ValueError):
        orvane.evaluate("x", 1, 2, 3, constants={"C1": float("nan")})
