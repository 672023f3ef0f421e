#pragma once
// The browser list's rules that need no window: the columns of each list
// style and their settings keys, the sort order, the rating marks, the
// listings built into the list model from folders and entry files, the
// type-ahead search and the status texts, and the requests and slots of
// the previews and thumbnails. The window (FormBrowseList.cpp,
// FormBrowsePreview.cpp, FormBrowseRatings.cpp) hands them its state, so
// tests reach every rule without a display.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "general/CommonClassesFiles.h"
#include "general/GenFormulaRatings.h"
#include "platform/vcl/ControlsBase.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"

class TBitmap;
class TCanvas;
class TCustomImageList;
class TEntryData;
class TFileType;

// --- columns -----------------------------------------------------------------------

struct TBrowseListColumn {
  const char* Caption;
  // Design pixels.
  int32_t Width;
  TAlignment Alignment;
};

// The columns of a list style; none for lsNone.
std::span<const TBrowseListColumn> BrowseListColumns(TBrowseListStyle Style);
// "Column%s%s" with the mode's name ("", "Open", "Save") and the style's
// ("Computer", "Folder", "Parameters", "Gradient", "Formula"); the column
// widths follow as prefix + number, then prefix + "Sort" and + "SortDir".
std::string BrowseColumnPrefix(TBrowseModalStyle Mode, TBrowseListStyle Style);

// --- ratings -----------------------------------------------------------------------

// frRecommended 0, frNotRecommended 1, any other rating -1 (no mark).
int32_t BrowseOverlayOfRating(TFormulaRating Rating);
// The group a row sorts in when grouping by rating: recommended 0, no mark
// (or any other overlay) 1, not recommended 2.
int32_t BrowseRatingGroup(int32_t Overlay);

// --- order -------------------------------------------------------------------------

struct TBrowseListOrder {
  TBrowseListStyle Style = lsNone;
  int32_t SortColumn = 0;
  bool SortAscending = true;
  bool GroupByRating = false;
};

// Negative when Item1 comes first: folders before files in a folder
// listing, then the rating groups when grouping, then the sort column's
// text (collated) or number; descending negates all of it.
int32_t CompareBrowseItems(const TBrowseListOrder& Order, const TVirtualListItem& Item1, const TVirtualListItem& Item2);

// --- listings ----------------------------------------------------------------------

// The style of a node's listing by its kind; ComputerNode for the root
// "Computer", which lists as a folder.
TBrowseListStyle BrowseListStyleOfKind(int32_t Kind, bool ComputerNode);
// The type of an entry file by its name and node kind: a MAP palette by
// its extension, else the kind's type.
const TFileType* BrowseEntryFileType(const std::string& FileName, int32_t Kind);

// What the window decides for the entries of a folder.
struct TBrowseFolderRules {
  // Whether an enumerated entry (its path and its extended attributes) is
  // shown at all.
  std::function<bool(const std::string& Path, TFileExtendedAttributes Attributes)> IsShown;
  // Whether a file of that extension is listed, with its type and kind.
  std::function<bool(const std::string& Extension, const TFileType*& Type, int32_t& Kind)> Accepts;
};

// The sub-folders (image 8, "", "Folder", date) and accepted files (kind
// image, size, type name, date, rating mark) of Folder (with or without a
// trailing "/"). Hidden names (a leading ".") are never found.
void FillBrowseFolderListing(TVirtualListItems& Model, const std::string& Folder, const TBrowseFolderRules& Rules);
// A fractal file: one row for its first stored entry (none when it cannot
// be read). A parameter file: one row per entry but the comment entry and
// identifiers with ":". FileType is the rows' type.
void FillBrowseParametersListing(TVirtualListItems& Model, const std::string& FileName, const TFileType* FileType);
// A MAP palette: one row whose comment is the palette's text; a gradient
// file: one row per entry but the comment, typed by the parts its text
// holds. A text that cannot be read ends that entry's reading; its row keeps
// what was found.
void FillBrowseGradientListing(TVirtualListItems& Model, const std::string& FileName, const TFileType* FileType);
// The entries of a transformation, formula, coloring or plug-in library
// file. In a coloring file an entry based on "inside" or "outside" is of
// that type, and under an inside or outside Filter only the file's own type
// and the filter's are listed. Class entries are listed only in plug-in
// libraries, and only those derived from BaseClassName.
void FillBrowseFormulaListing(TVirtualListItems& Model, const std::string& FileName, const TFileType* FileType,
                              const TFileType* Filter, const std::string& BaseClassName, int32_t Kind);
// One entry row: title, kind image, identifier, Type's description, the
// comment on one line, and the rating of FileName's entry.
TVirtualListItem* AddBrowseEntryItem(TVirtualListItems& Model, const std::string& FileName, TEntryData& Entry,
                                     const TFileType* Type, int32_t Kind);

// --- finding and status -------------------------------------------------------------

// The type-ahead search: from Start (0 when Start is not in the list and
// Wrap is set; no result otherwise) the first row whose caption begins with
// Text without case, continuing at 0 when Wrap is set until back at Start;
// -1 when none.
int32_t FindBrowseCaption(const TVirtualListItems& Model, const std::string& Text, int32_t Start, bool Wrap);
// " %d item(s) selected" with a selection, else " %d item(s)".
std::string BrowseItemCountText(int32_t Count, int32_t Selected);
// A folder listing's second panel: " " + the selection's size, or without
// a selection " <all sizes> (Disk free space: <free>)".
std::string BrowseSizeText(int64_t SelectedSize, bool AnySelected, int64_t TotalSize, int64_t FreeSpace);
// The free bytes of Path's volume; 0 when they cannot be read.
int64_t BrowseDiskFreeSpace(const std::string& Path);

// --- previews and thumbnails ----------------------------------------------------------

// A coloring type previews as an inside coloring under an inside filter,
// else as an outside one; every other type as itself.
const TFileType* BrowsePreviewFileType(const TFileType* Type, const TFileType* Filter);
// The entry's header as written in entry files, its body and "}".
std::string BrowseEntryPreviewText(TEntryData& Entry);

enum TBrowsePreviewRequestKind : uint8_t { prNone, prCancel, prFile, prText };

// What a preview thread is asked: nothing, to cancel, a file's entry
// (RequestPreview) or a parameter text (RequestPreviewText).
struct TBrowsePreviewRequest {
  TBrowsePreviewRequestKind Kind = prNone;
  std::string FileName;
  std::string EntryName;
  std::string Text;
  const TFileType* FileType = nullptr;
};

// The pane's request for an entry shown in it: the comment entry cancels,
// a parameter or gradient entry asks for its body as text, any other entry
// for FileName's EntryName as its preview type. Without an entry or a type
// the pane cancels.
TBrowsePreviewRequest BrowseEntryPreviewRequest(TEntryData* Entry, const TFileType* Type, const std::string& FileName,
                                                const std::string& EntryName, const TFileType* Filter);

// What the thumbnails of a listing need of the window.
struct TBrowseThumbnailListing {
  bool Details = false;
  bool FolderListing = false;
  std::string Location;
  std::string CurrentFileName;
  const TFileType* CurrentFileType = nullptr;
  const TFileType* Filter = nullptr;
};

// Moves Cursor over the rows after it until a row gets a request (true,
// Cursor at that row) or the last row is passed (false, Cursor at the
// count). In Details view nothing is requested and the cursor stays.
bool NextBrowseThumbnailRequest(const TVirtualListItems& Model, const TBrowseThumbnailListing& Listing,
                                int32_t& Cursor, TBrowsePreviewRequest& Request);

// Where a row's thumbnail goes. A row that still shows a placeholder (its
// image below LargeCount, or not yet in the list of ThumbCount images)
// takes slot NextSlot, which is replaced when it exists and appended
// otherwise, and NextSlot advances; a row with a slot of its own keeps it.
struct TBrowseThumbnailSlot {
  int32_t Slot = 0;
  bool Append = false;
  bool Advance = false;
};
TBrowseThumbnailSlot PlaceBrowseThumbnail(int32_t ImageIndex, int32_t LargeCount, int32_t ThumbCount,
                                          int32_t NextSlot);

// Frames a picture of Width x Height in Image and Mask (both the thumbnail
// size): Mask white with the frame black, Image with the frame black; Paint
// draws the picture at the frame's corner + (1, 1), leaving a one-pixel
// black border. Answers the frame.
TRect DrawBrowseThumbnail(TBitmap& Image, TBitmap& Mask, int32_t Width, int32_t Height,
                          const std::function<void(TCanvas& Canvas, int32_t X, int32_t Y)>& Paint);
// Puts Image (with Mask) into Slot of Images: replaced when the slot exists,
// else appended. Answers the slot the picture went to; -1 when it failed.
int32_t StoreBrowseThumbnail(TCustomImageList& Images, const TBrowseThumbnailSlot& Slot, TBitmap& Image,
                             TBitmap& Mask);
