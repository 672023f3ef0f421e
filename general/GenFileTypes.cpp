/*
 * Builds the fixed table of file types and answers lookups in it by id, extension or visitor. The
 * list constructor does the building: it creates extension objects, which the list owns, and file
 * types that only point at them, so several types can share one extension. A derived type also
 * points at its base type, which must already be in the table when the derived one is added.
 * Lookups by extension search the types from the highest id down, and the type found can then pass
 * itself to the matching visitor method.
 */
#include "general/GenFileTypes.h"

#include <cassert>

#include "general/OrvaneSystem.h"

TFileType::TFileType(std::string AName, TFolderType AFolder, std::string ATitle,
                     std::vector<TFileExtension*> AExtensions, const TFileType* ABaseType, TFileTypeId AId,
                     TFileTypeOptions AOptions)
    : Name(std::move(AName)),
      Folder(AFolder),
      Title(std::move(ATitle)),
      Extensions(std::move(AExtensions)),
      BaseType(ABaseType),
      Id(AId),
      Options(AOptions) {
  // The field is tested, not the parameter, which has already been moved from. GetDefaultExtension
  // takes the front element without a check and relies on this.
  assert(!Extensions.empty() && "every file type has a default extension");
}

bool TFileType::HasExtension(const std::string& Ext) const {
  for (const TFileExtension* E : Extensions)
    if (SameText(E->Extension, Ext)) return true;
  return false;
}

// Never null: a type without a base returns itself, and fiInside returns fiColoring. The walk ends
// because a base type is always built before the types that point at it.
const TFileType* TFileType::GetRootType() const {
  const TFileType* T = this;
  while (T->BaseType != nullptr) T = T->BaseType;
  return T;
}

// Compares addresses, which works because the list holds one object per id. The relation runs one
// way: fiColoring includes fiInside, but fiInside does not include fiColoring. A null Other gives
// false.
bool TFileType::Includes(const TFileType* Other) const {
  return Other == this || (Other != nullptr && Other->BaseType == this);
}

// The separator goes between masks only, so a single extension gives its bare mask. The gradient
// type with ";" gives "*.kgr;*.kal;*.map".
std::string TFileType::JoinMasks(const std::string& Separator) const {
  std::string Result;
  for (size_t I = 0; I < Extensions.size(); ++I) {
    if (I > 0) Result += Separator;
    Result += Extensions[I]->GetMask();
  }
  return Result;
}

// The masks are joined first and the stars then removed from the whole text, so a star in Name
// would go too.
std::string TFileType::GetDescription() const {
  return StringReplaceAll(Format("%s files (%s)", {Name, JoinMasks("; ")}), "*", "");
}

// There is no default case: a new id needs its own case here, or Accept calls no visitor method
// for it.
void TFileType::Accept(IFileTypeVisitor& Visitor) const {
  switch (Id) {
    case fiFractal: Visitor.VisitFractal(this); break;
    case fiParameters: Visitor.VisitParameters(this); break;
    case fiGradient: Visitor.VisitGradient(this); break;
    case fiTransform: Visitor.VisitTransform(this); break;
    case fiFormula: Visitor.VisitFormula(this); break;
    case fiColoring: Visitor.VisitColoring(this); break;
    case fiInside: Visitor.VisitInside(this); break;
    case fiOutside: Visitor.VisitOutside(this); break;
    case fiClass: Visitor.VisitClass(this); break;
    case fiAlpha: Visitor.VisitAlpha(this); break;
    case fiMapPalette: Visitor.VisitMapPalette(this); break;
    case fiRenderJob: Visitor.VisitRenderJob(this); break;
    case fiLayerPreset: Visitor.VisitLayerPreset(this); break;
    case fiTransformPreset: Visitor.VisitTransformPreset(this); break;
    case fiFormulaPreset: Visitor.VisitFormulaPreset(this); break;
    case fiInsidePreset: Visitor.VisitInsidePreset(this); break;
    case fiOutsidePreset: Visitor.VisitOutsidePreset(this); break;
  }
}

// Each extension is a separate heap object, so the returned pointer stays valid when the vector
// grows and moves its elements.
TFileExtension* TFileTypeList::NewExtension(const std::string& Description, int32_t IconIndex,
                                            const std::string& Extension) {
  Extensions.push_back(std::make_unique<TFileExtension>(Description, IconIndex, Extension));
  return Extensions.back().get();
}

// Id is the slot in FileTypes, so the order of calls does not affect a type's position. Title and
// Folder stand here in the opposite order to the TFileType constructor.
void TFileTypeList::AddType(TFileTypeId Id, const std::string& Name, const std::string& Title,
                            TFolderType Folder, std::vector<TFileExtension*> TypeExtensions,
                            const TFileType* BaseType, bool InOpenDialog) {
  TFileTypeOptions Options;
  if (InOpenDialog) Options.Include(fioInOpenDialog);
  FileTypes[Id] = std::make_unique<TFileType>(Name, Folder, Title, std::move(TypeExtensions), BaseType, Id,
                                              Options);
}

// Every id must get a type here, because the filter loop below and FindByExtension use each slot
// without a null check.
TFileTypeList::TFileTypeList() {
  // Extension objects are created as the types first need them, so their
  // order in Extensions is part of the table.
  AddType(fiFractal, "Fractal", "Fractal", foFractal, {NewExtension("Fractal Image", 8, ".kxr")}, nullptr, true);
  {
    TFileExtension* Kpr = NewExtension("Fractal Parameters", 2, ".kpr");
    TFileExtension* Par = NewExtension("", 0, ".par");
    AddType(fiParameters, "Parameter", "Parameter Set", foParameters, {Kpr, Par}, nullptr, true);
  }
  {
    // The positions in this type's list matter: fiAlpha and fiMapPalette below pick .kal and .map
    // by index 1 and 2.
    TFileExtension* Kgr = NewExtension("Fractal Gradients", 3, ".kgr");
    TFileExtension* Kal = NewExtension("Fractal Gradients", 3, ".kal");
    TFileExtension* Map = NewExtension("", 0, ".map");
    AddType(fiGradient, "Gradient", "Gradient", foGradient, {Kgr, Kal, Map}, nullptr, true);
  }
  AddType(fiTransform, "Transformation", "Transformation", foFormula,
          {NewExtension("Fractal Transformations", 4, ".kxf")}, nullptr, true);
  {
    TFileExtension* Kxm = NewExtension("Fractal Formulas", 5, ".kxm");
    TFileExtension* Frm = NewExtension("", 0, ".frm");
    AddType(fiFormula, "Formula", "Formula", foFormula, {Kxm, Frm}, nullptr, true);
  }
  AddType(fiColoring, "Coloring", "Coloring Algorithm", foFormula,
          {NewExtension("Fractal Coloring Algorithms", 6, ".kcl")}, nullptr, true);
  // Must follow the AddType call for fiColoring, which fills the slot. Both derived types reuse
  // its .kcl object, so FindByExtension(".kcl") returns fiOutside, the highest of the three ids.
  const TFileType* Coloring = FileTypes[fiColoring].get();
  TFileExtension* Kcl = Coloring->Extensions[0];
  AddType(fiInside, "Inside Coloring", "Inside Coloring Algorithm", foFormula, {Kcl}, Coloring, false);
  AddType(fiOutside, "Outside Coloring", "Outside Coloring Algorithm", foFormula, {Kcl}, Coloring, false);
  AddType(fiClass, "Plug-In Library", "Plug-In", foFormula, {NewExtension("Fractal Plug-In Library", 10, ".klb")},
          nullptr, true);
  const TFileType* Gradient = FileTypes[fiGradient].get();
  // These two ids are higher than fiGradient, so .kal is found as fiAlpha and .map as
  // fiMapPalette, while .kgr still gives fiGradient.
  AddType(fiAlpha, "", "", foGradient, {Gradient->Extensions[1]}, Gradient, false);
  AddType(fiMapPalette, "", "", foGradient, {Gradient->Extensions[2]}, Gradient, false);
  AddType(fiRenderJob, "Render Job", "Render Job", foExport, {NewExtension("Fractal Render Job", 9, ".krj")}, nullptr,
          true);
  // One extension object serves all five preset types. A search for .kps therefore returns
  // fiOutsidePreset whatever the preset holds, and the extension alone cannot tell the kinds
  // apart.
  TFileExtension* Kps = NewExtension("Fractal Presets", 0, ".kps");
  AddType(fiLayerPreset, "Layer", "Layer", foSystem, {Kps}, nullptr, false);
  AddType(fiTransformPreset, "Transformation", "Transformation", foSystem, {Kps}, nullptr, false);
  AddType(fiFormulaPreset, "Fractal Formula", "Fractal Formula", foSystem, {Kps}, nullptr, false);
  AddType(fiInsidePreset, "Inside Coloring Algorithm", "Inside Coloring Algorithm", foSystem, {Kps}, nullptr, false);
  AddType(fiOutsidePreset, "Outside Coloring Algorithm", "Outside Coloring Algorithm", foSystem, {Kps}, nullptr,
          false);

  // The filter is a chain of "description|masks" pairs in id order, starting "Fractal files
  // (.kxr)|*.kxr". Types left out of the dialog add nothing, and the entry for all files comes
  // last.
  for (const auto& T : FileTypes) {
    if (!T->Options.Contains(fioInOpenDialog)) continue;
    if (!OpenFilter.empty()) OpenFilter += "|";
    OpenFilter += T->GetDescription() + "|" + T->GetMasks();
  }
  OpenFilter += "|All files (*.*)|*.*";
}

const TFileType* TFileTypeList::FindByExtension(const std::string& Ext) const {
  // The index is signed so that the downward loop can end below zero.
  for (int I = FileTypeIdCount - 1; I >= 0; --I)
    if (FileTypes[static_cast<size_t>(I)]->HasExtension(Ext)) return FileTypes[static_cast<size_t>(I)].get();
  return nullptr;
}

void TFileTypeList::AcceptExtension(const std::string& Ext, IFileTypeVisitor& Visitor) const {
  if (const TFileType* T = FindByExtension(Ext))
    T->Accept(Visitor);
  else
    Visitor.VisitDefault(nullptr);
}

const TFileExtension* TFileTypeList::GetExtension(int32_t Index) const {
  // The negative test comes before the cast to size_t, which would turn -1 into a huge index.
  if (Index < 0 || Index >= ExtensionCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return Extensions[static_cast<size_t>(Index)].get();
}

const TFileTypeList& GetFileTypes() { return GetModuleObject<TFileTypeList>(); }
