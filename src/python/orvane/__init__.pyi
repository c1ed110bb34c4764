from os import PathLike
from typing import Callable, ClassVar, Dict, List, Mapping, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

Progress = Optional[Callable[[int, int], object]]
Constants = Union[None, Mapping[str, Union[float, str]], Sequence[Union[float, str]]]

class EquationError(ValueError):
    column: int
    def __init__(self, message: str, column: int) -> None: ...

class EquationWarning(UserWarning): ...

class Surface:
    FIELDS: ClassVar[List[Dict[str, object]]]
    name: str
    ranges: Dict[str, Tuple[float, float]]
    lines: str
    crossings: str
    PlotEquation: str
    C1: str
    C2: str
    C3: str
    C4: str
    C5: str
    C6: str
    C7: str
    C8: str
    ZRotate: float
    XYTilt: float
    LineColor: int
    BackgroundColor: int
    ShowColor: int
    RemoveHidden: int
    PlotScale: float
    ShowAxis: int
    XMin: float
    XMax: float
    YMin: float
    YMax: float
    ZMin: float
    ZMax: float
    nZPlanes: int
    UseSpherical: int
    SphereXCenter: float
    SphereYCenter: float
    SphereZCenter: float
    SphereRadius: float
    PlotMode: int
    ClipMode: int
    InvertClip: int
    def __init__(self, **fields: object) -> None: ...
    @staticmethod
    def defaults() -> Surface: ...
    @staticmethod
    def from_library(name: str, store: Optional[str] = None) -> Surface: ...
    def save(self, name: Optional[str] = None, store: Optional[str] = None) -> None: ...
    def copy(self) -> Surface: ...
    def as_dict(self) -> Dict[str, Union[str, float, int]]: ...

class Picture(np.ndarray):
    def png(self) -> bytes: ...
    def save(self, path: Union[str, PathLike[str]]) -> None: ...
    def _repr_png_(self) -> Optional[bytes]: ...

def library(store: Optional[str] = None) -> List[str]: ...
def evaluate(equation: str, x: npt.ArrayLike, y: npt.ArrayLike, z: npt.ArrayLike,
             constants: Constants = None, math: str = "exact", threads: int = 0,
             progress: Progress = None) -> npt.NDArray[np.float64]: ...
def render(surface: Union[Surface, str], size: Tuple[int, int] = (640, 480), *,
           threads: int = 0, math: str = "fast", engine: str = "fast",
           crossings: Optional[str] = None, lines: Optional[str] = None,
           progress: Progress = None) -> Picture: ...
def mesh(surface: Union[Surface, str], cells: int = 128, solid: str = "negative",
         thickness: Optional[float] = None, *, math: str = "fast", threads: int = 0,
         progress: Progress = None) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.uint32]]: ...
def sections(surface: Union[Surface, str], cells: int = 128, solid: str = "negative",
             thickness: Optional[float] = None, *, math: str = "fast", threads: int = 0,
             progress: Progress = None) -> List[Dict[str, object]]: ...
