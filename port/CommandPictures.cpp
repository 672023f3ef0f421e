/*
 * Keeps the tables of the program's command pictures and turns them into image lists. Each row
 * ties an image index to a title, an optional icon theme name, a figure string and sometimes a
 * colour of its own. A table is chosen by list, its rows are drawn one after another from the icon
 * theme or else from their figures, and the results are placed on one sheet, four cells a row, at
 * the place the index gives. That sheet becomes the image list's stream, and a second one at
 * double scale goes along with it for the same indexes. Users of a list refer to pictures by
 * number, so a row may be redrawn but not renumbered. The count of a list fixes both the sheet's
 * size and the number of images, and has to cover the table's highest index.
 */
#include "port/CommandPictures.h"

#include <algorithm>

#include "Cocoa/OVIconThemeExport.h"
#include "controls/AdvCtrls.h"
#include "platform/graphics/Graphics.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "port/PictureFigures.h"

namespace {

// Shapes that several drawings share, on the 16-unit square.
#define KX_PAGE "S M3.5 1.5 H9.5 L12.5 4.5 V14.5 H3.5 Z;"
// The shapes of a figure are parted by semicolons, and the compiler joins neighbouring string
// literals without adding anything. A set that others extend must therefore end in a semicolon, as
// this one does: the "New Folder" row appends a plus to it, while the browser's folder row uses it
// alone.
#define KX_FOLDER "S M1.5 3.5 H6 L7.5 5 H14.5 V13.5 H1.5 Z;"
// The zoom rows put their minus and plus inside the lens: strokes from 4 to 9, centred on 6.5 like
// the circle. Moving the circle means moving those strokes too.
#define KX_LENS "C 6.5 6.5 4.5; S M9.8 9.8 L14 14;"
#define KX_LAYERS "S M8 2 L14.5 5.5 L8 9 L1.5 5.5 Z; S M1.5 9 L8 12.5 L14.5 9;"
// The two boxes are centred at heights 4.5 and 11.5 (2 plus half of 5, and 9 plus half of 5). The
// "Connected" row adds its own shapes at these same heights, so the three have to move together.
#define KX_SERVER "R 2.5 2 11 5; R 2.5 9 11 5; D 5 4.5 1; D 5 11.5 1;"
#define KX_DRIVE "R 1.5 9 13 5; D 11.5 11.5 1; S M8 1.5 V7; S M5.5 4.5 L8 7 L10.5 4.5;"
// The ramp ends at height 6.5 (1.5 plus 5). The rows that build on it draw their markers, arrows
// and crossing lines from height 8 downwards, so a taller ramp would run into them.
#define KX_RAMP "G 1.5 1.5 13 5; R 1.5 1.5 13 5;"
#define KX_MARKER "F M5 8 L8.5 14 H1.5 Z;"
#define KX_KEY "F M6 1.5 L11 6.5 L6 11.5 L1 6.5 Z;"
#define KX_DROPPER \
  "S M2.5 13.5 L9.5 6.5; S M7.5 4.5 L11.5 8.5; " \
  "F M9.5 3 C10.5 1.5 12.5 1.5 13.5 2.5 C14.5 3.5 14.5 5.5 13 6.5 L11.5 8 L8 4.5 Z;"
#define KX_FLOPPY "R 2.5 2.5 11 11; B 5 2.5 6 4;"
#define KX_SIGMA "S M12 2.5 H4 L8.5 8 L4 13.5 H12;"
// Has no closing semicolon, since the rows that use it take it whole. Appending a mark needs a
// semicolon first.
#define KX_STACK "S M5.5 3.5 V1.5 H13.5 V11.5 H11.5; S M3.5 5.5 V3.5 H11.5 V13.5 H9.5; R 1.5 5.5 8 9;"
// The file kinds from here to the coloring file each draw their own sign on the shared page,
// relying on the semicolon that closes the page. They end without one and are used as complete
// figures. Sharing them keeps a kind looking alike in the tables that show it.
#define KX_FRACTAL_FILE KX_PAGE "E 9 10 2.6; E 5.7 10 1.3"
#define KX_PARAMETER_FILE KX_PAGE "S M6 7.5 H10; S M6 10 H10; S M6 12.5 H8.5"
#define KX_GRADIENT_FILE KX_PAGE "G 5 6 5.5 6.5"
#define KX_TRANSFORM_FILE KX_PAGE "S M5.5 12.5 L10 8; S M7 8 H10 V11"
#define KX_FORMULA_FILE KX_PAGE "S M10 6.5 H6 L8.2 9.25 L6 12 H10"
#define KX_COLORING_FILE KX_PAGE "E 8 10 2.8"
#define KX_PLUGIN "S M2.5 4.5 H6 C6 2 10 2 10 4.5 H13.5 V8 C11 8 11 12 13.5 12 V14 H2.5 Z"
#define KX_BOOKS "R 2 2.5 3 11; R 6 2.5 3 11; S M10.5 3.5 L13.5 2.8 L14.5 13 L11.8 13.5 Z"
// Fills only the upper right of the square, about 8 to 15 across and 1 to 8.2 down. The
// find-entries table has a star of its own in the lower left, so a change here does not reach that
// dialog.
#define KX_RECOMMENDED "F M11.5 1 L12.6 3.5 L15 3.8 L13.2 5.6 L13.9 8.2 L11.5 6.8 L9.1 8.2 L9.8 5.6 L8 3.8 L10.4 3.5 Z"
#define KX_NOT_RECOMMENDED "K 1 9 6 6"
#define KX_HELP \
  "C 8 8 6.5; S M5.8 6.2 C5.8 4.8 6.8 4 8 4 C9.3 4 10.2 4.8 10.2 6 C10.2 7.6 8 7.8 8 9.5; D 8 11.8 1;"

// Colour values (red in the low byte) of states told by their colour.
constexpr int32_t ErrorColour = 0x1A1AD1, WarningColour = 0x1E9AFF, AccentColour = 0xDC6E2A;

// Indexes whose commands come from the menus, tool buttons and lists of the
// program's windows that take MainForm.MenuImages.
const std::vector<TCommandPicture> MenuRows = {
    {0, "New", "document-new-symbolic", KX_PAGE "+"},
    {1, "Open or select a file", "document-open-symbolic", KX_FOLDER "S M8 12 V7; S M5.5 9 L8 6.5 L10.5 9"},
    {2, "Browse", "system-file-manager-symbolic",
     "R 1.5 2.5 13 11; S M1.5 5.5 H14.5; B 3.5 7.5 3 2; B 9.5 7.5 3 2; B 3.5 10.5 3 1.5; B 9.5 10.5 3 1.5"},
    {4, "Save Parameters", "document-save-as-symbolic", KX_FLOPPY "S M5.5 9.5 H10.5; S M5.5 11.5 H10.5"},
    {5, "Up", "go-up-symbolic", "S M8 13.5 V3; S M3.5 7.5 L8 3 L12.5 7.5"},
    {6, "Undo", "edit-undo-symbolic",
     "S M4 6 H10 C12.5 6 14 7.5 14 10 C14 12.5 12.5 13.5 10 13.5 H7; S M6.5 3 L3.5 6 L6.5 9"},
    {7, "Redo", "edit-redo-symbolic",
     "S M12 6 H6 C3.5 6 2 7.5 2 10 C2 12.5 3.5 13.5 6 13.5 H9; S M9.5 3 L12.5 6 L9.5 9"},
    {8, "Cut", "edit-cut-symbolic", "C 4.5 11.5 2; C 11.5 11.5 2; S M5.8 10 L12 2; S M10.2 10 L4 2"},
    {9, "Copy", "edit-copy-symbolic", "S M2.5 10.5 V1.5 H10.5; R 5.5 4.5 8 10"},
    {10, "Paste", "edit-paste-symbolic", "R 3 3 10 11.5; B 5.5 1.5 5 3"},
    {11, "Delete", "edit-delete-symbolic",
     "S M2.5 4 H13.5; S M6 4 V2 H10 V4; S M4 4 L5 14.5 H11 L12 4; S M7 7 V12; S M9 7 V12"},
    {12, "Visible", "view-reveal-symbolic",
     "S M1.5 8 C3.5 4.5 5.5 3.5 8 3.5 C10.5 3.5 12.5 4.5 14.5 8 "
     "C12.5 11.5 10.5 12.5 8 12.5 C5.5 12.5 3.5 11.5 1.5 8 Z; "
     "D 8 8 2"},
    {13, "Gradient", nullptr, "G 1.5 3 13 6; R 1.5 3 13 6; F M4 10 L6 14 H2 Z; F M12 10 L14 14 H10 Z"},
    {14, "Choose Color", nullptr, "A M2.5 2.5 H13.5 V13.5 H2.5 Z; R 2.5 2.5 11 11; S M2.5 13.5 L13.5 2.5"},
    {15, "Reset", "document-revert-symbolic", "O 8 8.5 5.5 -120 160; S M1.5 3.5 L2.5 7.5 L6.5 6.5"},
    {16, "Zoom In", "zoom-in-symbolic", KX_LENS "S M4 6.5 H9; S M6.5 4 V9"},
    {17, "Zoom Out", "zoom-out-symbolic", KX_LENS "S M4 6.5 H9"},
    {18, "Normal Mode", nullptr,
     "S M8 1.5 V14.5; S M1.5 8 H14.5; S M6 3.5 L8 1.5 L10 3.5; S M6 12.5 L8 14.5 L10 12.5; S M3.5 6 L1.5 8 L3.5 10; "
     "S M12.5 6 L14.5 8 L12.5 10"},
    {19, "Select Mode", nullptr,
     "S M1.5 5 V1.5 H5; S M11 1.5 H14.5 V5; S M14.5 11 V14.5 H11; S M5 14.5 H1.5 V11; S M7 1.5 H9; S M7 14.5 H9; "
     "S M1.5 7 V9; S M14.5 7 V9"},
    {20, "Switch Mode", nullptr, "S M2 4.5 H13; S M10.5 2 L13 4.5 L10.5 7; S M14 11.5 H3; S M5.5 9 L3 11.5 L5.5 14"},
    {21, "Insert Control Point", nullptr, KX_RAMP KX_MARKER "+"},
    {22, "Delete Control Points", nullptr, KX_RAMP KX_MARKER "-"},
    {23, "Randomize Color", "media-playlist-shuffle-symbolic",
     "R 2.5 2.5 11 11; D 5.5 5.5 1.2; D 10.5 10.5 1.2; D 8 8 1.2"},
    {24, "Randomize Gradient", nullptr, KX_RAMP "S M1.5 9.5 H4.5 L10 14 H14.5; S M1.5 14 H4.5 L10 9.5 H14.5"},
    {25, "Test Sound", "audio-volume-high-symbolic",
     "F M2 6 H5 L9 2.5 V13.5 L5 10 H2 Z; O 9 8 3.5 -50 50; O 9 8 6 -50 50"},
    {26, "Adjust Colors", nullptr, "S M2 4 H14; S M2 8 H14; S M2 12 H14; D 5 4 2; D 11 8 2; D 7 12 2"},
    {27, "Find", "edit-find-symbolic", KX_LENS},
    {28, "Find Entries", nullptr, "S M2.5 14.5 V1.5 H8 L10.5 4 V6; S M2.5 14.5 H6; C 10 10 3; S M12.2 12.2 L14.5 14.5"},
    {29, "New Formula", nullptr, KX_SIGMA "+"},
    {30, "Preferences", "preferences-system-symbolic",
     "C 8 8 2.2; C 8 8 4.8; S M8 1.5 V3.2; S M8 12.8 V14.5; S M1.5 8 H3.2; S M12.8 8 H14.5; S M3.4 3.4 L4.6 4.6; "
     "S M11.4 11.4 L12.6 12.6; S M12.6 3.4 L11.4 4.6; S M4.6 11.4 L3.4 12.6"},
    {34, "Help", "help-browser-symbolic", KX_HELP},
    {35, "New Folder", "folder-new-symbolic", KX_FOLDER "+"},
    {37, "Fractal", nullptr, "E 9.5 8 4.5; E 4.1 8 2.3; E 1.5 8 1"},
    {38, "Parameter File", nullptr, KX_PARAMETER_FILE},
    {39, "Gradient File", nullptr, KX_GRADIENT_FILE},
    {40, "Trace Error", "dialog-error-symbolic", "C 8 8 6.5; S M8 4.5 V8.5; D 8 11.3 1.1", ErrorColour},
    {41, "Transformation File", nullptr, KX_TRANSFORM_FILE},
    {42, "Formula File", nullptr, KX_FORMULA_FILE},
    {43, "Coloring Algorithm File", nullptr, KX_COLORING_FILE},
    {44, "All Files", nullptr, KX_STACK},
    {45, "Preview", "image-x-generic-symbolic", "R 1.5 2.5 13 11; S M1.5 11 L6 7 L9 10 L11 8 L14.5 11.5; D 11 5.5 1.3"},
    {46, "Choose Color", nullptr, "A M2.5 2.5 H13.5 V13.5 H2.5 Z; R 2.5 2.5 11 11; S M2.5 13.5 L13.5 2.5"},
    {47, "Randomize Color", "media-playlist-shuffle-symbolic",
     "R 2.5 2.5 11 11; D 5.5 5.5 1.2; D 10.5 10.5 1.2; D 8 8 1.2"},
    {48, "Eyedropper", "color-select-symbolic", KX_DROPPER},
    {51, "Show Mask Only", nullptr, "C 8 8 6; F M8 2 C11.3 2 14 4.7 14 8 C14 11.3 11.3 14 8 14 Z"},
    {52, "Render to Disk", nullptr, KX_DRIVE},
    {53, "Use as Mask", nullptr, "R 1.5 1.5 13 13; D 8 8 4"},
    {54, "Transparent", nullptr, "K 2 2 12 12; R 2 2 12 12"},
    {55, "Add Layer or Transformation", nullptr, KX_LAYERS "+"},
    {56, "Delete Layer or Transformation", nullptr, KX_LAYERS "-"},
    {57, "Crop", nullptr, "S M4 1.5 V12 H14.5; S M1.5 4 H12 V14.5"},
    {58, "Reload", "view-refresh-symbolic", "O 8 8.5 5.5 -60 220; S M14.5 2.5 L13.2 6.8 L9 5.5"},
    {59, "Edit", "document-edit-symbolic", "S M2.5 13.5 L3 10.5 L11 2.5 L13.5 5 L5.5 13 Z; S M9.5 4 L12 6.5"},
    {60, "Cycle Colors Backward", nullptr, KX_RAMP "S M13.5 11.5 H3; S M6 8.5 L3 11.5 L6 14.5"},
    {61, "Cycle Colors Forward", nullptr, KX_RAMP "S M2.5 11.5 H13; S M10 8.5 L13 11.5 L10 14.5"},
    {62, "Complete Template", "insert-text-symbolic",
     "S M2 3.5 H10; S M2 7 H8; S M2 10.5 H5; S M7.5 11 L10 13.5 L14.5 8"},
    {63, "Library Only", nullptr, KX_BOOKS},
    {64, "Enabled", "object-select-symbolic", "S M2.5 8.5 L6 12 L13.5 4"},
    {65, "Clear Run-Time Messages", "edit-clear-all-symbolic", "S M2 3.5 H10; S M2 7 H10; S M2 10.5 H6; x"},
    {66, "Go to Source", "go-jump-symbolic", "S M2 13 C2 8 5 5 11 5; S M8.5 2 L11.5 5 L8.5 8"},
    {67, "Resize Fractal", nullptr, "R 1.5 4 13 8; S M4 8 H12; S M6 6 L4 8 L6 10; S M10 6 L12 8 L10 10"},
    {68, "Stretch Fractal", nullptr, "R 1.5 1.5 13 13; S M4.5 4.5 L11.5 11.5; S M4.5 8 V4.5 H8; S M11.5 8 V11.5 H8"},
    {69, "Add Render Job", nullptr, KX_DRIVE "+"},
    {70, "Delete Render Job", nullptr, KX_DRIVE "-"},
    {71, "Start Render Job", nullptr, KX_DRIVE ">"},
    {72, "Pause", "media-playback-pause-symbolic", "B 3.5 2.5 3 11; B 9.5 2.5 3 11"},
    {73, "Select Font", "font-x-generic-symbolic", "S M2.5 14 L7 2 H9 L13.5 14; S M4.5 9.5 H11.5"},
    {74, "Add Template", "list-add-symbolic", "S M8 2.5 V13.5; S M2.5 8 H13.5"},
    {75, "Delete Template", "list-remove-symbolic", "S M2.5 8 H13.5"},
    {76, "Insert Copyright", nullptr, "C 8 8 6.5; O 8 8 3 40 320"},
    {77, "More", "view-more-symbolic", "D 3 8 1.8; D 8 8 1.8; D 13 8 1.8"},
    {78, "Apply", nullptr, "C 8 8 6.5; S M5 8.2 L7.2 10.5 L11 5.8"},
    {79, "Connection Inactive", nullptr, KX_SERVER "x"},
    {80, "Add Connection", nullptr, KX_SERVER "+"},
    {81, "Delete Connection", nullptr, KX_SERVER "-"},
    {82, "Animate", "media-record-symbolic", "D 8 8 5"},
    {83, "Play", "media-playback-start-symbolic", "F M4 2.5 L13 8 L4 13.5 Z"},
    {84, "Previous Key", "media-skip-backward-symbolic", "B 2.5 3 2 10; F M13.5 3 L5.5 8 L13.5 13 Z"},
    {85, "Next Key", "media-skip-forward-symbolic", "B 11.5 3 2 10; F M2.5 3 L10.5 8 L2.5 13 Z"},
    {86, "Time Settings", "preferences-system-time-symbolic", "C 8 8 6.5; S M8 4 V8 L11 10"},
    {93, "Insert Key", nullptr, KX_KEY "+"},
    {94, "Delete Keys", nullptr, KX_KEY "-"},
    {95, "Timeline", nullptr,
     "S M1.5 3.5 H14.5; S M1.5 8 H14.5; S M1.5 12.5 H14.5; F M4 1.5 L6 3.5 L4 5.5 L2 3.5 Z; "
     "F M10 6 L12 8 L10 10 L8 8 Z; F M6 10.5 L8 12.5 L6 14.5 L4 12.5 Z"},
    {96, "Eyedropper (Exploring)", nullptr, KX_DROPPER "E 3 13 2.2"},
    // Also the state "connecting" of a network connection.
    {97, "Plug-In Library", nullptr, KX_PLUGIN},
    {101, "New Group", nullptr, "S M1.5 1.5 V12 H5; S M1.5 5 H5; R 5.5 2.5 8 4.5; R 5.5 9.5 4 4.5; +"},
    {102, "Thumbnails", "view-grid-symbolic", "B 2 2 5 5; B 9 2 5 5; B 2 9 5 5; B 9 9 5 5"},
    {103, "Disconnected", nullptr, KX_SERVER},
    {104, "Connected", nullptr, KX_SERVER "E 11 4.5 1.5; E 11 11.5 1.5"},
    {105, "Calculating", nullptr, KX_SERVER ">"},
    {106, "Details", "view-list-symbolic",
     "S M5 3.5 H14; S M5 8 H14; S M5 12.5 H14; D 2.5 3.5 1; D 2.5 8 1; D 2.5 12.5 1"},
};

// The tool bars' buttons (the document windows' and the browser's).
const std::vector<TCommandPicture> ToolbarRows = {
    {0, "Gradient", nullptr, "G 1.5 3 13 6; R 1.5 3 13 6; F M4 10 L6 14 H2 Z; F M12 10 L14 14 H10 Z"},
    {1, "Save Parameters", "document-save-as-symbolic", KX_FLOPPY "S M5.5 9.5 H10.5; S M5.5 11.5 H10.5"},
    {2, "Render to Disk", nullptr, KX_DRIVE},
    {3, "Browse", "system-file-manager-symbolic",
     "R 1.5 2.5 13 11; S M1.5 5.5 H14.5; B 3.5 7.5 3 2; B 9.5 7.5 3 2; B 3.5 10.5 3 1.5; B 9.5 10.5 3 1.5"},
    {4, "Find Entries", nullptr, "S M2.5 14.5 V1.5 H8 L10.5 4 V6; S M2.5 14.5 H6; C 10 10 3; S M12.2 12.2 L14.5 14.5"},
    {5, "Find Formulas", nullptr, "S M9 2 H2.5 L5.8 5.5 L2.5 9 H9; C 10.5 10.5 3; S M12.7 12.7 L14.8 14.8"},
    {6, "Reference", "help-browser-symbolic", KX_HELP},
    {7, "Undo", "edit-undo-symbolic",
     "S M4 6 H10 C12.5 6 14 7.5 14 10 C14 12.5 12.5 13.5 10 13.5 H7; S M6.5 3 L3.5 6 L6.5 9"},
    {8, "Redo", "edit-redo-symbolic",
     "S M12 6 H6 C3.5 6 2 7.5 2 10 C2 12.5 3.5 13.5 6 13.5 H9; S M9.5 3 L12.5 6 L9.5 9"},
    {9, "Copy", "edit-copy-symbolic", "S M2.5 10.5 V1.5 H10.5; R 5.5 4.5 8 10"},
    {10, "Paste", "edit-paste-symbolic", "R 3 3 10 11.5; B 5.5 1.5 5 3"},
    {11, "Save", "document-save-symbolic", KX_FLOPPY "R 5 9 6 4.5"},
    {12, "New Fractal", "document-new-symbolic", KX_PAGE "+"},
    {14, "Cut", "edit-cut-symbolic", "C 4.5 11.5 2; C 11.5 11.5 2; S M5.8 10 L12 2; S M10.2 10 L4 2"},
    {15, "Delete", "edit-delete-symbolic",
     "S M2.5 4 H13.5; S M6 4 V2 H10 V4; S M4 4 L5 14.5 H11 L12 4; S M7 7 V12; S M9 7 V12"},
};

// The server window: its menu items and buttons.
const std::vector<TCommandPicture> ServerRows = {
    {0, "Options", "preferences-system-symbolic",
     "C 8 8 2.2; C 8 8 4.8; S M8 1.5 V3.2; S M8 12.8 V14.5; S M1.5 8 H3.2; S M12.8 8 H14.5; S M3.4 3.4 L4.6 4.6; "
     "S M11.4 11.4 L12.6 12.6; S M12.6 3.4 L11.4 4.6; S M4.6 11.4 L3.4 12.6"},
    {1, "Help", "help-browser-symbolic", KX_HELP},
    {2, "Hide to the System Tray", nullptr, "R 3 1.5 10 8; S M3 4 H13; B 1.5 12 13 2.5"},
    {3, "About", "help-about-symbolic", "C 8 8 6.5; S M8 7 V12; D 8 4.5 1.1"},
};

// The load-warnings dialog: a message that stopped loading, and a warning.
const std::vector<TCommandPicture> LoadWarningsRows = {
    {0, "Error", "dialog-error-symbolic", "C 8 8 6.5; S M8 4.5 V8.5; D 8 11.3 1.1", ErrorColour},
    {1, "Warning", "dialog-warning-symbolic", "S M8 1.5 L14.5 13.5 H1.5 Z; S M8 5.5 V9; D 8 11.3 1", WarningColour},
};

// The Messages tool window: the kinds of its lines.
const std::vector<TCommandPicture> MessagesRows = {
    {0, "Error", "dialog-error-symbolic", "C 8 8 6.5; S M8 4.5 V8.5; D 8 11.3 1.1", ErrorColour},
    {1, "Warning", "dialog-warning-symbolic", "S M8 1.5 L14.5 13.5 H1.5 Z; S M8 5.5 V9; D 8 11.3 1", WarningColour},
    {2, "Output", nullptr, "S M2 2.5 H14 V10.5 H7 L3.5 13.5 V10.5 H2 Z; D 5.5 6.5 0.9; D 8 6.5 0.9; D 10.5 6.5 0.9"},
    {3, "Compiled", nullptr, "F M8 1.5 L14.5 8 L8 14.5 L1.5 8 Z", AccentColour},
    {4, "Compilation Failed", nullptr, "F M8 1.5 L14.5 8 L8 14.5 L1.5 8 Z; x", ErrorColour},
};

// The browser's kinds of items, small: each its own picture.
const std::vector<TCommandPicture> BrowseSmallRows = {
    {0, "Any File", nullptr, KX_STACK},
    {1, "Fractal File", nullptr, KX_FRACTAL_FILE},
    {2, "Parameter File", nullptr, KX_PARAMETER_FILE},
    {3, "Gradient File", nullptr, KX_GRADIENT_FILE},
    {4, "Transformation File", nullptr, KX_TRANSFORM_FILE},
    {5, "Formula File", nullptr, KX_FORMULA_FILE},
    {6, "Coloring Algorithm File", nullptr, KX_COLORING_FILE},
    {7, "Plug-In Library", nullptr, KX_PLUGIN},
    {8, "Folder", "folder", KX_FOLDER},
    {9, "Open Folder", "folder-open", "S M1.5 13.5 V3.5 H6 L7.5 5 H12.5 V7.5; S M1.5 13.5 L4 7.5 H14.5 L12 13.5 Z"},
    {10, "Drive", "drive-harddisk-symbolic", "R 1.5 5 13 7; D 11.5 8.5 1"},
    {11, "Removable Drive", "drive-removable-media-symbolic", "R 1.5 5 13 7; S M4 8.5 H9"},
    {12, "Optical Drive", "drive-optical-symbolic", "C 8 8 6.5; C 8 8 1.5"},
    {13, "Computer", "computer-symbolic", "R 1.5 2 13 8.5; S M8 10.5 V13.5; S M4.5 13.5 H11.5"},
    {14, "Library", nullptr, KX_BOOKS},
    {15, "Recommended", nullptr, KX_RECOMMENDED, 0x10B4F0},
    {16, "Not Recommended", nullptr, KX_NOT_RECOMMENDED},
};

// The same kinds large: one document stands for any file, the computer and
// the library, and the closed folder for the open one.
std::vector<TCommandPicture> BrowseLargeKinds() {
  // Works on a copy, so the small table keeps its own rows. The copy is addressed by position,
  // which holds because the small table runs from 0 to 16 without a gap; a gap or a changed order
  // there would make the lines below replace the wrong rows.
  std::vector<TCommandPicture> Rows = BrowseSmallRows;
  // Makes the row at Index look like the row at Like by taking over all its fields, then puts the
  // row's own number back.
  const auto As = [&](int32_t Index, int32_t Like) {
    Rows[size_t(Index)] = Rows[size_t(Like)];
    // The assignment above has also copied the number. Without this line row 13 would carry index
    // 1, be drawn into cell 1 and leave cell 13 of the sheet blank.
    Rows[size_t(Index)].Index = Index;
  };
  // Title and theme name are taken over as well as the figure. Index 13 thus loses its computer
  // icon name, and since row 1 has none, it is drawn from the figure even when the theme is in
  // use. Row 1 is not itself replaced, so the order of the three does not matter.
  for (int32_t Index : {0, 13, 14}) As(Index, 1);
  As(9, 8);
  return Rows;
}
// Must stay below the small table: objects of one source file are initialised in the order they
// are defined, and placed earlier this call would copy a table that is still empty and then index
// into it.
const std::vector<TCommandPicture> BrowseLargeRows = BrowseLargeKinds();

// The find-entries dialog: the kinds of files searched (parameters,
// gradients, transformations, formulas, colorings, classes) and the
// overlays of rated entries.
const std::vector<TCommandPicture> FindEntriesRows = {
    {0, "Parameter Files", nullptr, KX_STACK},
    {1, "Gradient Files", nullptr, KX_GRADIENT_FILE},
    {2, "Transformation Files", nullptr, KX_TRANSFORM_FILE},
    {3, "Formula Files", nullptr, KX_FORMULA_FILE},
    {4, "Coloring Algorithm Files", nullptr, KX_COLORING_FILE},
    {5, "Plug-In Libraries", nullptr, KX_PLUGIN},
    {6, "Recommended", nullptr,
     "F M4.5 7.5 L5.6 10 L8 10.3 L6.2 12.1 L6.9 14.5 L4.5 13.3 L2.1 14.5 L2.8 12.1 L1 10.3 L3.4 10 Z", 0x10B4F0},
    {7, "Not Recommended", nullptr, KX_NOT_RECOMMENDED},
};

}  // namespace

// Answers a reference to a table that lives as long as the program, so nothing is copied and
// callers may keep it. The tables are built during static initialisation, hence this must not be
// called from the initialiser of a global in another source file, which may run first.
const std::vector<TCommandPicture>& CommandPictures(TPictureList List) {
  // There is no default label, so a compiler that checks switches over enumerations can report a
  // list added to the type but forgotten here.
  switch (List) {
    case plToolbar: return ToolbarRows;
    case plServer: return ServerRows;
    case plLoadWarnings: return LoadWarningsRows;
    case plMessages: return MessagesRows;
    case plBrowseSmall: return BrowseSmallRows;
    case plBrowseLarge: return BrowseLargeRows;
    case plFindEntries: return FindEntriesRows;
    case plMenu: break;
  }
  // Reached for plMenu, and also for a value that matches no case.
  return MenuRows;
}

// The number of images a list has, which is not the number of its rows: indexes without a row
// count too and become blank images. The menu table ends at 106 and skips some numbers, such as 3
// and 36, yet its list has 111 images, of which 107 to 110 are blank.
int32_t CommandPictureCount(TPictureList List) {
  // The main window's lists are as long as the windows that share them have
  // always found them (the last indexes are not used yet).
  if (List == plMenu) return 111;
  // The toolbar's last index is 15, so this agrees with the table; index 13 has no row and stays
  // blank. Both fixed counts must be raised before a row with a higher index is added: a toolbar
  // row 16 would fall in a fifth line of cells, while the sheet for 16 images has four.
  if (List == plToolbar) return 16;
  // Takes the last row to have the highest index, so these tables must stay in ascending order and
  // may not be empty. The find-entries table ends at 7 and gives 8.
  return CommandPictures(List).back().Index + 1;
}

// Draws one row into Pixels, a square of Size times Scale pixels a side that the caller provides.
// The answer tells where the picture came from, true for the icon theme and false for the row's
// own figure; false is not a failure.
bool DrawCommandPicture(const TCommandPicture& Row, int32_t Size, int32_t Scale, bool UseTheme, int32_t Foreground,
                        uint32_t* Pixels) {
  // A negative colour means the row has none and follows the caller's. Zero counts as a colour,
  // which is black. The error rows keep their red this way whatever the text colour is, in the
  // theme's icon as well as in the figure.
  if (Row.Colour >= 0) Foreground = Row.Colour;
  // The theme is asked only when the caller wants it and the row names an icon, so a null name is
  // not passed on. An icon the theme cannot draw leads on to the figure.
  if (UseTheme && Row.ThemeName != nullptr && OVIconThemeDraw(Row.ThemeName, Size, Scale, Foreground, Pixels))
    return true;
  // The theme call takes size and scale apart, whereas the figure is simply drawn at its final
  // side: size 16 at scale 2 gives 32 pixels.
  DrawPictureFigure(Row.Figure, Size * Scale, Foreground, Pixels);
  return false;
}

namespace {

// List's pictures of Size at Scale, four a row, in Picture (32 bits).
void DrawCommandPictures(TPictureList List, int32_t Size, int32_t Scale, bool UseTheme, int32_t Foreground,
                         TBitmap& Picture) {
  // Side is one cell's edge in real pixels. The count comes from the list and not from the table's
  // length, so that every index has a cell.
  const int32_t Count = CommandPictureCount(List), Side = Size * Scale;
  // The division rounds up, so a partly filled last line still gets its room: 111 images need (111
  // + 3) / 4 = 28 lines, 17 need 5. At size 16 and scale 1 the menu's sheet is 64 by 448 pixels.
  // The lower bound of 1 keeps the sheet from having no height.
  const int32_t Columns = 4, Rows = std::max(1, (Count + Columns - 1) / Columns);
  // The loops below write whole 32-bit values into the scan lines, so the format has to be in
  // place before the first of them is fetched.
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(Columns * Side, Rows * Side);
  // Clears the whole sheet, because the row loop touches only cells that have a row. Unused
  // indexes and the cells left over in the last line stay zero.
  for (int32_t Y = 0; Y < Picture.GetHeight(); ++Y) std::fill_n(Picture.GetScanLine(Y), Picture.GetWidth(), 0u);
  // One buffer serves all rows and is not cleared between them, so whatever draws a picture has to
  // write the full square, or parts of the previous picture would be copied along.
  std::vector<uint32_t> Cell(size_t(Side) * size_t(Side));
  for (const TCommandPicture& Row : CommandPictures(List)) {
    DrawCommandPicture(Row, Size, Scale, UseTheme, Foreground, Cell.data());
    const int32_t X0 = (Row.Index % Columns) * Side, Y0 = (Row.Index / Columns) * Side;
    // Copied line by line, since the cell's lines lie directly one after another while a line of
    // the sheet is four cells wide.
    for (int32_t Y = 0; Y < Side; ++Y)
      std::copy_n(Cell.data() + size_t(Y) * size_t(Side), Side, Picture.GetScanLine(Y0 + Y) + X0);
  }
  // The pixels were written straight into the scan lines, past the bitmap's own methods, so it is
  // told of the change once, when all cells are in place.
  Picture.Changed();
}

}  // namespace

// Draws List's pictures and answers them as the data of an image list stream. The sheet lives only
// for this call. Capacity and Growth are passed through to the stream as they are.
std::string CommandImageListStream(TPictureList List, int32_t Size, int32_t Scale, bool UseTheme, int32_t Foreground,
                                   int32_t Capacity, int32_t Growth) {
  TBitmap Picture;
  DrawCommandPictures(List, Size, Scale, UseTheme, Foreground, Picture);
  // The image count comes from the same function that sized the sheet, so the two agree, blank
  // cells included. The image size is given in real pixels: size 16 at scale 2 makes a list of
  // 32-pixel images.
  return ImageListStreamData(Picture, CommandPictureCount(List), Size * Scale, Capacity, Growth, false);
}

// Fills Images with List's pictures, first at normal size through the stream, then with a
// companion sheet at double scale. The pictures are finished pixels in the button text colour of
// this moment; after that colour or the icon theme changes, they stay as they are until this is
// called again.
void LoadCommandImageList(TAdvImageList* Images, TPictureList List, int32_t Size, int32_t Capacity, int32_t Growth) {
  // clBtnText names a system colour and is no colour value itself, so it is resolved before the
  // drawing code gets it. Both sheets use the one result and cannot differ in colour.
  const int32_t Foreground = ColorToRGB(clBtnText);
  // Depth, style and size are settled before the pictures arrive. In the VCL, changing the size of
  // an image list discards the images it holds, so setting it after the stream was read could
  // leave the list empty.
  Images->SetColorDepth(cd32Bit);
  Images->SetDrawingStyle(dsTransparent);
  // The pictures are square, so the height stands for both measures here. A list that already has
  // this height keeps its settings untouched.
  if (Size != Images->GetHeight()) {
    Images->SetHeight(Size);
    Images->SetWidth(Size);
  }
  // Hands the pictures over as the binary property in which a form file stores an image list's
  // contents, so the list reads them the way it reads those of a form.
  SetBinaryProperty(Images, "Bitmap", CommandImageListStream(List, Size, 1, true, Foreground, Capacity, Growth));
  TBitmap Double;
  DrawCommandPictures(List, Size, 2, true, Foreground, Double);
  // Marks the sheet as having two pixels to a unit, in step with the scale of 2 it was drawn at;
  // the two numbers have to be changed together.
  Double.SetScaleFactor(2);
  Images->SetCompanionImages(Double);
}
