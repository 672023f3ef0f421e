/*
 * Checks the movie writer and its pixel buffers through their plain functions: row layout and
 * locking, refused frames, closing without finishing, a finish that fails, and codec names. A
 * frame is created, locked, filled and unlocked before it is appended with a time; the writer is
 * then finished and closed. The tests that open a writer do so in a temporary folder and judge the
 * outcome by what is left there. The target file changes only through a successful finish, so
 * closing alone must leave it as it was.
 */
#include "render/MovieWriter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/vcl/OrvaneUtils.h"
#include "tests/render/ExportTestSupport.h"
#include "tests/render/MovieTestSupport.h"

using namespace export_test;
using namespace movie_test;

namespace {

struct TPixelBufferDeleter {
  void operator()(TMoviePixelBuffer* Buffer) const { ReleaseMoviePixelBuffer(Buffer); }
};
using TPixelBufferHolder = std::unique_ptr<TMoviePixelBuffer, TPixelBufferDeleter>;

// Closing does not finish: a holder reset or destroyed before FinishMovieWriter abandons the
// movie, which the tests below use on purpose.
struct TWriterDeleter {
  void operator()(TMovieWriter* Writer) const { CloseMovieWriter(Writer); }
};
using TWriterHolder = std::unique_ptr<TMovieWriter, TWriterDeleter>;

// Gives an empty holder when the writer is refused, so callers compare the result with nullptr.
TWriterHolder Open(const std::string& Path, int32_t Width, int32_t Height, const std::string& Codec) {
  const CFStringHolder P(MakeCFString(Path)), C(MakeCFString(Codec));
  return TWriterHolder(OpenMovieWriter(P.get(), Width, Height, C.get(), 100));
}

// A buffer filled with one grey level.
TPixelBufferHolder GreyBuffer(int32_t Width, int32_t Height, uint8_t Level) {
  TMoviePixelBuffer* Buffer = nullptr;
  if (CreateMoviePixelBuffer(Width, Height, &Buffer) != 0) return nullptr;
  // Owns the buffer from here on, so a failed lock still releases it.
  TPixelBufferHolder Holder(Buffer);
  if (LockMoviePixelBuffer(Buffer) != 0) return nullptr;
  auto* Base = static_cast<uint8_t*>(GetMoviePixelBufferBaseAddress(Buffer));
  // Goes row by row because rows are padded: at width 16 it sets 48 bytes of each row and leaves
  // the spare ones alone.
  for (int32_t Y = 0; Y < Height; ++Y)
    std::memset(Base + size_t(Y) * GetMoviePixelBufferBytesPerRow(Buffer), Level, size_t(Width) * 3);
  UnlockMoviePixelBuffer(Buffer);
  return Holder;
}

TEST(MovieWriter, PixelBuffersHavePaddedRowsAndAnAddressOnlyWhileLocked) {
  for (int32_t Width : {1, 16, 63, 64, 1000}) {
    SCOPED_TRACE(Width);
    TMoviePixelBuffer* Buffer = nullptr;
    ASSERT_EQ(CreateMoviePixelBuffer(Width, 3, &Buffer), 0);
    TPixelBufferHolder Holder(Buffer);
    // Strictly greater: even width 64, whose 192 bytes are already a multiple of 64, must get
    // spare bytes.
    EXPECT_GT(GetMoviePixelBufferBytesPerRow(Buffer), Width * 3);
    EXPECT_EQ(GetMoviePixelBufferBaseAddress(Buffer), nullptr);
    ASSERT_EQ(LockMoviePixelBuffer(Buffer), 0);
    auto* Base = static_cast<uint8_t*>(GetMoviePixelBufferBaseAddress(Buffer));
    ASSERT_NE(Base, nullptr);
    // Every byte of every row, spare bytes included, is the buffer's.
    std::memset(Base, 7, size_t(GetMoviePixelBufferBytesPerRow(Buffer)) * 3);
    UnlockMoviePixelBuffer(Buffer);
    EXPECT_EQ(GetMoviePixelBufferBaseAddress(Buffer), nullptr);
  }
  // Zero and negative sizes, and one whose row of 3 * 2^30 bytes no longer fits in an int32_t.
  for (auto [Width, Height] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 4}, std::pair{1 << 30, 1 << 30}}) {
    // Starts non-null, to show that a failed creation clears the pointer instead of leaving it
    // untouched.
    TMoviePixelBuffer* Buffer = reinterpret_cast<TMoviePixelBuffer*>(1);
    EXPECT_NE(CreateMoviePixelBuffer(Width, Height, &Buffer), 0);
    EXPECT_EQ(Buffer, nullptr);
  }
  ReleaseMoviePixelBuffer(nullptr);
}

TEST(MovieWriter, RefusedFramesLeaveTheWriterUsable) {
  TTempFolder Folder;
  const std::string Name = Folder / "Movie.mov";
  TWriterHolder Writer = Open(Name, 16, 16, "raw ");
  ASSERT_NE(Writer, nullptr);
  const TPixelBufferHolder Frame = GreyBuffer(16, 16, 90);
  // Differs from the writer's size in height only.
  const TPixelBufferHolder Other = GreyBuffer(16, 18, 90);
  ASSERT_NE(Frame, nullptr);
  // Times must be non-negative and strictly increasing. Time 20 is refused twice for its buffer
  // and then accepted, so a refused frame does not use up its time.
  EXPECT_FALSE(AppendMovieFrame(Writer.get(), Frame.get(), -1));
  EXPECT_TRUE(AppendMovieFrame(Writer.get(), Frame.get(), 0));
  EXPECT_FALSE(AppendMovieFrame(Writer.get(), Frame.get(), 0));
  EXPECT_FALSE(AppendMovieFrame(Writer.get(), Other.get(), 20));
  EXPECT_FALSE(AppendMovieFrame(Writer.get(), nullptr, 20));
  EXPECT_TRUE(AppendMovieFrame(Writer.get(), Frame.get(), 20));
  // Nothing reaches the target before the movie is finished.
  EXPECT_FALSE(Exists(Name));
  EXPECT_TRUE(FinishMovieWriter(Writer.get()));
  EXPECT_FALSE(FinishMovieWriter(Writer.get()));
  EXPECT_FALSE(AppendMovieFrame(Writer.get(), Frame.get(), 40));
  Writer.reset();
  const TMovieProbe Probe = ProbeMovie(Name);
  // Only the accepted frames, at 0 and 20, are in the movie.
  EXPECT_EQ(Probe.FrameCount, 2);
  EXPECT_EQ(Probe.Times, (std::vector<int64_t>{0, 20}));
  // Two frames of 16 * 16 * 3 bytes, 1536 in all, come back exactly because "raw " loses nothing.
  EXPECT_EQ(DecodeMovie(Name), std::vector<uint8_t>(size_t(2) * 16 * 16 * 3, 90));
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Movie.mov"});
}

TEST(MovieWriter, ClosedUnfinishedLeavesTheEarlierFile) {
  for (const char* Codec : {"avc1", "hvc1", "jpeg", "raw "}) {
    SCOPED_TRACE(Codec);
    TTempFolder Folder;
    const std::string Name = Folder / "Movie.mov";
    WriteFile(Name, "old movie");
    TWriterHolder Writer = Open(Name, 32, 32, Codec);
    ASSERT_NE(Writer, nullptr);
    const TPixelBufferHolder Frame = GreyBuffer(32, 32, 200);
    for (int32_t Time = 0; Time < 100; Time += 20) EXPECT_TRUE(AppendMovieFrame(Writer.get(), Frame.get(), Time));
    // Closes with five frames appended (0 to 80) and no finish.
    Writer.reset();
    EXPECT_EQ(ReadFile(Name), "old movie");
    EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Movie.mov"});
  }
  CloseMovieWriter(nullptr);
  EXPECT_FALSE(FinishMovieWriter(nullptr));
  EXPECT_FALSE(AppendMovieFrame(nullptr, nullptr, 0));
}

TEST(MovieWriter, AFailedFlushOrIndexFailsTheFinish) {
  // The H.264 encoder holds these frames back: nothing is written before the
  // flush, and the flushed frames and the index pass the file-size limit.
  TTempFolder Folder;
  const std::string Name = Folder / "Movie.mov";
  WriteFile(Name, "old movie");
  TWriterHolder Writer = Open(Name, 128, 128, "avc1");
  ASSERT_NE(Writer, nullptr);
  TMoviePixelBuffer* Buffer = nullptr;
  ASSERT_EQ(CreateMoviePixelBuffer(128, 128, &Buffer), 0);
  const TPixelBufferHolder Frame(Buffer);
  ASSERT_EQ(LockMoviePixelBuffer(Buffer), 0);
  auto* Base = static_cast<uint8_t*>(GetMoviePixelBufferBaseAddress(Buffer));
  for (int32_t Y = 0; Y < 128; ++Y)
    for (int32_t X = 0; X < 128; ++X) {
      uint8_t Pixel[4];
      PatternPixel(X, Y, Pixel);
      // Copies three bytes per pixel, at the buffer's own row stride. The pattern keeps the
      // encoded frames larger than a flat grey would.
      std::memcpy(Base + size_t(Y) * GetMoviePixelBufferBytesPerRow(Buffer) + size_t(X) * 3, Pixel, 3);
    }
  UnlockMoviePixelBuffer(Buffer);
  {
    const TFileSizeLimit Limit(4096);
    ASSERT_TRUE(Limit.IsSet());
    // The frames at 0, 20 and 40 are accepted with the limit in force, so the failure shows only
    // in the finish.
    for (int32_t Time = 0; Time < 60; Time += 20) EXPECT_TRUE(AppendMovieFrame(Writer.get(), Frame.get(), Time));
    EXPECT_FALSE(FinishMovieWriter(Writer.get()));
  }
  Writer.reset();
  EXPECT_EQ(ReadFile(Name), "old movie");
  EXPECT_EQ(FolderNames(Folder.Path()), std::vector<std::string>{"Movie.mov"});
}

TEST(MovieWriter, UnknownCodecsAreRefused) {
  TTempFolder Folder;
  // Near misses: matching is exact in length, case and blanks, so "raw" fails where "raw " is
  // accepted.
  for (const char* Codec : {"", "avc", "AVC1", "avc1 ", "raw", "mp4v"}) {
    SCOPED_TRACE(Codec);
    EXPECT_EQ(Open(Folder / "Movie.mov", 16, 16, Codec), nullptr);
  }
  // A refused open must not leave even an empty file behind.
  EXPECT_TRUE(FolderNames(Folder.Path()).empty());
}

}  // namespace
