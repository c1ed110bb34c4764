/*
 * Checks the settings of a video and feeds its frames to a VideoEncoder on a second thread. Open
 * starts that thread, AddFrame copies frames into a bounded queue, Encode takes them out in order,
 * and Finish or Abandon joins the thread before the encoder is destroyed. mutex_ guards the queue,
 * the spare buffers, the flags and the first problem while the thread runs, and changed_ announces
 * changes to them. codec_ is used without the lock: by the thread until the join, by the caller
 * after it.
 */
#include "video/video_writer.h"

#include <cstring>
#include <strings.h>

#include "video/video_encoder.h"

namespace {

bool EndsWith(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  // Longer than the suffix, not equal to it: a bare ".gif" is no video name.
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

}  // namespace

bool VideoFormatOfName(const std::string& name, VideoFormat& format) {
  if (EndsWith(name, ".mp4")) {
    format = VideoFormat::Mp4;
  } else if (EndsWith(name, ".webm")) {
    format = VideoFormat::Webm;
  } else if (EndsWith(name, ".gif")) {
    format = VideoFormat::Gif;
  } else {
    return false;
  }
  return true;
}

bool HasQuality(VideoFormat format) { return format != VideoFormat::Gif; }

// GIF falls through to the MP4 range, so ask HasQuality first where the range matters.
VideoQuality QualityOf(VideoFormat format) {
  return format == VideoFormat::Webm ? kWebmQuality : kMp4Quality;
}

std::string CheckVideoSettings(const VideoSettings& s) {
  const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
  if (s.width < 1 || s.height < 1) return "a video needs a size of at least 1x1, not " + size;
  if ((s.format == VideoFormat::Mp4 || s.format == VideoFormat::Webm) &&
      (s.width % 2 != 0 || s.height % 2 != 0))
    return std::string(s.format == VideoFormat::Mp4 ? "an MP4" : "a WebM") +
           " video needs an even width and height (its colours are kept for 2x2 pixels), not " +
           size;
  if (s.format == VideoFormat::Gif && (s.width > 65535 || s.height > 65535))
    return "a GIF is at most 65535 pixels wide and high, not " + size;
  if (s.fps < 1 || s.fps > kMaxVideoFps)
    return "--fps is from 1 to " + std::to_string(kMaxVideoFps) + ", not " + std::to_string(s.fps);
  // Faster, frames would share a hundredth (which the muxer refuses midway) or last one,
  // which players show for a tenth.
  if (s.format == VideoFormat::Gif && s.fps > kMaxGifFps)
    return "a GIF shows each frame for whole hundredths of a second, and players show a frame "
           "of less than 2 for 10: it takes at most " +
           std::to_string(kMaxGifFps) + " frames a second, not " + std::to_string(s.fps);
  // A negative quality asks for the default, so it passes for GIF too.
  if (s.quality >= 0) {
    if (!HasQuality(s.format))
      return "a GIF has no quality to set (its colours are exact up to 256)";
    const VideoQuality q = QualityOf(s.format);
    if (s.quality < q.min || s.quality > q.max)
      return std::string("--quality for ") + VideoFormatName(s.format) + " is from " +
             std::to_string(q.min) + " to " + std::to_string(q.max) + ", not " +
             std::to_string(s.quality);
  }
  return "";
}

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() { Abandon(); }

std::string VideoWriter::Open(const std::string& path, const VideoSettings& settings) {
  std::string problem = CheckVideoSettings(settings);
  if (!problem.empty()) return problem;
  settings_ = settings;
  auto c = NewVideoEncoder(problem);
  if (!c) return problem;
  VideoSettings chosen = settings;
  // The encoder is handed a real quality; settings_ keeps the caller's.
  if (chosen.quality < 0) chosen.quality = QualityOf(chosen.format).standard;
  problem = c->Open(path, chosen);
  if (!problem.empty()) return problem;
  // Kept only once it has opened: on a problem above, the local c destroys the encoder. The flags
  // are set before the thread starts, since Encode reads them at once.
  codec_ = std::move(c);
  problem_.clear();
  closing_ = stopping_ = busy_ = false;
  open_ = true;
  encoder_ = std::thread([this] { Encode(); });
  return "";
}

// open_ is read without the lock, so the public methods are for one calling thread. A frame that
// fails to encode is reported by a later AddFrame or by Finish, not by the call that brought it.
std::string VideoWriter::AddFrame(const std::uint32_t* pixels, std::size_t strideBytes) {
  if (!open_) return "the video is not open";
  std::vector<std::uint32_t> copy;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // A problem must end the wait too: Encode has returned by then, and nothing would make room in
    // the queue.
    changed_.wait(lock, [this] { return queue_.size() < kQueuedFrames || !problem_.empty(); });
    if (!problem_.empty()) return problem_;
    if (!spare_.empty()) {
      copy = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  const auto w = static_cast<std::size_t>(settings_.width);
  const auto h = static_cast<std::size_t>(settings_.height);
  copy.resize(w * h);
  // Copied outside the lock, so the encoder thread is not held up. The rows lose their padding
  // here, as the encoder expects them width * 4 bytes apart.
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(copy.data() + y * w,
                reinterpret_cast<const std::uint8_t*>(pixels) + y * strideBytes, w * 4);
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(copy));
  changed_.notify_all();
  return "";
}

void VideoWriter::Encode() {
  for (;;) {
    std::vector<std::uint32_t> pixels;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closing_ || stopping_; });
      // The order matters: stopping_ drops what waits, while closing_ alone lets the queue run
      // empty first.
      if (stopping_ || !problem_.empty()) return;
      if (queue_.empty()) return;                // closing, and everything is encoded
      // stop_ runs with mutex_ held, so it must not call back into the writer.
      if (closing_ && stop_ && stop_()) return;  // Finish reports the stop
      pixels = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      changed_.notify_all();
    }
    // The slow step runs without the lock, so AddFrame can queue the next frames meanwhile.
    const std::string problem = codec_->AddFrame(pixels.data());
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    spare_.push_back(std::move(pixels));
    if (!problem.empty() && problem_.empty()) problem_ = problem;
    changed_.notify_all();
    if (!problem_.empty()) return;
  }
}

std::string VideoWriter::Finish(const std::function<bool()>& stop) {
  if (!open_) return "the video is not open";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the lock and before closing_, so Encode finds stop_ in place when it sees
    // closing_.
    stop_ = stop;
    closing_ = true;
    changed_.notify_all();
  }
  // From here the thread is gone, so problem_ and codec_ are used without the lock.
  encoder_.join();
  open_ = false;
  std::string problem = problem_;
  // Encode may have left frames in the queue because of stop, without recording it; asking again
  // finds that out, so stop has to stay true once it is.
  if (problem.empty() && stop && stop()) problem = kVideoStopped;
  if (problem.empty()) problem = codec_->Finish(stop);
  if (problem == kVideoStopped) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.clear();
  }
  codec_.reset();  // closes the file as it is after a stop or a problem
  return problem;
}

// Can be called again, or after Finish: open_ is then false and there is no thread to join. A
// frame being encoded is completed before the join returns.
void VideoWriter::Abandon() {
  if (open_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      changed_.notify_all();
    }
    encoder_.join();
    open_ = false;
  }
  // After the join, because Encode works on codec_ without the lock.
  codec_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}
