#include <dlfcn.h>
#include <link.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "video/video_encoder.h"

namespace {

// The file this code is linked into: the program, or the shared object (the Python
// module) that holds it, by its absolute path with links resolved.
std::filesystem::path FileOfThisCode(std::string& problem) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&FileOfThisCode), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) == 0 ||
      map == nullptr) {
    problem = "cannot tell where this program is";
    return {};
  }
  std::error_code error;
  std::filesystem::path file;
  if (map->l_name == nullptr || map->l_name[0] == '\0') {  // the program itself
    file = std::filesystem::read_symlink("/proc/self/exe", error);
  } else {
    file = map->l_name;
  }
  // A relative name would be taken from the current folder: never.
  if (error || !file.is_absolute()) {
    problem = "cannot tell where this program is";
    return {};
  }
  std::filesystem::path real = std::filesystem::canonical(file, error);
  return error ? file : real;
}

}  // namespace

std::string VideoModulePath(std::string& problem) {
  const std::filesystem::path file = FileOfThisCode(problem);
  if (file.empty()) return "";
  // The installed layout (bin/ beside lib/orvane/) and the build tree's, which mirrors it.
  return (file.parent_path() / ORVANE_VIDEO_MODULE_DIR_FROM_BIN / kVideoModuleName)
      .lexically_normal()
      .string();
}

NewVideoEncoderFunction LoadVideoModule(const std::string& path, std::string& problem) {
  const std::string prefix = "video support is not installed: " + path + ": ";
  // Kept for the life of the process: FFmpeg's libraries come and go with it.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    problem = prefix + (why != nullptr ? why : "cannot be loaded");
    return nullptr;
  }
  auto version =
      reinterpret_cast<VideoModuleVersionFunction>(dlsym(module, kVideoModuleVersionSymbol));
  if (version == nullptr) {
    problem = prefix + "it is no video module of this program";
    return nullptr;
  }
  if (const std::uint32_t v = version(); v != kVideoModuleVersion) {
    problem = prefix + "the module is of version " + std::to_string(v) + ", this program needs " +
              std::to_string(kVideoModuleVersion);
    return nullptr;
  }
  auto factory = reinterpret_cast<NewVideoEncoderFunction>(dlsym(module, kNewVideoEncoderSymbol));
  if (factory == nullptr) problem = prefix + "it is no video module of this program";
  return factory;
}

std::unique_ptr<VideoEncoder> NewVideoEncoder(std::string& problem) {
  static std::once_flag once;
  static NewVideoEncoderFunction factory = nullptr;
  static std::string loadProblem;
  std::call_once(once, [] {
    const std::string path = VideoModulePath(loadProblem);
    if (path.empty()) {
      loadProblem = "video support is not installed: " + loadProblem;
      return;
    }
    factory = LoadVideoModule(path, loadProblem);
  });
  if (factory == nullptr) {
    problem = loadProblem;
    return nullptr;
  }
  std::unique_ptr<VideoEncoder> encoder(factory());
  if (!encoder) problem = "not enough memory for the video encoder";
  return encoder;
}
