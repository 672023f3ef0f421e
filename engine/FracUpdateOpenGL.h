#pragma once
// The display update thread with an OpenGL path: while an OpenGL surface is
// attached, the layers are merged on the graphics card and drawn straight
// into the window. Each layer image is a texture updated rectangle by
// rectangle; layers are composited by shader programs chosen by merge mode;
// groups and masks go through off-screen render textures; a checkerboard lies
// under everything; the zoom animation moves the layers through texture
// coordinates; the selection box and the animation-mode corner marks are
// drawn on top. The display bitmap then only feeds the thumbnail, read back
// from the card. Without a surface every operation is the CPU path of the
// base class.
//
// Threads: GLLock serialises attaching, detaching and the drawing passes
// between the update thread and the main thread (PaintDisplay also pauses the
// thread). Every pass activates the surface on its thread and deactivates it
// on every way out. Textures released between passes wait in
// PendingDeletions for the next pass, which has the context current.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FracLayerImage.h"
#include "engine/FracOpenGL.h"
#include "engine/FracUpdate.h"
#include "fractal/FracLayerItems.h"
#include "fractal/FracSelect.h"
#include "general/CommonClasses.h"

enum TAcceleratedDestination : uint8_t { adScreen, adPreview };
enum TAcceleratedAttribute : uint8_t { aaPosition, aaTexCoord, aaBackgroundTexCoord };
constexpr int32_t AcceleratedAttributeCount = aaBackgroundTexCoord + 1;
enum TAcceleratedUniform : uint8_t { auType, auClip, auOpacity, auTransparent, auMergeMode };
constexpr int32_t AcceleratedUniformCount = auMergeMode + 1;
// Programs 0..6: normal, the three merge-mode families, the two mask kinds and
// the 2 x 2 reduction of a supersampled frame.
constexpr int32_t AcceleratedProgramCount = 7;

class TAcceleratedUpdateManager;

// An off-screen target of a pass: a framebuffer object with one texture of
// the display's size times Scale.
class TAcceleratedRenderTexture : public TObject {
public:
  explicit TAcceleratedRenderTexture(TAcceleratedUpdateManager* Manager) : FManager(Manager) {}
  // Makes the framebuffer and texture on first use, binds the framebuffer,
  // resizes the texture when the display size times Scale changed, clears.
  void Prepare();
  // Deletes the framebuffer and queues the texture for deletion (context
  // current).
  void Release();

  GLuint GetFramebuffer() const { return FFramebuffer; }
  GLuint GetTexture() const { return FTexture; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetScale() const { return FScale; }
  void SetScale(int32_t Value) { FScale = Value; }

private:
  TAcceleratedUpdateManager* FManager;
  GLuint FFramebuffer = 0;
  GLuint FTexture = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FScale = 1;
};

// The textures of one layer on the card: its image, and for index images the
// colour table. Belongs to its layer; forgets its manager when the manager
// goes first.
class TLayerTexture : public TLayerItemTexture {
public:
  TLayerTexture(TAcceleratedUpdateManager* Manager, ILayer* Layer);
  // Queues both textures with the manager, when it is still there.
  ~TLayerTexture() override;

  // Uploads what changed: the whole image when it is new or changed size or
  // format, else the layer's changed rectangles; for index images the colour
  // table after TableChanged. Context current; texture unit 0 active after.
  void Update() override;
  // Binds the textures as Update leaves them bound, without taking the
  // layer's changes (they stay in its rectangle list for a later Update).
  void Bind();
  // Interlocked: the table may change on another thread than the one that
  // uploads it.
  void TableChanged() override { FTableChanged.fetch_add(1); }

  // Queues both textures (context current or not) and keeps none.
  void ReleaseTextures();
  void ForgetManager() { FManager = nullptr; }
  TAcceleratedUpdateManager* GetManager() const { return FManager; }
  ILayer* GetLayer() const { return FLayer; }
  GLuint GetImageTexture() const { return FImageTexture; }
  GLuint GetTableTexture() const { return FTableTexture; }
  TLayerImageFormat GetFormat() const { return FFormat; }

private:
  TAcceleratedUpdateManager* FManager;
  ILayer* FLayer;
  GLuint FImageTexture = 0;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  TLayerImageFormat FFormat = lfIndex;
  GLuint FTableTexture = 0;
  std::atomic<uint32_t> FTableChanged{1};
};

class TAcceleratedUpdateManager : public TUpdateManager, public ISelectionDisplay {
public:
  TAcceleratedUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers, TDirectBitmap* DisplayBitmap);
  ~TAcceleratedUpdateManager() override;

  // --- from the main thread
  // Detaches the current surface and attaches Surface (nullptr: none). When
  // the set-up fails the manager stays without surface: GetSurface answers
  // nullptr and the window switches its OpenGL off. Missing OpenGL versions
  // and a surface that cannot be activated end the set-up quietly; a set-up
  // that raises (a shader resource missing, a shader that does not compile
  // or link) raises that error again once the processor display is set up,
  // so that the caller shows why the display did not start. Not owned.
  void SetSurface(IOpenGLSurface* Surface);
  // The bundle whose resources hold the shaders and sprites (nullptr: the
  // program's own bundle). Not owned; set before SetSurface.
  void SetResourceInstance(HMODULE Instance) { FResourceInstance = Instance; }
  IOpenGLSurface* GetSurface() const { return FSurface; }
  // A window repaint: a pass onto the screen with the thread paused.
  void PaintDisplay();
  // The viewport's position in the window's backing pixels.
  void SetDisplayOrigin(const TPoint& Point);
  TPoint GetDisplayOrigin() const { return TPoint{FDisplayOriginX.load(), FDisplayOriginY.load()}; }
  // Whether the document is in animation mode: the corner marks are drawn.
  void SetFrameMarks(bool Value) { FFrameMarks = Value ? 1 : 0; }
  bool GetFrameMarks() const { return FFrameMarks != 0; }

  // --- the selection box, handed over by the fractal window
  // Display pixels; the angle and skew in radians. Each requests an update
  // when the value changed; showing or hiding starts the fade.
  void SetSelectionRect(const TRect& Rect);
  void SetSelectionAngle(double Angle);
  void SetSelectionSkew(double Skew);
  void SetSelectionShown(bool Shown);
  // The selection box's shape: its rectangle around its centre, scaled from
  // the box's window pixels to display pixels, its angle, skew and whether
  // it is shown.
  bool TakesSelection() const override { return GetSurface() != nullptr; }
  void SetSelection(const TSelectionShape& Shape) override;
  TRect GetSelectionRect();
  // The clock of the fade (tests); nullptr: the system's.
  void SetFadeTickSource(TIntervalTimer::TTickSource Source);
  double GetSelectionProgress() const { return FSelectionProgress; }

  // The drawing pass; false only when no surface is attached. A GL error
  // raises EOpenGLException with locks, activation, pooled render textures
  // and the floating-point state restored.
  bool Render(TAcceleratedDestination Destination);

  // --- a failure of the OpenGL path while drawing
  // The merges, repaints and thumbnail refreshes run their passes through
  // here: a pass that raises EOpenGLException marks the display failed,
  // keeps the first reason and fires OnOpenGLFailed (on the thread that
  // drew: the handler posts to the window). From then on the passes draw
  // nothing until the window detaches the surface (SetSurface), which
  // clears the mark and hands the display to the processor's merge; the
  // display bitmap has the thumbnail's size while the surface is attached,
  // so the processor cannot draw before that.
  bool GetOpenGLFailed() const { return FOpenGLFailed.load(); }
  std::string GetOpenGLFailure();
  TNotifyEvent OnOpenGLFailed;

  // --- overridden operations
  void RefreshPreview() override;
  bool CanAnimateZoom() override;
  bool DrawsThroughCorners() override;
  void MergeAll() override;
  void MergeChangedRects() override;
  void MergeWholeImage() override;
  void ResizeMergeBitmap() override;

  // --- for the textures and tests
  // Queues a texture for deletion at the next pass; 0 is ignored.
  void QueueTextureDeletion(GLuint Texture);
  void RemoveLayerTexture(TLayerTexture* Texture);
  // The last idle render texture of the pool (or a new one), scaled for the
  // pass; ReleaseRenderTexture puts it back.
  TAcceleratedRenderTexture* AcquireRenderTexture();
  void ReleaseRenderTexture(TAcceleratedRenderTexture* Texture);
  int32_t GetSupersample() const { return FSupersample; }
  GLuint GetProgram(int32_t Index) const { return FPrograms[Index]; }
  // The render textures made so far (pool and screen texture).
  int32_t GetRenderTextureCount() const { return FRenderTexturesMade; }
  // The idle render textures of the pool (between passes: all but the
  // screen texture).
  int32_t GetPooledRenderTextureCount() const { return int32_t(FRenderTexturePool.size()); }

protected:
  // Raises what made the set-up fail (a surface that does not activate, a
  // missing version or extension, a shader or resource), with nothing of it
  // left on the card.
  void AttachSurface(IOpenGLSurface* Surface);
  void DetachSurface();

private:
  friend class TAcceleratedRenderTexture;
  friend class TLayerTexture;
  class TPassScope;

  struct TSprite {
    GLuint Texture = 0;
    int32_t Width = 0;
    int32_t Height = 0;
  };

  // Render, with a GL failure recorded instead of raised (see OnOpenGLFailed).
  bool Draw(TAcceleratedDestination Destination);
  void LoadSprite(TSprite& Sprite, const std::string& Name);
  GLuint MakeSmallTexture(int32_t Width, int32_t Height, const uint16_t* Texels, bool Repeat);
  void DeletePendingTextures();
  void ComputeTexCoords(TAcceleratedDestination Destination);
  void DrawLayers(TLayerItemRefList& List, int32_t Start, TAcceleratedRenderTexture* Target,
                  TAcceleratedRenderTexture* Background);
  void DrawLayer(TLayerItem* Item, TAcceleratedRenderTexture* Background, int32_t Mode, int32_t Opacity);
  void UseProgram(int32_t Index);
  void SetUniform(TAcceleratedUniform Uniform, float Value);
  void SetAttribute(TAcceleratedAttribute Attribute, const float* Data);
  void DrawQuad(const float* Position, const float* TexCoord);
  void DrawBlocks();
  void DrawFrameMarks();
  void DrawSelection();
  void DrawSupersampled();
  // The size drawn into render textures during this pass.
  int32_t ViewWidth() const;
  int32_t ViewHeight() const;
  // The viewport of render textures (from their corner) and of the window
  // (at DisplayOrigin).
  void SetTextureViewport();
  void SetWindowViewport();
  // Binds the pass's own target with its viewport.
  void BindSavedFramebuffer();

  IOpenGLSurface* FSurface = nullptr;
  HMODULE FResourceInstance = nullptr;
  GLuint FPrograms[AcceleratedProgramCount] = {};
  int32_t FCurrentProgram = -1;
  GLint FUniforms[AcceleratedUniformCount] = {};
  GLint FAttributes[AcceleratedAttributeCount] = {};
  GLuint FBlocksTexture = 0;
  GLuint FMarkTexture = 0;
  TSprite FSelectionSprite;
  TSprite FSelectionSprite2x;
  std::vector<TLayerTexture*> FLayerTextures;
  std::vector<std::unique_ptr<TAcceleratedRenderTexture>> FRenderTexturePool;
  std::unique_ptr<TAcceleratedRenderTexture> FScreenTexture;
  int32_t FRenderTexturesMade = 0;
  uint8_t FSupersample = 0;
  TAcceleratedDestination FDestination = adScreen;
  uint8_t FFollowCorners = 0;
  std::atomic<uint8_t> FFrameMarks{0};
  std::atomic<int32_t> FDisplayOriginX{0};
  std::atomic<int32_t> FDisplayOriginY{0};
  GLint FSavedFramebuffer = 0;
  std::vector<GLuint> FPendingDeletions;
  // Guards PendingDeletions and LayerTextures.
  std::recursive_mutex FPendingLock;
  TRect FSelectionRect{};
  std::atomic<double> FSelectionAngle{0};
  std::atomic<double> FSelectionSkew{0};
  std::atomic<uint8_t> FSelectionShown{0};
  std::unique_ptr<TIntervalTimer> FFadeTimer;  // under SelectionLock
  double FSelectionProgress = 0;
  float FLayerCoords[8] = {};
  float FBackgroundCoords[8] = {};
  std::recursive_mutex FGLLock;
  std::mutex FSelectionLock;
  std::atomic<bool> FOpenGLFailed{false};
  std::mutex FFailureLock;
  std::string FOpenGLFailure;  // under FailureLock
};

// The maker of the document's display: a TAcceleratedUpdateManager.
TThreadPtr<TUpdateManager> MakeAcceleratedUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers,
                                                        TDirectBitmap* DisplayBitmap);
// Installs it as the document's display maker (done at module start).
void RegisterAcceleratedUpdateManager();
