#pragma once
// Movies read back by FFmpeg's own tools: the track's properties and packet
// times from ffprobe, the decoded frames from ffmpeg as 24-bit RGB.

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace movie_test {

// What ffprobe reports of a movie's video track.
struct TMovieProbe {
  bool Readable = false;
  std::string CodecTag;  // e.g. "avc1", "raw "
  std::string CodecName;
  std::string TimeBase;  // e.g. "1/600"
  std::string Brand;     // the major brand, e.g. "qt  "
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t FrameCount = 0;
  // Presentation times in time-base units, sorted.
  std::vector<int64_t> Times;
};

// Standard output of Command, and whether it ended with 0.
inline bool RunCommand(const std::string& Command, std::string& Out) {
  Out.clear();
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return false;
  char Buffer[65536];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, N);
  const int Status = ::pclose(Pipe);
  return Status != -1 && WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
}

inline std::string Quoted(const std::string& Path) { return "'" + Path + "'"; }

inline TMovieProbe ProbeMovie(const std::string& File) {
  TMovieProbe Probe;
  std::string Out;
  if (!RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                  "stream=codec_tag_string,codec_name,time_base,width,height,nb_frames:format_tags=major_brand "
                  "-show_entries packet=pts -of default=noprint_wrappers=1 " +
                      Quoted(File) + " 2>/dev/null",
                  Out))
    return Probe;
  Probe.Readable = true;
  std::istringstream Lines(Out);
  for (std::string Line; std::getline(Lines, Line);) {
    const size_t Equal = Line.find('=');
    if (Equal == std::string::npos) continue;
    const std::string Key = Line.substr(0, Equal), Value = Line.substr(Equal + 1);
    if (Key == "codec_tag_string")
      Probe.CodecTag = Value;
    else if (Key == "codec_name")
      Probe.CodecName = Value;
    else if (Key == "time_base")
      Probe.TimeBase = Value;
    else if (Key == "TAG:major_brand")
      Probe.Brand = Value;
    else if (Key == "width")
      Probe.Width = std::stoi(Value);
    else if (Key == "height")
      Probe.Height = std::stoi(Value);
    else if (Key == "nb_frames")
      Probe.FrameCount = std::stoi(Value);
    else if (Key == "pts" && Value != "N/A")
      Probe.Times.push_back(std::stoll(Value));
  }
  std::sort(Probe.Times.begin(), Probe.Times.end());
  return Probe;
}

// Every frame of File decoded to RGB24 at the movie's size, one after the
// other; empty when ffmpeg fails.
inline std::vector<uint8_t> DecodeMovie(const std::string& File) {
  std::string Out;
  if (!RunCommand("ffmpeg -v error -i " + Quoted(File) + " -vsync passthrough -f rawvideo -pix_fmt rgb24 - 2>/dev/null", Out)) return {};
  return std::vector<uint8_t>(Out.begin(), Out.end());
}

// While it lives, files of this process end at Bytes: a write beyond fails
// as on a full disk (the signal it would raise is ignored). Restores the
// limit and the signal however the test ends.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t Bytes) {
    ::getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = FOld;
    Small.rlim_cur = Bytes;
    FSet = ::setrlimit(RLIMIT_FSIZE, &Small) == 0;
  }
  ~TFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

  bool IsSet() const { return FSet; }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
  bool FSet = false;
};

}  // namespace movie_test
