#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "video/video_writer.h"

// The encoder behind VideoWriter: the code that calls FFmpeg, in a module of its own
// (orvane_video_ffmpeg.so) that is loaded the first time a video is opened, so that a
// program that writes no video never maps FFmpeg's libraries. The module and the
// program are built together: the module says its version, and one of another version
// is refused before anything else of it is called.

// Raised whenever VideoEncoder or the entry points change.
inline constexpr std::uint32_t kVideoModuleVersion = 1;

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;  // closes the file as it is, unless Finish did
  // Starts the encoder and opens path (created or truncated) for settings, which
  // CheckVideoSettings passed, with the quality chosen (never -1). "" or the problem.
  virtual std::string Open(const std::string& path, const VideoSettings& settings) = 0;
  // Encodes one frame of width x height pixels 0x??RRGGBB, rows width * 4 bytes apart,
  // and writes what the encoder has ready. "" or the problem.
  virtual std::string AddFrame(const std::uint32_t* pixels) = 0;
  // Flushes the encoder, ends the stream and closes the file. "" or the problem; once
  // stop is true, kVideoStopped (the file is left to the destructor).
  virtual std::string Finish(const std::function<bool()>& stop) = 0;
};

// "MP4", "WebM" or "GIF", as messages name the format.
inline const char* VideoFormatName(VideoFormat format) {
  switch (format) {
    case VideoFormat::Mp4:
      return "MP4";
    case VideoFormat::Webm:
      return "WebM";
    case VideoFormat::Gif:
      return "GIF";
  }
  return "";
}

// The module's entry points, by these names.
extern "C" {
using VideoModuleVersionFunction = std::uint32_t (*)();
using NewVideoEncoderFunction = VideoEncoder* (*)();
}
inline constexpr char kVideoModuleVersionSymbol[] = "orvane_video_module_version";
inline constexpr char kNewVideoEncoderSymbol[] = "orvane_video_new_encoder";
inline constexpr char kVideoModuleName[] = "orvane_video_ffmpeg.so";

// A new encoder from the module, loaded on the first call (from the folder fixed
// relative to the program or library this code is linked into); nullptr and problem
// ("video support is not installed: <path>: <why>") when it cannot be loaded.
std::unique_ptr<VideoEncoder> NewVideoEncoder(std::string& problem);

// The module at path, loaded and its version checked: its factory, or nullptr and the
// problem. NewVideoEncoder's own step, open for tests with modules of their own.
NewVideoEncoderFunction LoadVideoModule(const std::string& path, std::string& problem);
// Where NewVideoEncoder looks for the module, or "" and the problem.
std::string VideoModulePath(std::string& problem);
