// The module orvane_video_ffmpeg.so: VideoEncoder over FFmpeg's libraries, loaded by
// VideoWriter the first time it opens a video (video_module.cpp).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <new>

#include "video/gif_palette.h"
#include "video/video_encoder.h"

namespace {

std::string AvText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

// The FFmpeg side: the container, the stream, the encoder and the frame in hand.
struct Codec {
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scale = nullptr;
  bool fileOpen = false;
  bool headerWritten = false;
  bool trailerWritten = false;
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
      // The GIF muxer frees the frame it holds back (to give it its delay) only as it
      // writes the trailer: a video given up is ended too, into the file being dropped.
      if (gif && headerWritten && !trailerWritten && fileOpen) av_write_trailer(format);
      if (fileOpen) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }

  // Writes every packet the encoder has ready. "" or the problem (kVideoStopped once
  // stop is true).
  std::string Drain(const std::function<bool()>& stop = {}) {
    for (;;) {
      if (stop && stop()) return kVideoStopped;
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

class FfmpegEncoder final : public VideoEncoder {
 public:
  std::string Open(const std::string& path, const VideoSettings& settings) override;
  std::string AddFrame(const std::uint32_t* pixels) override;
  std::string Finish(const std::function<bool()>& stop) override;

 private:
  Codec c_;
  VideoFormat format_ = VideoFormat::Mp4;
  int w = 0, h = 0;
};

std::string FfmpegEncoder::Open(const std::string& path, const VideoSettings& settings) {
  format_ = settings.format;
  w = settings.width;
  h = settings.height;
  // FFmpeg's own notes (the encoders' banners and statistics) stay off standard error,
  // which carries the program's messages; every failure comes back as a problem here.
  av_log_set_level(AV_LOG_QUIET);
  const char* muxer = settings.format == VideoFormat::Mp4    ? "mp4"
                      : settings.format == VideoFormat::Webm ? "webm"
                                                             : "gif";
  const char* codecName = settings.format == VideoFormat::Mp4    ? "libx264"
                          : settings.format == VideoFormat::Webm ? "libvpx-vp9"
                                                                 : "gif";
  if (avformat_alloc_output_context2(&c_.format, nullptr, muxer, path.c_str()) < 0 ||
      c_.format == nullptr)
    return std::string("this FFmpeg cannot write ") + VideoFormatName(settings.format) + " files";
  const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
  if (codec == nullptr)
    return std::string("this FFmpeg has no encoder ") + codecName + " for " +
           VideoFormatName(settings.format) + " videos";
  c_.stream = avformat_new_stream(c_.format, nullptr);
  c_.encoder = avcodec_alloc_context3(codec);
  c_.frame = av_frame_alloc();
  c_.packet = av_packet_alloc();
  if (c_.stream == nullptr || c_.encoder == nullptr || c_.frame == nullptr || c_.packet == nullptr)
    return "not enough memory for the video encoder";
  AVCodecContext* e = c_.encoder;
  e->width = settings.width;
  e->height = settings.height;
  const bool gif = settings.format == VideoFormat::Gif;
  c_.gif = gif;
  c_.fps = settings.fps;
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
  if (c_.format->oformat->flags & AVFMT_GLOBALHEADER) e->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  const int quality = settings.quality;  // the writer put the default in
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
  c_.stream->time_base = e->time_base;
  c_.stream->avg_frame_rate = e->framerate;
  if (avcodec_parameters_from_context(c_.stream->codecpar, e) < 0)
    return "not enough memory for the video encoder";
  c_.frame->format = e->pix_fmt;
  c_.frame->width = e->width;
  c_.frame->height = e->height;
  if (av_frame_get_buffer(c_.frame, 0) < 0) return "not enough memory for a video frame";
  if (!gif) {
    c_.scale = sws_getContext(
        e->width, e->height, AV_PIX_FMT_BGR0, e->width, e->height, AV_PIX_FMT_YUV420P,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    if (c_.scale == nullptr) return "the colour conversion of the video cannot start";
  }
  if ((rc = avio_open(&c_.format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0)
    return "cannot open the video file (" + AvText(rc) + ")";
  c_.fileOpen = true;
  AVDictionary* muxOptions = nullptr;
  if (settings.format == VideoFormat::Mp4) av_dict_set(&muxOptions, "movflags", "+faststart", 0);
  if (gif) av_dict_set(&muxOptions, "loop", "0", 0);  // for ever
  rc = avformat_write_header(c_.format, &muxOptions);
  av_dict_free(&muxOptions);
  if (rc < 0) return "the video file could not be started (" + AvText(rc) + ")";
  c_.headerWritten = true;
  return "";
}

std::string FfmpegEncoder::AddFrame(const std::uint32_t* pixels) {
  std::string problem;
  if (av_frame_make_writable(c_.frame) < 0) {
    problem = "not enough memory for a video frame";
  } else if (format_ == VideoFormat::Gif) {
    const GifPalette palette =
        QuantizeFrame(pixels, static_cast<std::size_t>(w) * 4, w, h, c_.frame->data[0],
                      static_cast<std::size_t>(c_.frame->linesize[0]));
    auto* entries = reinterpret_cast<std::uint32_t*>(c_.frame->data[1]);
    std::fill(entries, entries + 256, 0xFF000000u);
    std::copy(palette.colors.begin(), palette.colors.end(), entries);
    c_.frame->pts = c_.GifTime(c_.next);
  } else {
    const std::uint8_t* source[1] = {reinterpret_cast<const std::uint8_t*>(pixels)};
    const int stride[1] = {w * 4};
    sws_scale(c_.scale, source, stride, 0, h, c_.frame->data, c_.frame->linesize);
    c_.frame->pts = c_.next;
  }
  if (problem.empty()) {
    ++c_.next;
    const int rc = avcodec_send_frame(c_.encoder, c_.frame);
    problem = rc < 0 ? "the encoder refused a frame (" + AvText(rc) + ")" : c_.Drain();
  }
  return problem;
}

std::string FfmpegEncoder::Finish(const std::function<bool()>& stop) {
  const int flushed = avcodec_send_frame(c_.encoder, nullptr);  // the end: flush the encoder
  std::string problem =
      flushed < 0 ? "the encoder could not end (" + AvText(flushed) + ")" : c_.Drain(stop);
  if (problem == kVideoStopped) return problem;  // the destructor closes the file as it is
  // The GIF muxer gives the last frame the delay of the one before unless told: it lasts
  // until the next frame would start, so that the file is frames / fps long.
  if (problem.empty() && c_.gif && c_.next > 0)
    av_opt_set_int(c_.format->priv_data, "final_delay",
                   c_.GifTime(c_.next) - c_.GifTime(c_.next - 1), 0);
  if (problem.empty()) {
    const int rc = av_write_trailer(c_.format);
    c_.trailerWritten = true;
    if (rc < 0) problem = "the video could not be ended (" + AvText(rc) + ")";
  }
  if (c_.fileOpen) {
    const int rc = avio_closep(&c_.format->pb);
    c_.fileOpen = false;
    if (rc < 0 && problem.empty())
      problem = "the video file could not be closed (" + AvText(rc) + ")";
  }
  return problem;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t orvane_video_module_version() {
  return kVideoModuleVersion;
}

extern "C" __attribute__((visibility("default"))) VideoEncoder* orvane_video_new_encoder() {
  return new (std::nothrow) FfmpegEncoder;
}
