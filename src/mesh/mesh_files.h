#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct SolidMesh;

// The file formats of a mesh.
enum class MeshFormat {
  Stl,      // binary STL: single-precision coordinates, a normal per triangle
  Obj,      // Wavefront OBJ text: coordinates to the last digit of the double
  Ply,      // binary little-endian PLY: double-precision coordinates, int indices
  ThreeMf,  // 3MF: a ZIP package holding the model as XML, in millimetres
};

// Millimetres per world unit of a mesh file (--mesh-scale): STL, OBJ and PLY carry no
// unit, and slicers take their numbers as millimetres; a 3MF says millimetres. 1: one
// world unit is one millimetre.
inline constexpr double kDefaultMeshScale = 1;
inline constexpr double kMinMeshScale = 1e-6;
inline constexpr double kMaxMeshScale = 1e6;

// Where the bytes of a file go; returns false once writing failed (later calls may then
// be skipped).
using ByteSink = std::function<bool(const void* data, std::size_t size)>;

// The format of a file name by its extension (.stl, .obj, .ply, .3mf, any case); false when
// it has none of them.
bool MeshFormatOfName(const std::string& name, MeshFormat& format);

// Why a mesh cannot be written as STL; example: a region centred at 1e6 with 1024 cells,
// whose neighbouring vertices round to the same single-precision point.
inline constexpr char kMeshFileFloatCollapse[] =
    "triangles would collapse in the single precision of STL (the region lies too far from "
    "the origin for its size); write OBJ or PLY, or use fewer cells";

// The largest 3MF model part, without ZIP64: a mesh of kMaxMeshTriangles stays below it.
inline constexpr char kMeshFileTooLarge[] = "the 3MF model would exceed 4 GiB";

// Writes mesh in format to sink, every coordinate times mmPerUnit (kMinMeshScale to
// kMaxMeshScale); title goes into the file's header, comment or title (only its printable
// characters, and at most 70 of them for STL). Returns "" or the problem:
// kMeshFileFloatCollapse, kMeshFileTooLarge, "the mesh scale is out of range", or "the
// file could not be written" when the sink failed.
std::string WriteMesh(const SolidMesh& mesh, MeshFormat format, const std::string& title,
                      const ByteSink& sink, double mmPerUnit = kDefaultMeshScale);
