// A video module of another version, which the program must refuse before calling it.
#include <cstdint>

extern "C" std::uint32_t orvane_video_module_version() { return 0; }
extern "C" void* orvane_video_new_encoder() { return nullptr; }
