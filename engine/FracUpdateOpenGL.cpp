/*
 * Draws the document's display on the graphics card: while a surface is attached, the merge
 * operations of the base class become one OpenGL pass, and without one they fall back to the
 * processor. A pass runs under FGLLock, uploads changed layer images into their textures,
 * composites the layer list recursively through pooled render textures, and ends in the window or,
 * for the preview, in the display bitmap. Textures given up meanwhile wait in a queue that the
 * next pass empties. The first failure stops drawing until SetSurface sets the display up again.
 */
#include "engine/FracUpdateOpenGL.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>
#include <utility>

#include "engine/FracComputeRects.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMain.h"
#include "general/CommonUtils.h"
#include "general/GenClassesReaders.h"
#include "general/GenPNG.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"

using namespace OpenGL;

namespace {

// The full-screen quad in clip space, as a triangle strip, and its texture
// coordinates: plain (row 0 of an image at the top) and flipped (row 0 of a
// render texture at the bottom).
constexpr float QuadPositions[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
constexpr float PlainCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};
constexpr float FlippedCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};

// The order is the attribute's location: AttachSurface binds name N to location N, and DrawQuad
// lists its data arrays in the same order.
constexpr const char* AttributeNames[AcceleratedAttributeCount] = {"aPosition", "aTexCoord", "aBackgroundTexCoord"};
// The order must match the TAcceleratedUniform values, because UseProgram stores the locations by
// position here and SetUniform looks them up by that value.
constexpr const char* UniformNames[AcceleratedUniformCount] = {"uType", "uClip", "uOpacity", "uTransparent",
                                                              "uMergeMode"};

// The checkerboard (opaque white and grey 204) and the corner-mark colour
// (opaque red), 4 bits a channel.
constexpr uint16_t BlocksTexels[4] = {0xFFFF, 0xCCCF, 0xCCCF, 0xFFFF};
constexpr uint16_t MarkTexels[1] = {0xF00F};

// The selection box's cut of its sprite: columns and rows as fractions of the
// sprite, the fifteen quads as (first column, first row, last column, last row).
constexpr float SpriteColumns[8] = {0, 0.1f, 0.225f, 0.465f, 0.535f, 0.775f, 0.9f, 1};
constexpr float SpriteRows[6] = {0, 0.03f, 0.28f, 0.72f, 0.9f, 1};
// The quads tile the sprite without overlap: full-width strips at the top and bottom, a column at
// either side, and between them a block of three rows whose upper row is cut five times and whose
// other two rows are cut three times.
constexpr int32_t SelectionQuads[15][4] = {{0, 0, 7, 1}, {0, 1, 1, 4}, {6, 1, 7, 4}, {0, 4, 7, 5}, {1, 1, 2, 2},
                                           {2, 1, 3, 2}, {3, 1, 4, 2}, {4, 1, 5, 2}, {5, 1, 6, 2}, {1, 2, 2, 3},
                                           {2, 2, 5, 3}, {5, 2, 6, 3}, {1, 3, 2, 4}, {2, 3, 5, 4}, {5, 3, 6, 4}};

// Acts on the texture bound to the active unit, so the caller binds first. The minifying filter
// has to be set: OpenGL's default expects mipmaps, and a texture without them would not be usable.
void SetTextureParameters(GLint Filter, GLint Wrap) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, Filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, Filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, Wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, Wrap);
}

bool IsGroup(TLayerItem* Item) { return dynamic_cast<TLayerGroup*>(Item) != nullptr; }

// A render texture taken from the pool for one step of a pass, given back
// however the step ends.
class TPooledTexture {
public:
  explicit TPooledTexture(TAcceleratedUpdateManager& Manager) : FManager(Manager) {}
  ~TPooledTexture() { Reset(); }
  TPooledTexture(const TPooledTexture&) = delete;
  TPooledTexture& operator=(const TPooledTexture&) = delete;

  void Reset(TAcceleratedRenderTexture* Texture = nullptr);
  TAcceleratedRenderTexture* Get() const { return FTexture; }
  // Exchanges the textures alone, so both sides must hold textures of the same manager.
  void Swap(TPooledTexture& Other) { std::swap(FTexture, Other.FTexture); }

private:
  TAcceleratedUpdateManager& FManager;
  TAcceleratedRenderTexture* FTexture = nullptr;
};

}  // namespace

// Everything a drawing pass holds, released on every way out: the masked
// floating-point state, GLLock, the surface's activation and the preview's
// render texture.
class TAcceleratedUpdateManager::TPassScope {
public:
  explicit TPassScope(TAcceleratedUpdateManager& Manager) : FManager(Manager), FLock(Manager.FGLLock) {}
  // This body runs before the members are destroyed, so the preview texture goes back to the pool
  // and the context is released while FLock is still held.
  ~TPassScope() {
    if (FPreview != nullptr) FManager.ReleaseRenderTexture(FPreview);
    if (FActive) {
      // The context leaves with the window's framebuffer bound, also when the
      // pass raised: made current again with a render texture bound, the
      // window's drawable is not brought up to date and the next pass draws
      // nowhere.
      glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
      FManager.FSurface->Deactivate();
    }
  }
  TPassScope(const TPassScope&) = delete;
  TPassScope& operator=(const TPassScope&) = delete;

  // Keeps the answer, so that the destructor deactivates the surface only when it was activated
  // here.
  bool Activate() { return FActive = FManager.FSurface->Activate(); }
  // The scope takes the texture over and returns it to the pool at the end of the pass.
  void SetPreview(TAcceleratedRenderTexture* Texture) { FPreview = Texture; }

private:
  TAcceleratedUpdateManager& FManager;
  TMaskedFPU FFPU;
  std::lock_guard<std::recursive_mutex> FLock;
  bool FActive = false;
  TAcceleratedRenderTexture* FPreview = nullptr;
};

namespace {

void TPooledTexture::Reset(TAcceleratedRenderTexture* Texture) {
  if (FTexture != nullptr) FManager.ReleaseRenderTexture(FTexture);
  FTexture = Texture;
}

}  // namespace

// --- render textures ---------------------------------------------------------

void TAcceleratedRenderTexture::Prepare() {
  // The framebuffer and texture are made at first use, which needs the context current. Afterwards
  // this framebuffer is bound, cleared and has its viewport set, so the next DrawLayer or DrawQuad
  // lands in it.
  if (FFramebuffer == 0) {
    glGenFramebuffersEXT(1, &FFramebuffer);
    glGenTextures(1, &FTexture);
    glBindTexture(GL_TEXTURE_2D, FTexture);
    SetTextureParameters(GL_NEAREST, GL_CLAMP_TO_EDGE);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER, FFramebuffer);
  const int32_t W = FManager->GetWidth() * FScale, H = FManager->GetHeight() * FScale;
  // Storage is allocated and attached again only when the size differs. Release sets the size to
  // 0, which makes a rebuilt texture pass through here too. A display of 800 by 600 at scale 2
  // gives 1600 by 1200.
  if (W != FWidth || H != FHeight) {
    glBindTexture(GL_TEXTURE_2D, FTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glFramebufferTexture2DEXT(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, FTexture, 0);
    FWidth = W;
    FHeight = H;
  }
  // The viewport depends on FDestination and FSupersample, which Render sets before any texture is
  // prepared.
  FManager->SetTextureViewport();
  glClear(GL_COLOR_BUFFER_BIT);
}

// The framebuffer is deleted at once, so the context must be current; the texture goes through the
// deletion queue. The object can be prepared again afterwards.
void TAcceleratedRenderTexture::Release() {
  if (FFramebuffer != 0) glDeleteFramebuffersEXT(1, &FFramebuffer);
  FManager->QueueTextureDeletion(FTexture);
  FFramebuffer = FTexture = 0;
  FWidth = FHeight = 0;
}

// --- layer textures ----------------------------------------------------------

TLayerTexture::TLayerTexture(TAcceleratedUpdateManager* Manager, ILayer* Layer) : FManager(Manager), FLayer(Layer) {
  // The manager lists its layer textures so that it can release them with the surface and detach
  // itself from them when it goes first.
  std::lock_guard Guard(Manager->FPendingLock);
  Manager->FLayerTextures.push_back(this);
}

TLayerTexture::~TLayerTexture() {
  // A manager that went first has cleared FManager: the textures went with
  // its context's objects or are forgotten.
  if (FManager == nullptr) return;
  // QueueTextureDeletion and RemoveLayerTexture take this lock again on the same thread, so it has
  // to be recursive. The names are queued rather than deleted because no context need be current
  // here.
  std::lock_guard Guard(FManager->FPendingLock);
  ReleaseTextures();
  FManager->RemoveLayerTexture(this);
}

void TLayerTexture::ReleaseTextures() {
  if (FManager != nullptr) {
    FManager->QueueTextureDeletion(FImageTexture);
    FManager->QueueTextureDeletion(FTableTexture);
  }
  FImageTexture = FTableTexture = 0;
  FWidth = FHeight = 0;
}

// Uploads what changed since the last call and leaves the image bound to unit 0 and, for index
// images, the colour table to unit 1. It needs the context current and unit 0 active.
void TLayerTexture::Update() {
  std::unique_ptr<TRect[]> Rects;
  int32_t Count = 0;
  // The rectangles are taken before the image is locked and read: a change reported after this
  // point stays in the list for the next update instead of being lost.
  if (TUpdateRectList* List = FLayer->GetUpdateRects()) List->TakeRects(Rects, Count);

  TLayerImage& Image = FLayer->GetImage();
  std::lock_guard Guard(Image);
  const TLayerImageFormat Format = Image.GetFormat();
  assert(Format != lfFloatColor && "documents with a surface hold index or colour images");
  // The 16 bits of an index are spread over the four channels, the highest bits in red: 0x1234
  // arrives as 1, 2, 3 and 4 fifteenths. This is why the filter must be GL_NEAREST; blending
  // neighbours would produce unrelated indexes.
  const GLenum Type = Format == lfIndex ? GL_UNSIGNED_SHORT_4_4_4_4 : GL_UNSIGNED_BYTE;
  // An image without pixels (not sized yet, or of a format the display does
  // not draw) shows as one transparent texel.
  const bool Empty = Image.GetPixels() == nullptr || Image.GetWidth() <= 0 || Image.GetHeight() <= 0 ||
                     Format == lfFloatColor;
  // An empty image is recorded as 0 by 0, so the first real size differs from it and brings a full
  // upload.
  const int32_t W = Empty ? 0 : Image.GetWidth(), H = Empty ? 0 : Image.GetHeight();

  bool New = false;
  if (FImageTexture == 0) {
    glGenTextures(1, &FImageTexture);
    glBindTexture(GL_TEXTURE_2D, FImageTexture);
    SetTextureParameters(GL_NEAREST, GL_CLAMP_TO_EDGE);
    New = true;
  } else {
    glBindTexture(GL_TEXTURE_2D, FImageTexture);
  }
  // A new name, size or format replaces the whole texture, and the rectangles taken above are then
  // covered by that upload.
  if (New || W != FWidth || H != FHeight || Format != FFormat) {
    FWidth = W;
    FHeight = H;
    FFormat = Format;
    if (Empty) {
      const uint32_t None = 0;
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &None);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, Type, Image.GetPixels());
    }
  } else if (!Empty && Count > 0) {
    // The rows of a rectangle lie a full image width apart in memory, which OpenGL has to be told.
    // It is set back to 0 below because the other uploads expect rows without gaps.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, W);
    for (int32_t I = 0; I < Count; ++I) {
      const TRect& R = Rects[I];
      // A rectangle may reach past the image, so it is cut to it: -5 to 20 becomes 0 to 10 in an
      // image 10 wide. What is empty after the cut is skipped.
      const int32_t Left = std::max(R.Left, 0), Top = std::max(R.Top, 0);
      const int32_t Right = std::min(R.Right, W), Bottom = std::min(R.Bottom, H);
      if (Right <= Left || Bottom <= Top) continue;
      glTexSubImage2D(GL_TEXTURE_2D, 0, Left, Top, Right - Left, Bottom - Top, GL_RGBA, Type,
                      Image.GetPixelPtr(Left, Top));
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }

  if (Format == lfIndex) {
    glActiveTexture(GL_TEXTURE1);
    // The flag is cleared before the table is read, so a change flagged during the upload is seen
    // by the next update.
    const bool Changed = FTableChanged.exchange(0) != 0;
    const TAlphaColor* Table = TUpdateManager::ColorTableOf(Image);
    if (FTableTexture == 0) {
      glGenTextures(1, &FTableTexture);
      glBindTexture(GL_TEXTURE_2D, FTableTexture);
      SetTextureParameters(GL_NEAREST, GL_CLAMP_TO_EDGE);
      // The table is laid out in rows of 256: entry 1000 lands in column 232 of row 3.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 256, 205, 0, GL_RGBA, GL_UNSIGNED_BYTE, Table);
    } else {
      glBindTexture(GL_TEXTURE_2D, FTableTexture);
      if (Changed) glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 205, GL_RGBA, GL_UNSIGNED_BYTE, Table);
    }
    // Unit 0 must be active again, since the callers bind the next main texture without choosing a
    // unit.
    glActiveTexture(GL_TEXTURE0);
  }
  CheckOpenGLError();
}

// Binds the textures as they were last uploaded and leaves pending changes alone; a texture that
// does not exist yet is made by Update.
void TLayerTexture::Bind() {
  if (FImageTexture == 0) {
    Update();
    return;
  }
  glBindTexture(GL_TEXTURE_2D, FImageTexture);
  if (FFormat == lfIndex && FTableTexture != 0) {
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, FTableTexture);
    glActiveTexture(GL_TEXTURE0);
  }
  CheckOpenGLError();
}

// --- the manager -------------------------------------------------------------

TAcceleratedUpdateManager::TAcceleratedUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers,
                                                     TDirectBitmap* DisplayBitmap)
    : TUpdateManager(UpdateRects, Layers, DisplayBitmap) {
  FFadeTimer = std::make_unique<TIntervalTimer>();
  FPendingDeletions.reserve(16);
}

TAcceleratedUpdateManager::~TAcceleratedUpdateManager() {
  // The thread calls the overridden operations: it ends before this part of
  // the object goes.
  StopThread();
  std::lock_guard Guard(FPendingLock);
  // Layer textures can outlive the manager; afterwards their destructors no longer reach back to
  // it.
  for (TLayerTexture* Texture : FLayerTextures) Texture->ForgetManager();
  FLayerTextures.clear();
}

void TAcceleratedUpdateManager::SetFadeTickSource(TIntervalTimer::TTickSource Source) {
  // DrawSelection reads the timer under the same lock, so it cannot be replaced in the middle of a
  // read.
  std::lock_guard Guard(FSelectionLock);
  FFadeTimer = std::make_unique<TIntervalTimer>(std::move(Source));
}

// --- surface

void TAcceleratedUpdateManager::SetSurface(IOpenGLSurface* Surface) {
  // Setting the same surface again does nothing unless drawing has failed; then it goes through
  // the whole set-up once more, which is the way out of the failed state.
  if (Surface == FSurface && !FOpenGLFailed.load()) return;
  // A failed set-up is raised only once the processor display is ready.
  std::exception_ptr Failure;
  {
    // The CPU path writes the display bitmap that a change of surface
    // resizes.
    const TUpdatesPause Pause(*this);
    {
      std::lock_guard Guard(FGLLock);
      if (FSurface != nullptr) DetachSurface();
      {
        std::lock_guard Failure(FFailureLock);
        FOpenGLFailure.clear();
        FOpenGLFailed.store(false);
      }
      if (Surface != nullptr) {
        try {
          AttachSurface(Surface);
        } catch (const std::exception&) {
          Failure = std::current_exception();
        }
      }
    }
    // Follows the change of surface, because FSurface decides which size the display bitmap gets.
    ResizeMergeBitmap();
    InvalidatePreview();
  }
  RequestUpdate();
  // Raised after the pause and the locks have ended. FSurface is null by then, so the requested
  // update is merged by the processor.
  if (Failure) std::rethrow_exception(Failure);
}

void TAcceleratedUpdateManager::AttachSurface(IOpenGLSurface* Surface) {
  // The previous surface must be detached already: the programs and textures made here overwrite
  // the stored names. FSurface is assigned last, so a set-up that raises leaves it null.
  std::lock_guard Guard(FGLLock);
  // Whatever keeps the display from starting is said: the caller shows it,
  // and the processor draws meanwhile.
  if (!Surface->Activate()) throw EOpenGLException("Could not activate OpenGL context");
  // Releases the context on the normal way out and on a raise alike.
  struct TDeactivate {
    IOpenGLSurface* Surface;
    ~TDeactivate() { Surface->Deactivate(); }
  } Deactivate{Surface};

  static const struct {
    TOpenGLGroup Group;
    const char* Name;
  } Needed[] = {{glv12, "OpenGL 1.2"}, {glv13, "OpenGL 1.3"}, {glv14, "OpenGL 1.4"},
                {glv15, "OpenGL 1.5"}, {glv20, "OpenGL 2.0"}, {glFramebufferObject, "GL_EXT_framebuffer_object"}};
  for (const auto& Entry : Needed)
    if (!OpenGLGroupFound(Entry.Group)) throw EOpenGLException(std::string(Entry.Name) + " is not available");

  GLuint VertexShader = 0;
  try {
    const HMODULE Resources = FResourceInstance != nullptr ? FResourceInstance : GetMainInstance();
    VertexShader = CreateShaderFromResource(Resources, GL_VERTEX_SHADER, "FracUpdateOpenGL_vsh", "");
    // The programs come from one fragment source, compiled with PROGRAM defined as the index.
    // DrawLayer, DrawBlocks and the other drawing methods choose by that index, so its order is
    // part of their contract with the shader.
    for (int32_t N = 0; N < AcceleratedProgramCount; ++N) {
      const GLuint Program = CreateOpenGLProgram();
      GLuint FragmentShader = 0;
      try {
        FragmentShader = CreateShaderFromResource(Resources, GL_FRAGMENT_SHADER, "FracUpdateOpenGL_fsh",
                                                  "#define PROGRAM " + std::to_string(N));
      } catch (...) {
        glDeleteProgram(Program);
        throw;
      }
      // Locations have to be bound before linking; bound later, they would not take effect until
      // the next link.
      for (int32_t A = 0; A < AcceleratedAttributeCount; ++A) glBindAttribLocation(Program, GLuint(A), AttributeNames[A]);
      try {
        // A failed link deletes the program.
        LinkOpenGLProgram(Program, VertexShader, FragmentShader);
      } catch (...) {
        glDeleteShader(FragmentShader);
        throw;
      }
      glDeleteShader(FragmentShader);
      // Stored only once linked. From here the clean-up below finds the program in FPrograms.
      FPrograms[N] = Program;
    }
    glDeleteShader(VertexShader);
    // Cleared so that a later failure in this block does not delete the shader a second time.
    VertexShader = 0;

    FCurrentProgram = -1;
    // Rows follow each other without padding. An index image 3 pixels wide has rows of 6 bytes,
    // while the default alignment of 4 would expect 8 and shear the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    FBlocksTexture = MakeSmallTexture(2, 2, BlocksTexels, true);
    FMarkTexture = MakeSmallTexture(1, 1, MarkTexels, false);
    LoadSprite(FSelectionSprite, "SelectArea");
    LoadSprite(FSelectionSprite2x, "SelectArea_2x");
    glEnable(GL_BLEND);
    // Colours are premultiplied by alpha, so the source is added unscaled: half-transparent red
    // (0.5, 0, 0, 0.5) over white gives (1, 0.5, 0.5).
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 0);
    CheckOpenGLError();
    FSurface = Surface;
  } catch (const std::exception&) {
    // No surface, and nothing of the set-up left on the card.
    if (VertexShader != 0) glDeleteShader(VertexShader);
    glUseProgram(0);
    for (GLuint& Program : FPrograms) {
      if (Program != 0) glDeleteProgram(Program);
      Program = 0;
    }
    for (GLuint* Texture : {&FBlocksTexture, &FMarkTexture, &FSelectionSprite.Texture, &FSelectionSprite2x.Texture}) {
      if (*Texture != 0) glDeleteTextures(1, Texture);
      *Texture = 0;
    }
    FCurrentProgram = -1;
    // OpenGL hands out one recorded error per call. Draining them keeps errors of this set-up from
    // being reported by a later check.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The caller says why the display did not start.
    throw;
  }
}

// Deletes what the surface's context holds, or drops the names when the context cannot be
// activated, then forgets the surface. Layer textures stay with their items, but their names are
// reset so that another surface gets fresh uploads.
void TAcceleratedUpdateManager::DetachSurface() {
  std::lock_guard Guard(FGLLock);
  IOpenGLSurface* const Surface = FSurface;
  if (Surface == nullptr) return;
  if (Surface->Activate()) {
    {
      std::lock_guard Pending(FPendingLock);
      for (auto& Texture : FRenderTexturePool) Texture->Release();
      if (FScreenTexture) FScreenTexture->Release();
      for (TLayerTexture* Texture : FLayerTextures) Texture->ReleaseTextures();
      for (GLuint Texture : {FBlocksTexture, FMarkTexture, FSelectionSprite.Texture, FSelectionSprite2x.Texture})
        QueueTextureDeletion(Texture);
    }
    // Has to happen before Deactivate: the names queued just above belong to this context and mean
    // nothing in another.
    DeletePendingTextures();
    glUseProgram(0);
    for (GLuint Program : FPrograms) glDeleteProgram(Program);
    Surface->Deactivate();
  } else {
    // Without the context nothing can be deleted: the names are dropped.
    std::lock_guard Pending(FPendingLock);
    for (TLayerTexture* Texture : FLayerTextures) Texture->ReleaseTextures();
    FPendingDeletions.clear();
  }
  for (GLuint& Program : FPrograms) Program = 0;
  FBlocksTexture = FMarkTexture = 0;
  FSelectionSprite = TSprite();
  FSelectionSprite2x = TSprite();
  FCurrentProgram = -1;
  FRenderTexturePool.clear();
  FScreenTexture.reset();
  FSurface = nullptr;
}

// Returns a texture the caller owns, left bound to the active unit. Repeat is needed for the
// checkerboard, whose coordinates run past 1.
GLuint TAcceleratedUpdateManager::MakeSmallTexture(int32_t Width, int32_t Height, const uint16_t* Texels,
                                                   bool Repeat) {
  GLuint Texture = 0;
  glGenTextures(1, &Texture);
  glBindTexture(GL_TEXTURE_2D, Texture);
  SetTextureParameters(GL_NEAREST, Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, Width, Height, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, Texels);
  return Texture;
}

void TAcceleratedUpdateManager::LoadSprite(TSprite& Sprite, const std::string& Name) {
  const std::unique_ptr<TGenericImageReader> Reader =
      TGenericImageReader::CreateFromResource<TPNGReader>(
          FResourceInstance != nullptr ? FResourceInstance : GetMainInstance(), Name);
  const int32_t W = Reader->GetWidth(), H = Reader->GetHeight();
  if (!Reader->GetValid() || W <= 0 || H <= 0) throw EOpenGLException("Invalid sprite " + Name);
  std::vector<TAlphaColor> Pixels(size_t(W) * size_t(H));
  for (int32_t Y = 0; Y < H; ++Y) {
    TAlphaColor* Row = Pixels.data() + size_t(Y) * size_t(W);
    Reader->ReadScanLine(Row);
    // Premultiplied in integers: each colour byte times alpha div 255.
    for (int32_t X = 0; X < W; ++X) {
      // The blending set in AttachSurface expects this form. A channel of 200 at alpha 128 becomes
      // 200 * 128 / 255 = 100, the fraction cut off.
      const uint32_t C = Row[X], A = C >> 24;
      Row[X] = ((C & 0xFF) * A / 255) | (((C >> 8) & 0xFF) * A / 255) << 8 | (((C >> 16) & 0xFF) * A / 255) << 16 |
               A << 24;
    }
  }
  glGenTextures(1, &Sprite.Texture);
  glBindTexture(GL_TEXTURE_2D, Sprite.Texture);
  // Linear filtering, because DrawSelection stretches and turns the sprite.
  SetTextureParameters(GL_LINEAR, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
  Sprite.Width = W;
  Sprite.Height = H;
}

// --- texture bookkeeping

void TAcceleratedUpdateManager::QueueTextureDeletion(GLuint Texture) {
  // Needs no current context, so it can be called when a layer or its image goes. The name 0
  // stands for no texture and is ignored.
  if (Texture == 0) return;
  std::lock_guard Guard(FPendingLock);
  if (FPendingDeletions.size() == FPendingDeletions.capacity())
    FPendingDeletions.reserve(std::max<size_t>(16, 2 * FPendingDeletions.capacity()));
  FPendingDeletions.push_back(Texture);
}

void TAcceleratedUpdateManager::RemoveLayerTexture(TLayerTexture* Texture) {
  std::lock_guard Guard(FPendingLock);
  FLayerTextures.erase(std::remove(FLayerTextures.begin(), FLayerTextures.end(), Texture), FLayerTextures.end());
}

// The caller has the context current. The queue is swapped out under the lock, and OpenGL is
// called after the lock is released.
void TAcceleratedUpdateManager::DeletePendingTextures() {
  std::vector<GLuint> Names;
  {
    std::lock_guard Guard(FPendingLock);
    Names.swap(FPendingDeletions);
    FPendingDeletions.reserve(16);
  }
  if (!Names.empty()) glDeleteTextures(GLsizei(Names.size()), Names.data());
}

// Hands out a texture that the caller must return through ReleaseRenderTexture; TPooledTexture and
// TPassScope do so. Its contents and size may stem from earlier use, so Prepare comes before
// drawing. FSupersample must be set already, as it fixes the scale.
TAcceleratedRenderTexture* TAcceleratedUpdateManager::AcquireRenderTexture() {
  std::unique_ptr<TAcceleratedRenderTexture> Texture;
  if (!FRenderTexturePool.empty()) {
    Texture = std::move(FRenderTexturePool.back());
    FRenderTexturePool.pop_back();
  } else {
    Texture = std::make_unique<TAcceleratedRenderTexture>(this);
    ++FRenderTexturesMade;
  }
  Texture->SetScale(FSupersample != 0 ? 2 : 1);
  return Texture.release();
}

void TAcceleratedUpdateManager::ReleaseRenderTexture(TAcceleratedRenderTexture* Texture) {
  // The pool owns the texture again from here; FGLLock guards the pool during a pass.
  if (Texture != nullptr) FRenderTexturePool.emplace_back(Texture);
}

// --- requests and overrides

std::string TAcceleratedUpdateManager::GetOpenGLFailure() {
  std::lock_guard Guard(FFailureLock);
  return FOpenGLFailure;
}

// Answers whether the display is taken care of. The overrides call the base class only on false,
// which means that no surface is set.
bool TAcceleratedUpdateManager::Draw(TAcceleratedDestination Destination) {
  // After a failure the answer stays true while a surface is set, so the base class does not merge
  // the display into a bitmap that ResizeMergeBitmap has sized for previews.
  if (FOpenGLFailed.load()) return FSurface != nullptr;
  try {
    return Render(Destination);
  } catch (const EOpenGLException& E) {
    {
      std::lock_guard Guard(FFailureLock);
      // Another thread has recorded its failure first: that message is kept and the event is not
      // fired again.
      if (FOpenGLFailed.load()) return true;
      FOpenGLFailure = E.GetMessage();
      FOpenGLFailed.store(true);
    }
    // Fired on the thread that was drawing, after the pass has released its locks and context and
    // outside FFailureLock, so the handler can ask for the message.
    if (OnOpenGLFailed) OnOpenGLFailed(this);
    return true;
  }
}

void TAcceleratedUpdateManager::PaintDisplay() {
  // Keeps the update thread between passes while this thread draws.
  const TUpdatesPause Pause(*this);
  Draw(adScreen);
}

void TAcceleratedUpdateManager::SetDisplayOrigin(const TPoint& Point) {
  // Two separate statements: joined in one condition, || would skip the second exchange whenever X
  // had changed, and Y would keep its old value.
  const bool ChangedX = FDisplayOriginX.exchange(Point.X) != Point.X;
  const bool ChangedY = FDisplayOriginY.exchange(Point.Y) != Point.Y;
  if (ChangedX || ChangedY) RequestUpdate();
}

void TAcceleratedUpdateManager::SetSelectionRect(const TRect& Rect) {
  {
    std::lock_guard Guard(FSelectionLock);
    if (Rect.Left == FSelectionRect.Left && Rect.Top == FSelectionRect.Top && Rect.Right == FSelectionRect.Right &&
        Rect.Bottom == FSelectionRect.Bottom)
      return;
    FSelectionRect = Rect;
  }
  RequestUpdate();
}

void TAcceleratedUpdateManager::SetSelectionAngle(double Angle) {
  if (FSelectionAngle.exchange(Angle) != Angle) RequestUpdate();
}

void TAcceleratedUpdateManager::SetSelectionSkew(double Skew) {
  if (FSelectionSkew.exchange(Skew) != Skew) RequestUpdate();
}

void TAcceleratedUpdateManager::SetSelectionShown(bool Shown) {
  // A repeated call must not restart the fade, so an unchanged state returns before the timer is
  // reset.
  if (FSelectionShown.exchange(Shown ? 1 : 0) == (Shown ? 1 : 0)) return;
  {
    std::lock_guard Guard(FSelectionLock);
    FFadeTimer->Reset();
  }
  RequestUpdate();
}

void TAcceleratedUpdateManager::SetSelection(const TSelectionShape& Shape) {
  // Scales window pixels to display pixels. With a window 400 wide and a display 800 wide SX is 2,
  // and a centre of 100 with a left edge of -30 gives 140. A window without a size leaves the
  // values unscaled.
  const double SX = Shape.WindowWidth > 0 ? double(GetWidth()) / Shape.WindowWidth : 1;
  const double SY = Shape.WindowHeight > 0 ? double(GetHeight()) / Shape.WindowHeight : 1;
  auto Scaled = [](double V) { return int32_t(std::lround(V)); };
  SetSelectionRect(TRect{Scaled((Shape.Center.X + Shape.Rect.Left) * SX), Scaled((Shape.Center.Y + Shape.Rect.Top) * SY),
                         Scaled((Shape.Center.X + Shape.Rect.Right) * SX),
                         Scaled((Shape.Center.Y + Shape.Rect.Bottom) * SY)});
  SetSelectionAngle(Shape.Angle);
  SetSelectionSkew(Shape.Skew);
  SetSelectionShown(Shape.Visible);
}

TRect TAcceleratedUpdateManager::GetSelectionRect() {
  std::lock_guard Guard(FSelectionLock);
  return FSelectionRect;
}

void TAcceleratedUpdateManager::RefreshPreview() {
  // With a surface this fills the display bitmap from which the base class then computes the
  // thumbnail. Without one it does nothing, because the merged display is in the bitmap already.
  Draw(adPreview);
  TUpdateManager::RefreshPreview();
}

bool TAcceleratedUpdateManager::CanAnimateZoom() {
  if (FSurface == nullptr) return TUpdateManager::CanAnimateZoom();
  return GetZoomAnimationSettings().Animation != animOff;
}

bool TAcceleratedUpdateManager::DrawsThroughCorners() { return FSurface != nullptr; }

void TAcceleratedUpdateManager::MergeAll() {
  if (!Draw(adScreen)) TUpdateManager::MergeAll();
}

void TAcceleratedUpdateManager::MergeChangedRects() {
  // With a surface the whole picture is drawn again here too; the saving lies in
  // TLayerTexture::Update, which uploads just the changed rectangles.
  if (!Draw(adScreen)) TUpdateManager::MergeChangedRects();
}

void TAcceleratedUpdateManager::MergeWholeImage() {
  if (!Draw(adScreen)) TUpdateManager::MergeWholeImage();
}

void TAcceleratedUpdateManager::ResizeMergeBitmap() {
  if (FSurface == nullptr) {
    TUpdateManager::ResizeMergeBitmap();
    return;
  }
  // With a surface the bitmap serves the thumbnail alone and is kept three times its size in both
  // directions: 300 by 225 for a thumbnail of 100 by 75.
  GetDisplayBitmap()->SetSize(3 * GetPreviewWidth(), 3 * GetPreviewHeight());
}

// --- the drawing pass

int32_t TAcceleratedUpdateManager::ViewWidth() const {
  // A preview pass draws into a part of the render texture as large as the display bitmap; a
  // screen pass fills the texture, which has twice the display size when supersampling.
  return FDestination == adPreview ? GetDisplayBitmap()->GetWidth() : GetWidth() * (FSupersample != 0 ? 2 : 1);
}

int32_t TAcceleratedUpdateManager::ViewHeight() const {
  return FDestination == adPreview ? GetDisplayBitmap()->GetHeight() : GetHeight() * (FSupersample != 0 ? 2 : 1);
}

void TAcceleratedUpdateManager::SetTextureViewport() { glViewport(0, 0, ViewWidth(), ViewHeight()); }

void TAcceleratedUpdateManager::SetWindowViewport() {
  glViewport(FDisplayOriginX.load(), FDisplayOriginY.load(), GetWidth(), GetHeight());
}

// Returns to the target the pass began with, after DrawLayers has bound render textures of its
// own. The window needs its own viewport because the display may lie at an offset in it.
void TAcceleratedUpdateManager::BindSavedFramebuffer() {
  glBindFramebufferEXT(GL_FRAMEBUFFER, GLuint(FSavedFramebuffer));
  if (FDestination == adScreen && FSupersample == 0)
    SetWindowViewport();
  else
    SetTextureViewport();
}

bool TAcceleratedUpdateManager::Render(TAcceleratedDestination Destination) {
  // Takes FGLLock before FSurface is read, so the surface cannot be detached during the pass.
  TPassScope Pass(*this);
  if (FSurface == nullptr) return false;
  // Nothing can be drawn now, yet the answer is true: a surface exists, so the processor must not
  // take over.
  if (!FSurface->IsDrawable() || !Pass.Activate()) return true;

  // The document's anti-aliasing switch, set whenever its image size is set.
  FSupersample = GetAntiAliasing() ? 1 : 0;
  FDestination = Destination;
  // The context is current here, so the textures given up since the last pass can go.
  DeletePendingTextures();
  glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
  glActiveTexture(GL_TEXTURE0);

  if (Destination == adPreview) {
    TAcceleratedRenderTexture* Preview = AcquireRenderTexture();
    // Handed to the scope before Prepare, so that it returns to the pool even when Prepare raises.
    Pass.SetPreview(Preview);
    Preview->Prepare();
  } else if (FSupersample != 0) {
    if (!FScreenTexture) {
      FScreenTexture = std::make_unique<TAcceleratedRenderTexture>(this);
      ++FRenderTexturesMade;
    }
    FScreenTexture->SetScale(2);
    FScreenTexture->Prepare();
  } else {
    SetWindowViewport();
  }
  // Remembers the target of this pass for BindSavedFramebuffer: the window's 0, or the framebuffer
  // of the preview or supampled texture just prepared.
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &FSavedFramebuffer);
  CheckOpenGLError();
  glClear(GL_COLOR_BUFFER_BIT);

  ComputeTexCoords(Destination);
  // At the top level editable layers follow the corners; DrawLayers switches this off inside a
  // group that is not editable.
  FFollowCorners = 1;
  if (TLayerItemRefList* Layers = GetLayers()) DrawLayers(*Layers, 0, nullptr, nullptr);

  if (Destination == adPreview) {
    TDirectBitmap* Bitmap = GetDisplayBitmap();
    if (Bitmap->GetPixels() != nullptr && Bitmap->GetWidth() > 0 && Bitmap->GetHeight() > 0) {
      // The distance between rows is given in pixels, hence the stride in bytes divided by 4. It
      // is set back to 0 right after the read.
      glPixelStorei(GL_PACK_ROW_LENGTH, Bitmap->GetRowStride() / 4);
      glReadPixels(0, 0, Bitmap->GetWidth(), Bitmap->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, Bitmap->GetPixels());
      glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
    CheckOpenGLError();
  } else {
    glBindFramebufferEXT(GL_FRAMEBUFFER, 0);
    SetWindowViewport();
    if (FSupersample != 0) {
      // With supersampling the layers have gone into the double-size texture, and the window has
      // received nothing so far.
      glClear(GL_COLOR_BUFFER_BIT);
      DrawSupersampled();
    }
    if (FFrameMarks.load() != 0) DrawFrameMarks();
    DrawSelection();
    CheckOpenGLError();
    // An abort makes DrawLayers leave steps out, so the picture may be incomplete. It is then not
    // shown, and a whole pass is requested in its place.
    if (!GetAbort()) {
      FSurface->FlushBuffer();
      MarkUpdateDone();
    } else {
      RequestAfterPause();
    }
  }
  return true;
}

void TAcceleratedUpdateManager::ComputeTexCoords(TAcceleratedDestination Destination) {
  if (Destination == adPreview) {
    // glReadPixels delivers the bottom row first, so layers drawn with these coordinates stand
    // upside down in the texture and reach the bitmap with their top row first.
    std::copy(std::begin(FlippedCoords), std::end(FlippedCoords), FLayerCoords);
    const int32_t Scale = FSupersample != 0 ? 2 : 1;
    // The picture fills only a part of the render texture, and copies between such textures must
    // read that part: a bitmap 300 wide and a display 800 wide give 0.375, or half of that when
    // supersampling.
    const double SU = GetWidth() > 0 ? double(GetDisplayBitmap()->GetWidth()) / (double(GetWidth()) * Scale) : 0;
    const double SV = GetHeight() > 0 ? double(GetDisplayBitmap()->GetHeight()) / (double(GetHeight()) * Scale) : 0;
    for (int32_t I = 0; I < 4; ++I) {
      FBackgroundCoords[2 * I] = float(FlippedCoords[2 * I] * SU);
      FBackgroundCoords[2 * I + 1] = float(FlippedCoords[2 * I + 1] * SV);
    }
    return;
  }
  std::copy(std::begin(FlippedCoords), std::end(FlippedCoords), FBackgroundCoords);
  // The corners as they stand: a zoom animation's frame among them.
  const TAnimatedCorners& Corners = CurrentCorners();
  // At rest the plain coordinates are used as they are, which keeps rounding from the
  // decomposition out of the picture.
  if (Corners.IsIdentity()) {
    std::copy(std::begin(PlainCoords), std::end(PlainCoords), FLayerCoords);
    return;
  }
  const TCornerDecomposition D = Corners.Decompose();
  const double A = Corners.GetAspect();
  // The tangent grows without bound towards a right angle, so the skew is held within 81 degrees.
  const double K = std::clamp(D.Skew, -0.45 * std::numbers::pi, 0.45 * std::numbers::pi);
  const double Cos = std::cos(D.Angle), Sin = std::sin(D.Angle), TanK = std::tan(K);
  // Runs the transformation backwards, from a display corner to the place in the image seen there:
  // translation, rotation, size with stretch, and skew are undone in that order. With Size 2 and
  // the rest neutral, the corners read from 0.25 to 0.75, the middle half of the image. A smaller
  // picture gives coordinates outside 0 to 1.
  for (int32_t I = 0; I < 4; ++I) {
    const double P = PlainCoords[2 * I], Q = PlainCoords[2 * I + 1];
    const double DY = (Q - 0.5) - D.CenterY;
    const double DX = (P - 0.5) * A - D.CenterX;
    const double R = (DX * Cos + DY * Sin) / (D.Size * D.Stretch);
    const double W = (DY * Cos - DX * Sin) / D.Size;
    FLayerCoords[2 * I] = float((R - TanK * W) / A + 0.5);
    FLayerCoords[2 * I + 1] = float(W + 0.5);
  }
}

// Index 0 is the top of the list and higher indexes lie below it. The method finds the topmost
// item that needs the picture beneath it, lets a recursive call draw that picture, and composites
// upwards from there. Target is null for the pass's own target; Background is what already lies
// below the list, or null.
void TAcceleratedUpdateManager::DrawLayers(TLayerItemRefList& List, int32_t Start, TAcceleratedRenderTexture* Target,
                                           TAcceleratedRenderTexture* Background) {
  const int32_t Count = List.GetCount();
  // 1. The first item that needs more than a plain draw; the items above it
  // are plain.
  int32_t I = Start;
  for (; I < Count; ++I) {
    TLayerItem* Item = List.GetItem(I);
    if (Item->GetMask() != lmNormal || !Item->GetVisible()) continue;
    const int32_t Mode = Item->GetCurrentMergeMode();
    TLayerItem* MaskOnly = nullptr;
    if (IsGroup(Item) || (Mode != mmPassThrough && Mode != mmNormal) || List.HasTransparentMask(I) ||
        List.FindMaskOnly(I, MaskOnly))
      break;
  }
  // Null when the rest of the list is plain. Steps 2, 3 and 6 then fall away and step 8 draws the
  // items directly into the destination.
  TLayerItem* const Item = I < Count ? List.GetItem(I) : nullptr;

  // 2. Everything below the item, into a render texture that becomes the
  // background.
  TPooledTexture R(*this), G(*this);
  if (Item != nullptr) {
    const int32_t Next = List.NextUnmasked(I);
    if (Next >= 0) {
      R.Reset(AcquireRenderTexture());
      // The outer background goes along, so R holds it together with the items below and can
      // replace it from here on.
      DrawLayers(List, Next, R.Get(), Background);
      Background = R.Get();
    }
  }

  // 3. A group or a masked layer composited alone into G; a mask shown alone
  // instead of its item.
  TLayerItem* MaskOnly = nullptr;
  // FindMaskOnly also fills in MaskOnly, which step 6 reads, so this call is more than a test.
  if (Item != nullptr && !GetAbort() && !List.FindMaskOnly(I, MaskOnly) &&
      (IsGroup(Item) || List.HasTransparentMask(I))) {
    G.Reset(AcquireRenderTexture());
    G.Get()->Prepare();
    if (auto* Group = dynamic_cast<TLayerGroup*>(Item)) {
      const uint8_t Follow = FFollowCorners;
      FFollowCorners = Follow != 0 && Group->GetEditable() ? 1 : 0;
      struct TRestore {
        uint8_t& Value;
        uint8_t Saved;
        ~TRestore() { Value = Saved; }
      } Restore{FFollowCorners, Follow};
      // A pass-through group receives the background, so the merge modes inside it act on what
      // lies below the group. Another group starts from transparent and meets the background as a
      // whole in step 6.
      DrawLayers(Group->GetItems(), 0, G.Get(),
                 Group->GetCurrentMergeMode() == mmPassThrough ? Background : nullptr);
    } else {
      // Drawn at full opacity, because step 6 applies the item's opacity to the masked result;
      // using it here as well would apply it twice.
      DrawLayer(Item, nullptr, -1, 100);
    }
    if (List.HasTransparentMask(I)) {
      TPooledTexture K(*this);
      K.Reset(AcquireRenderTexture());
      // A mask reads the picture in G and writes the masked one to K, since a texture cannot be
      // read while it is drawn into. After the swap G holds the result so far, ready for the next
      // mask.
      for (int32_t M = List.NextMask(I); M >= 0; M = List.NextMask(M)) {
        TLayerItem* Mask = List.GetItem(M);
        if (!Mask->IsTransparent()) continue;
        K.Get()->Prepare();
        DrawLayer(Mask, G.Get(), Mask->GetCurrentMergeMode(), Mask->GetCurrentOpacity());
        // G and K change places.
        G.Swap(K);
      }
    }
  }

  // 4. The destination: a render texture, or the pass's own target over the
  // checkerboard.
  if (Target != nullptr) {
    Target->Prepare();
  } else {
    BindSavedFramebuffer();
    DrawBlocks();
  }
  // 5. The background copied in.
  if (Background != nullptr) {
    // Without an item DrawLayer draws whatever texture is bound to unit 0, so it is bound here,
    // after Prepare or DrawBlocks has changed the binding.
    glBindTexture(GL_TEXTURE_2D, Background->GetTexture());
    DrawLayer(nullptr, nullptr, mmNormal, 100);
  }
  // 6. The item over it.
  if (Item != nullptr && !GetAbort()) {
    if (G.Get() != nullptr) {
      glBindTexture(GL_TEXTURE_2D, G.Get()->GetTexture());
      DrawLayer(nullptr, Background, Item->GetCurrentMergeMode(), Item->GetCurrentOpacity());
    } else if (MaskOnly != nullptr) {
      // The mask is drawn in place of its item, so it takes the item's opacity rather than its
      // own.
      DrawLayer(MaskOnly, nullptr, mmNormal, Item->GetCurrentOpacity());
    } else {
      DrawLayer(Item, Background, -1, -1);
    }
  }
  // 7. R and G go back to the pool before the plain items.
  R.Reset();
  G.Reset();
  // 8. The plain items above, bottom to top.
  for (int32_t J = std::min(I, Count) - 1; J >= Start && !GetAbort(); --J) {
    TLayerItem* Plain = List.GetItem(J);
    if (Plain->GetVisible() && Plain->GetMask() == lmNormal) DrawLayer(Plain, nullptr, -1, -1);
  }
  CheckOpenGLError();
}

// Draws one quad into the bound framebuffer: an item from its layer texture or, with Item null,
// the render texture the caller has bound to unit 0. Background is the picture a merge mode or
// mask works on. A negative Opacity means the item's own.
void TAcceleratedUpdateManager::DrawLayer(TLayerItem* Item, TAcceleratedRenderTexture* Background, int32_t Mode,
                                          int32_t Opacity) {
  // An item's own merge mode replaces the one passed in.
  if (Item != nullptr) Mode = Item->GetCurrentMergeMode();
  int32_t Program;
  switch (Mode) {
    case mmMultiply:
    case mmScreen:
    case mmOverlay:
    case mmSoftLight:
    case mmHardLight: Program = 1; break;
    case mmHue:
    case mmSaturation:
    case mmColor:
    case mmLuminance:
    case mmHSLAddition: Program = 3; break;
    case mmDarken:
    case mmLighten:
    case mmDifference:
    case mmAddition:
    case mmSubtraction:
    case mmRed:
    case mmGreen:
    case mmBlue: Program = 2; break;
    default: Program = 0; break;
  }
  if (Item != nullptr && Item->GetMask() != lmNormal) Program = Item->GetMask() == lmMask ? 4 : 5;
  if (Background != nullptr) {
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, Background->GetTexture());
    glActiveTexture(GL_TEXTURE0);
  } else if (Program != 5) {
    // Without a background a merge mode has nothing to work on, so the item is drawn plainly.
    // Program 5 keeps its place, as it is chosen for a mask and not for a mode.
    Program = 0;
  }
  // The program comes before the uniforms, because SetUniform writes to the current program at the
  // locations read for it.
  UseProgram(Program);
  // One program serves several modes, and this value tells them apart.
  SetUniform(auMergeMode, float(Mode));
  if (Opacity < 0) Opacity = Item != nullptr ? Item->GetCurrentOpacity() : 100;
  SetUniform(auOpacity, float(Opacity) / 100.0f);

  const float* Coords;
  if (Item != nullptr) {
    auto* Layer = dynamic_cast<ILayer*>(Item);
    // An item that is not a layer, such as a group, has no image to draw here; DrawLayers
    // composites groups itself.
    if (Layer == nullptr) return;
    auto* Texture = dynamic_cast<TLayerTexture*>(Item->GetTexture());
    bool Made = false;
    // A texture made by another manager belongs to that manager's context and cannot be used here,
    // so the item gets a new one, which it owns.
    if (Texture == nullptr || Texture->GetManager() != this) {
      auto New = std::make_unique<TLayerTexture>(this, Layer);
      Texture = New.get();
      Item->SetTexture(std::move(New));
      Made = true;
    }
    // A zoom animation's frames show the picture as it stood: the layer
    // images hold the new view already, and their changes wait in the
    // layers' rectangle lists until the animation ends.
    if (Made || !IsAnimating())
      Texture->Update();
    else
      Texture->Bind();
    SetUniform(auType, Texture->GetFormat() == lfIndex ? 1.0f : 0.0f);
    SetUniform(auClip, 1);
    SetUniform(auTransparent, Item->IsTransparent() ? 1.0f : 0.0f);
    // Layers that do not follow the view keep the plain coordinates and so stay in place while the
    // corners move.
    Coords = (FFollowCorners != 0 && Item->GetEditable()) || TransformsAllLayers() ? FLayerCoords : PlainCoords;
  } else {
    SetUniform(auType, -1);
    SetUniform(auClip, 0);
    SetUniform(auTransparent, 1);
    Coords = FBackgroundCoords;
  }
  DrawQuad(QuadPositions, Coords);
}

void TAcceleratedUpdateManager::UseProgram(int32_t Index) {
  // FCurrentProgram must therefore be set to -1 whenever the programs are replaced, or the
  // locations of a deleted program would stay in use.
  if (Index == FCurrentProgram) return;
  const GLuint Program = FPrograms[Index];
  glUseProgram(Program);
  FCurrentProgram = Index;
  // The numbers are the texture units: 0 for the image, 1 for the colour table bound by
  // TLayerTexture, 2 for the background bound by DrawLayer.
  glUniform1i(glGetUniformLocation(Program, "sMainTexture"), 0);
  glUniform1i(glGetUniformLocation(Program, "sTableTexture"), 1);
  glUniform1i(glGetUniformLocation(Program, "sMergeBackgroundTexture"), 2);
  // A name the program does not use yields -1, which SetUniform and DrawQuad skip.
  for (int32_t U = 0; U < AcceleratedUniformCount; ++U) FUniforms[U] = glGetUniformLocation(Program, UniformNames[U]);
  for (int32_t A = 0; A < AcceleratedAttributeCount; ++A)
    FAttributes[A] = glGetAttribLocation(Program, AttributeNames[A]);
}

void TAcceleratedUpdateManager::SetUniform(TAcceleratedUniform Uniform, float Value) {
  if (FUniforms[Uniform] >= 0) glUniform1f(FUniforms[Uniform], Value);
}

void TAcceleratedUpdateManager::DrawQuad(const float* Position, const float* TexCoord) {
  // The background coordinates accompany whatever quad is drawn, so ComputeTexCoords has to run
  // before the first draw of a pass.
  const float* Data[AcceleratedAttributeCount] = {Position, TexCoord, FBackgroundCoords};
  for (int32_t A = 0; A < AcceleratedAttributeCount; ++A) {
    if (FAttributes[A] < 0) continue;
    glVertexAttribPointer(GLuint(FAttributes[A]), 2, GL_FLOAT, GL_FALSE, 0, Data[A]);
    glEnableVertexAttribArray(GLuint(FAttributes[A]));
  }
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // The arrays point into memory of this call: none stays enabled.
  for (int32_t A = 0; A < AcceleratedAttributeCount; ++A)
    if (FAttributes[A] >= 0) glDisableVertexAttribArray(GLuint(FAttributes[A]));
}

void TAcceleratedUpdateManager::DrawBlocks() {
  UseProgram(0);
  glBindTexture(GL_TEXTURE_2D, FBlocksTexture);
  SetUniform(auType, -1);
  SetUniform(auClip, 0);
  SetUniform(auOpacity, 1);
  SetUniform(auTransparent, 1);
  // One repetition of the 2 by 2 texture covers 16 display pixels, which makes squares of 8: a
  // display 800 wide repeats it 50 times. The display size is used even when supersampling, so the
  // squares keep their size on the screen.
  const float W = float(GetWidth()) / 16.0f, H = float(GetHeight()) / 16.0f;
  float Coords[8];
  for (int32_t I = 0; I < 4; ++I) {
    Coords[2 * I] = PlainCoords[2 * I] * W;
    Coords[2 * I + 1] = PlainCoords[2 * I + 1] * H;
  }
  DrawQuad(QuadPositions, Coords);
}

void TAcceleratedUpdateManager::DrawSupersampled() {
  UseProgram(6);
  glBindTexture(GL_TEXTURE_2D, FScreenTexture->GetTexture());
  SetUniform(auType, -1);
  // Program 6 receives its step in the uniforms for clip and opacity: half a display pixel in
  // texture coordinates, which is one texel of the double-size texture. For a width of 800 this is
  // 1 / 1600.
  SetUniform(auClip, GetWidth() > 0 ? 0.5f / float(GetWidth()) : 0);
  SetUniform(auOpacity, GetHeight() > 0 ? 0.5f / float(GetHeight()) : 0);
  SetUniform(auTransparent, 1);
  DrawQuad(QuadPositions, FBackgroundCoords);
}

void TAcceleratedUpdateManager::DrawFrameMarks() {
  UseProgram(0);
  glBindTexture(GL_TEXTURE_2D, FMarkTexture);
  SetUniform(auType, -1);
  SetUniform(auClip, 0);
  SetUniform(auOpacity, 1);
  SetUniform(auTransparent, 1);
  const float W = float(GetWidth()), H = float(GetHeight());
  if (W <= 0 || H <= 0) return;
  constexpr float L = 48, T = 2;
  // Two strips for each corner of the display, 48 long and 2 thick, as left, top, right and bottom
  // in display pixels. The upright strips leave out the part the level ones cover.
  const float Rects[8][4] = {{0, 0, L, T},         {0, T, T, L},         {W - L, 0, W, T},         {W - T, T, W, L},
                             {0, H - T, L, H},     {0, H - L, T, H - T}, {W - L, H - T, W, H},     {W - T, H - L, W, H - T}};
  constexpr float Coords[8] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  for (const auto& R : Rects) {
    // Display pixels to clip space, with y turned over: at a width of 800, x = 48 becomes 2 * 48 /
    // 800 - 1 = -0.88.
    const float X0 = 2 * R[0] / W - 1, X1 = 2 * R[2] / W - 1, Y0 = 1 - 2 * R[1] / H, Y1 = 1 - 2 * R[3] / H;
    const float Position[8] = {X0, Y0, X1, Y0, X0, Y1, X1, Y1};
    DrawQuad(Position, Coords);
  }
}

void TAcceleratedUpdateManager::DrawSelection() {
  TRect Rect;
  uint32_t Elapsed;
  {
    // The rectangle and the elapsed time are copied under the lock; the drawing below works on the
    // copies and does not hold up the setters.
    std::lock_guard Guard(FSelectionLock);
    Rect = FSelectionRect;
    Elapsed = FFadeTimer->Elapsed();
  }
  const double Angle = FSelectionAngle.load(), Skew = FSelectionSkew.load();
  const bool Shown = FSelectionShown.load() != 0;
  // Hidden and faded out already: nothing is drawn and no further pass is requested.
  if (!Shown && FSelectionProgress == 0) return;

  const double Duration = Shown ? 400 : 200;
  FSelectionProgress = SmoothStep(std::clamp(double(Elapsed) / Duration, 0.0, 1.0));
  // An unfinished fade asks for its next frame itself. The test has to stand before the progress
  // is turned round for hiding, where the finished value is 0 and not 1.
  if (FSelectionProgress != 1) RequestUpdate();
  if (!Shown) FSelectionProgress = 1 - FSelectionProgress;
  if (FSelectionProgress == 0) return;

  const bool Double = GetPixelsPerInch() >= 144;
  const TSprite& Sprite = Double ? FSelectionSprite2x : FSelectionSprite;
  // The box is larger than the selection by this amount in total, half of it on either side: 32
  // pixels with the normal sprite, 64 with the double one.
  const double C = Double ? 128 : 64;
  const double Sw = Sprite.Width, Sh = Sprite.Height;
  const double W = GetWidth(), H = GetHeight();
  if (W <= 0 || H <= 0) return;
  // Twice the longer side of the display, so that the outer strips are stretched far beyond the
  // selection.
  const double E = 2 * std::max(W, H);
  const double Wb = C + (Rect.Right - Rect.Left), Hb = C + (Rect.Bottom - Rect.Top);
  // Offsets from the box's left edge that match SpriteColumns. The cuts near an edge keep their
  // distance to it and the middle piece keeps its width, so the stretches between them absorb the
  // box's size. A sprite 200 wide and Wb = 464 give inner columns at 20, 45, 225.5, 239.5, 419 and
  // 444.
  const double Columns[8] = {-E,
                             0.1 * Sw,
                             0.225 * Sw,
                             (Wb + 1) / 2 - 0.035 * Sw,
                             (Wb + 1) / 2 + 0.035 * Sw,
                             Wb - 0.225 * Sw,
                             Wb - 0.1 * Sw,
                             E};
  const double Rows[6] = {-E, 0.03 * Sh, 0.28 * Sh, Hb - 0.28 * Sh, Hb - 0.1 * Sh, E};
  const double CX = (Rect.Left + Rect.Right) / 2.0, CY = (Rect.Top + Rect.Bottom) / 2.0;
  const double Cos = std::cos(Angle), Sin = std::sin(Angle), TanSkew = std::tan(Skew);

  UseProgram(0);
  glBindTexture(GL_TEXTURE_2D, Sprite.Texture);
  SetUniform(auType, -1);
  SetUniform(auClip, 0);
  SetUniform(auOpacity, float(FSelectionProgress));
  SetUniform(auTransparent, 1);
  for (const auto& Q : SelectionQuads) {
    float Position[8], Coords[8];
    // Top left, top right, bottom left, bottom right: the vertex order a triangle strip needs to
    // form a rectangle.
    const int32_t Corners[4][2] = {{Q[0], Q[1]}, {Q[2], Q[1]}, {Q[0], Q[3]}, {Q[2], Q[3]}};
    for (int32_t V = 0; V < 4; ++V) {
      // Taken relative to the middle of the box, so that skew and then rotation leave the centre
      // of the selection in place.
      const double X = Columns[Corners[V][0]] - Wb / 2, Y = Rows[Corners[V][1]] - Hb / 2;
      const double XS = X + TanSkew * Y;
      const double PX = CX + XS * Cos - Y * Sin, PY = CY + XS * Sin + Y * Cos;
      Position[2 * V] = float(2 * PX / W - 1);
      Position[2 * V + 1] = float(1 - 2 * PY / H);
      Coords[2 * V] = SpriteColumns[Corners[V][0]];
      Coords[2 * V + 1] = SpriteRows[Corners[V][1]];
    }
    DrawQuad(Position, Coords);
  }
}

// --- the document's display --------------------------------------------------

TThreadPtr<TUpdateManager> MakeAcceleratedUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers,
                                                        TDirectBitmap* DisplayBitmap) {
  return MakeThread<TAcceleratedUpdateManager>(UpdateRects, Layers, DisplayBitmap);
}

// Makes this manager the display that documents create. Until SetSurface is given a surface it
// merges on the processor like its base class.
void RegisterAcceleratedUpdateManager() { SetFractalDisplayMaker(&MakeAcceleratedUpdateManager); }

namespace {

// Installed at start-up: every document window's display can take a surface.
[[maybe_unused]] const bool UpdateOpenGLRegistered = (RegisterAcceleratedUpdateManager(), true);

}  // namespace
