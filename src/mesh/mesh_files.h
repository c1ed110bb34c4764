#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct SolidMesh;

// The file formats of a mesh.
enum class MeshFormat {
  Stl,  // binary STL: single-precision coordinates, a normal per triangle
  Obj,  // Wavefront OBJ text: coordinates to the last digit of the double
  Ply,  // binary little-endian PLY: double-precision coordinates, int indices
};

// Where the bytes of a file go; returns false once writing failed (later calls may then
// be skipped).
using ByteSink = std::function<bool(const void* data, std::size_t size)>;

// The format of a file name by its extension (.stl, .obj, .ply, any case); false when
// it has none of them.
bool MeshFormatOfName(const std::string& name, MeshFormat& format);

// Why a mesh cannot be written as STL; example: a region centred at 1e6 with 1024 cells,
// whose neighbouring vertices round to the same single-precision point.
inline constexpr char kMeshFileFloatCollapse[] =
    "triangles would collapse in the single precision of STL (the region lies too far from "
    "the origin for its size); write OBJ or PLY, or use fewer cells";

// Writes mesh in format to sink; title goes into the file's header or comment (only its
// printable characters, and at most 70 of them for STL). Returns "" or the problem:
// kMeshFileFloatCollapse, or "the file could not be written" when the sink failed.
std::string WriteMesh(const SolidMesh& mesh, MeshFormat format, const std::string& title,
                      const ByteSink& sink);
