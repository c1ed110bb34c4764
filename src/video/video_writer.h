#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Writing a series of pictures as one video file.
//
// 1. The container and codec come from the file's suffix: .mp4 is H.264 in yuv420p (what
//    every player and web page plays, with its index at the front so a page can start
//    playing before the end arrives), .webm is VP9 in yuv420p, .gif is GIF with a
//    palette made from each frame (exact for a frame of at most 256 colours), looping.
// 2. Frames are encoded on a thread of the writer's own as they come, while the caller
//    makes the next one: AddFrame copies the frame and returns at once unless
//    kQueuedFrames wait already, so memory stays bounded whatever the number of frames.
// 3. The writer writes the file it is given and nothing else; putting a finished file in
//    place (a temporary name renamed over the old file) is the caller's.
// 4. Colours: RGB goes to BT.601 YUV with the limited range, and the file says so, so
//    that a player converts back with the same matrix.

enum class VideoFormat { Mp4, Webm, Gif };

// The format of a file name by its suffix (.mp4, .webm, .gif, any case); false for any
// other name.
bool VideoFormatOfName(const std::string& name, VideoFormat& format);

inline constexpr unsigned kDefaultVideoFps = 30;
// What Finish returns when it was stopped.
inline constexpr char kVideoStopped[] = "stopped";
inline constexpr unsigned kMaxVideoFps = 240;
inline constexpr unsigned kMaxGifFps = 50;  // a frame of 2 hundredths of a second

// The quality of the codecs that have one: their constant rate factor, lower is better
// (0 is lossless for H.264). -1 takes the default, chosen so that every frame of a
// turntable of black lines keeps a PSNR of 40 dB against its picture (thin lines are
// hard for these codecs: H.264's own default of 23 gives about 30 dB).
struct VideoQuality {
  int min, max, standard;
};
inline constexpr VideoQuality kMp4Quality{0, 51, 12};
inline constexpr VideoQuality kWebmQuality{0, 63, 10};
// Whether format has a quality to set, and its range.
bool HasQuality(VideoFormat format);
VideoQuality QualityOf(VideoFormat format);

struct VideoSettings {
  VideoFormat format = VideoFormat::Mp4;
  int width = 0, height = 0;  // pixels
  unsigned fps = kDefaultVideoFps;
  int quality = -1;  // -1: the codec's default of VideoQuality
  // Threads of the encoder; 0 one per core.
  unsigned threads = 0;
};

// What is wrong with settings for their format, or "": e.g. "an MP4 video needs an even
// width and height (H.264 in yuv420p), not 641x480", "--quality for WebM is from 0 to
// 63, not 70", "GIF has no quality to set".
std::string CheckVideoSettings(const VideoSettings& settings);

class VideoEncoder;

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();  // Abandon() unless Finish() was called
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Starts the encoder and opens path for writing (created or truncated). "" or the
  // problem, e.g. "the H.264 encoder is missing from this FFmpeg".
  std::string Open(const std::string& path, const VideoSettings& settings);
  // The next frame: width x height pixels 0x??RRGGBB (a QImage of Format_RGB32), rows
  // strideBytes apart. "" or the first problem of the encoder so far.
  std::string AddFrame(const std::uint32_t* pixels, std::size_t strideBytes);
  // Encodes what waits, ends the stream and closes the file. "" or the problem. The last
  // frames can take seconds (VP9 holds 25 back): stop is asked between frames and
  // packets, and once it is true the file is closed unfinished (the caller removes it)
  // and kVideoStopped returned.
  std::string Finish(const std::function<bool()>& stop = {});
  // Stops the encoder and closes the file as it is (the caller removes it).
  void Abandon();

  // Frames that may wait for the encoder.
  static constexpr std::size_t kQueuedFrames = 3;

 private:
  void Encode();
  std::string Fail(const std::string& problem);

  std::unique_ptr<VideoEncoder> codec_;  // from the module, loaded by Open
  VideoSettings settings_;
  std::thread encoder_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::uint32_t>> queue_;
  std::vector<std::vector<std::uint32_t>> spare_;  // buffers to reuse
  bool closing_ = false;                           // no more frames come
  bool stopping_ = false;                          // drop what waits
  bool busy_ = false;                              // the encoder works on a frame
  std::function<bool()> stop_;                     // Finish's, set before closing_
  std::string problem_;                            // the first problem of the encoder thread
  bool open_ = false;
};
