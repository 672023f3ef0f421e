#pragma once
// How a window and the tool layout are kept in the settings store. The
// configuration manager makes an adapter for one load or save (RestoreForm,
// SaveForm, RestoreTools, SaveTools) and drops it afterwards; an adapter
// keeps no state of its own between uses, it reads from and writes to the
// live window or tool manager.
//
// A window's sub-key holds "Left" and "Top" (screen coordinates, never
// rescaled) and, for a sizeable window only, "Width" and "Height" (pixel
// values, rescaled from the stored resolution) and "Maximized"; a window
// that implements ISerialize keeps its own keys beside them.

#include "general/Serializers.h"
#include "platform/rtl/Types.h"

class TCustomForm;
class TToolManager;

class IConfigAdapter {
public:
  virtual ~IConfigAdapter() = default;
  virtual void Load(TStructuredSerializer* Reader) = 0;
  virtual void Save(TStructuredSerializer* Writer) = 0;
};

class TFormAdapter : public TObject, public IConfigAdapter {
public:
  explicit TFormAdapter(TCustomForm* Form) : FForm(Form) {}

  // The window's own settings first (so that it has them before it is
  // placed), then, with the window's alignment suspended, the placement.
  void Load(TStructuredSerializer* Reader) override;
  // The placement, then the window's own settings.
  void Save(TStructuredSerializer* Writer) override;

private:
  // One routine reads and writes: each key is serialized with the current
  // value (the centred position for "Left" and "Top"), and the result is
  // applied. Nothing happens when the window's placement cannot be read.
  void SerializePlacement(TStructuredSerializer* Serializer);

  TCustomForm* FForm;
};

// The tool layout (the "Tools" sub-key): loading and saving are the same
// serialization, the serializer decides which it is.
class TToolManagerAdapter : public TObject, public IConfigAdapter {
public:
  explicit TToolManagerAdapter(TToolManager* Manager) : FManager(Manager) {}

  void Load(TStructuredSerializer* Reader) override;
  void Save(TStructuredSerializer* Writer) override;

private:
  TToolManager* FManager;
};
