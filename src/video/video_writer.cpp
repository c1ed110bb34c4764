#include "video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "video/gif_palette.h"

namespace {

std::string AvText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

bool EndsWith(const std::string& name, const char* suffix) {
  const std::size_t n = std::strlen(suffix);
  return name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0;
}

const char* FormatName(VideoFormat format) {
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
  if (s.quality >= 0) {
    if (!HasQuality(s.format))
      return "a GIF has no quality to set (its colours are exact up to 256)";
    const VideoQuality q = QualityOf(s.format);
    if (s.quality < q.min || s.quality > q.max)
      return std::string("--quality for ") + FormatName(s.format) + " is from " +
             std::to_string(q.min) + " to " + std::to_string(q.max) + ", not " +
             std::to_string(s.quality);
  }
  return "";
}

// The FFmpeg side: the container, the stream, the encoder and the frame in hand.
struct VideoWriter::Codec {
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  bool fileOpen = false;
  bool headerWritten = false;
  std::int64_t next = 0;  // frames sent
  bool gif = false;
  unsigned fps = 30;
  std::int64_t packets = 0;  // packets written

  // The start of frame k of a GIF in hundredths of a second.
  std::int64_t GifTime(std::int64_t k) const {
    return static_cast<std::int64_t>(std::llround(100.0 * static_cast<double>(k) / fps));
  }

  ~Codec() {
    sws_freeContext(scale);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    if (format != nullptr) {
      if (fileOpen) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Writes every packet the encoder has ready. "" or the problem.
  std::string Drain() {
    for (;;) {
      const int rc = avcodec_receive_packet(encoder, packet);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return "";
      if (rc < 0) return "the encoder failed (" + AvText(rc) + ")";
      // A GIF frame lasts until the next one starts (the last one too, so the file's
      // length is frames / fps).
      if (gif) packet->duration = GifTime(packets + 1) - GifTime(packets);
      ++packets;
      av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int wrc = av_interleaved_write_frame(format, packet);
      if (wrc < 0) return "the video could not be written (" + AvText(wrc) + ")";
    }
  }
};

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() { Abandon(); }

std::string VideoWriter::Open(const std::string& path, const VideoSettings& settings) {
  if (std::string problem = CheckVideoSettings(settings); !problem.empty()) return problem;
  settings_ = settings;
  // FFmpeg's own notes (the encoders' banners and statistics) stay off standard error,
  // which carries the program's messages; every failure comes back as a problem here.
  av_log_set_level(AV_LOG_QUIET);
  auto c = std::make_unique<Codec>();
  const char* muxer = settings.format == VideoFormat::Mp4    ? "mp4"
                      : settings.format == VideoFormat::Webm ? "webm"
                                                             : "gif";
  const char* codecName = settings.format == VideoFormat::Mp4    ? "libx264"
                          : settings.format == VideoFormat::Webm ? "libvpx-vp9"
                                                                 : "gif";
  if (avformat_alloc_output_context2(&c->format, nullptr, muxer, path.c_str()) < 0 ||
      c->format == nullptr)
    return std::string("this FFmpeg cannot write ") + FormatName(settings.format) + " files";
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
  if (codec == nullptr)
    return std::string("this FFmpeg has no encoder ") + codecName + " for " +
           FormatName(settings.format) + " videos";
  c->stream = avformat_new_stream(c->format, nullptr);
  c->encoder = avcodec_alloc_context3(codec);
  c->frame = av_frame_alloc();
  c->packet = av_packet_alloc();
  if (c->stream == nullptr || c->encoder == nullptr || c->frame == nullptr || c->packet == nullptr)
    return "not enough memory for the video encoder";
  AVCodecContext* e = c->encoder;
  e->width = settings.width;
  e->height = settings.height;
  const bool gif = settings.format == VideoFormat::Gif;
  c->gif = gif;
  c->fps = settings.fps;
  // A GIF counts time in hundredths of a second: frame k starts at round(100 k / fps),
  // so 30 frames a second alternate delays of 3, 3 and 4 hundredths and keep the rate.
  e->time_base = gif ? AVRational{1, 100} : AVRational{1, static_cast<int>(settings.fps)};
  e->framerate = AVRational{static_cast<int>(settings.fps), 1};
  e->pix_fmt = gif ? AV_PIX_FMT_PAL8 : AV_PIX_FMT_YUV420P;
  e->thread_count = static_cast<int>(settings.threads);  // 0: FFmpeg's choice, every core
  if (!gif) {
    e->color_range = AVCOL_RANGE_MPEG;
    e->colorspace = AVCOL_SPC_SMPTE170M;
    e->color_primaries = AVCOL_PRI_SMPTE170M;
    e->color_trc = AVCOL_TRC_SMPTE170M;
    e->gop_size = static_cast<int>(std::min(settings.fps * 2, 250u));
  }
  if (c->format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  const int quality =
      settings.quality >= 0 ? settings.quality : QualityOf(settings.format).standard;
  if (settings.format == VideoFormat::Mp4) {
    av_dict_set(&options, "crf", std::to_string(quality).c_str(), 0);
    av_dict_set(&options, "preset", "fast", 0);
    // For the fidelity of the pixels rather than the look of film grain: the
    // psychovisual tuning adds noise around thin lines.
    av_dict_set(&options, "tune", "psnr", 0);
  } else if (settings.format == VideoFormat::Webm) {
    // Constant quality: the rate factor with no bit rate aimed at.
    av_dict_set(&options, "crf", std::to_string(quality).c_str(), 0);
    e->bit_rate = 0;
    av_dict_set(&options, "deadline", "good", 0);
    av_dict_set(&options, "cpu-used", "5", 0);
    av_dict_set(&options, "row-mt", "1", 0);
  }
  int rc = avcodec_open2(e, codec, &options);
  av_dict_free(&options);
  if (rc < 0) return std::string("the ") + codecName + " encoder cannot start (" + AvText(rc) + ")";
  c->stream->time_base = e->time_base;
  c->stream->avg_frame_rate = e->framerate;
  if (avcodec_parameters_from_context(c->stream->codecpar, e) < 0)
    return "not enough memory for the video encoder";
  c->frame->format = e->pix_fmt;
  c->frame->width = e->width;
  c->frame->height = e->height;
  if (av_frame_get_buffer(c->frame, 0) < 0) return "not enough memory for a video frame";
  if (!gif) {
    c->scale = sws_getContext(
        e->width, e->height, AV_PIX_FMT_BGR0, e->width, e->height, AV_PIX_FMT_YUV420P,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (c->scale == nullptr) return "the colour conversion of the video cannot start";
  }
  if ((rc = avio_open(&c->format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return "cannot open the video file (" + AvText(rc) + ")";
  c->fileOpen = true;
  AVDictionary* muxOptions = nullptr;
  if (settings.format == VideoFormat::Mp4) av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  if (gif) av_dict_set(&muxOptions, "loop", "0", 0);  // for ever
  rc = avformat_write_header(c->format, &muxOptions);
  av_dict_free(&muxOptions);
  if (rc < 0) return "the video file could not be started (" + AvText(rc) + ")";
  c->headerWritten = true;
  codec_ = std::move(c);
  problem_.clear();
  closing_ = stopping_ = busy_ = false;
  open_ = true;
  encoder_ = std::thread([this] { Encode(); });
  return "";
}

std::string VideoWriter::AddFrame(const std::uint32_t* pixels, std::size_t strideBytes) {
  if (!open_) return "the video is not open";
  std::vector<std::uint32_t> copy;
  {
    std::unique_lock<std::mutex> lock(mutex_);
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
  for (std::size_t y = 0; y < h; ++y)
    std::memcpy(copy.data() + y * w,
                reinterpret_cast<const std::uint8_t*>(pixels) + y * strideBytes, w * 4);
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(copy));
  changed_.notify_all();
  return "";
}

void VideoWriter::Encode() {
  Codec& c = *codec_;
  const int w = settings_.width, h = settings_.height;
  for (;;) {
    std::vector<std::uint32_t> pixels;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty() || closing_ || stopping_; });
      if (stopping_ || !problem_.empty()) return;
      if (queue_.empty()) return;  // closing, and everything is encoded
      pixels = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      changed_.notify_all();
    }
    std::string problem;
    if (av_frame_make_writable(c.frame) < 0) {
      problem = "not enough memory for a video frame";
    } else if (settings_.format == VideoFormat::Gif) {
      const GifPalette palette =
          QuantizeFrame(pixels.data(), static_cast<std::size_t>(w) * 4, w, h, c.frame->data[0],
                        static_cast<std::size_t>(c.frame->linesize[0]));
      auto* entries = reinterpret_cast<std::uint32_t*>(c.frame->data[1]);
      std::fill(entries, entries + 256, 0xFF000000u);
      std::copy(palette.colors.begin(), palette.colors.end(), entries);
      c.frame->pts = c.GifTime(c.next);
    } else {
      const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels.data())};
      const int stride[1] = {w * 4};
      sws_scale(c.scale, source, stride, 0, h, c.frame->data, c.frame->linesize);
      c.frame->pts = c.next;
    }
    if (problem.empty()) {
      ++c.next;
      const int rc = avcodec_send_frame(c.encoder, c.frame);
      problem = rc < 0 ? "the encoder refused a frame (" + AvText(rc) + ")" : c.Drain();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    busy_ = false;
    spare_.push_back(std::move(pixels));
    if (!problem.empty() && problem_.empty()) problem_ = problem;
    changed_.notify_all();
    if (!problem_.empty()) return;
  }
}

std::string VideoWriter::Finish() {
  if (!open_) return "the video is not open";
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_all();
  }
  encoder_.join();
  open_ = false;
  std::string problem = problem_;
  Codec& c = *codec_;
  if (problem.empty()) {
    const int rc = avcodec_send_frame(c.encoder, nullptr);  // the end: flush the encoder
    problem = rc < 0 ? "the encoder could not end (" + AvText(rc) + ")" : c.Drain();
  }
  // The GIF muxer gives the last frame the delay of the one before unless told: it lasts
  // until the next frame would start, so that the file is frames / fps long.
  if (problem.empty() && c.gif && c.next > 0)
    av_opt_set_int(c.format->priv_data, "final_delay", c.GifTime(c.next) - c.GifTime(c.next - 1),
                   0);
  if (problem.empty()) {
    const int rc = av_write_trailer(c.format);
    if (rc < 0) problem = "the video could not be ended (" + AvText(rc) + ")";
  }
  if (c.fileOpen) {
    const int rc = avio_closep(&c.format->pb);
    c.fileOpen = false;
    if (rc < 0 && problem.empty())
      problem = "the video file could not be closed (" + AvText(rc) + ")";
  }
  codec_.reset();
  return problem;
}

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
  codec_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.clear();
}
