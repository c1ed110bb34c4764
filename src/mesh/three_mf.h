#pragma once

#include <string>

#include "mesh/mesh_files.h"

struct SolidMesh;

// Writes mesh as a 3MF package: a ZIP file (deflated by zlib, streamed, sizes in data
// descriptors) of [Content_Types].xml, _rels/.rels and 3D/3dmodel.model, the mesh as one
// object in millimetres, every coordinate times mmPerUnit. title (printable) becomes the
// model's Title. Returns "" or the problem (see WriteMesh).
std::string WriteThreeMf(const SolidMesh& mesh, const std::string& title, double mmPerUnit,
                         const ByteSink& sink);
