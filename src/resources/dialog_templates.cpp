/*
 * Holds the layouts of the program's dialogs as compile-time tables and hands them out by resource
 * number. Each dialog has an array of rows, one for each control, giving its id, kind, text, left,
 * top, width, height and style, and in a few rows a spoken name. One further table joins each
 * array to its dialog's number, caption, size and font, and the lookup functions read only that
 * table. InstallDialogResources passes the lookup and the icon renderer on as function pointers,
 * which is how the dialog code gets at them. The tables are constant, so there is no state to set
 * up or guard.
 */
#include "resources/dialog_templates.h"

#include <algorithm>
#include <array>

#include "common/version.h"
#include "dialogs/dialog_resources.h"
#include "resources/icons.h"
#include "resources/resource.h"

namespace {

using K = ControlKind;
namespace S = ControlStyle;

// One face for all the dialogs. It is a proportional font, and the texts were spaced by hand for
// their columns: the function list of the Equation Syntax page puts a different number of spaces
// before each dash ("abs ( v )" has more than "max ( v1, v2 )"). Another face, above all a
// fixed-width one, would move those columns and could make lines too long for the label widths, so
// a change here means looking through each page again. The pointer is to a string literal, which
// lives as long as the program.
constexpr const char* kFont = "MS Sans Serif";
// For boxes the user types in. AutoHScroll lets the text be longer than the box, which short boxes
// need: the constants C1 to C8 may hold whole expressions in a box 37 units wide. The Status box
// of Edit Plot Parameters does not use this name. It spells out Border and AutoHScroll and adds
// ReadOnly, because it must stay out of the Tab order, so a change to the look of edit boxes made
// here has to be repeated in that row.
constexpr unsigned kEdit = S::Border | S::AutoHScroll | S::TabStop;
// Shared by push buttons, radio buttons and check boxes; the kind in the row tells them apart.
// Rows that begin a set add S::Group to it. As in Win32 dialog resources, a group runs from one
// flagged row to the next, so the order of rows matters: "None" of Clipping and "Cube range" of
// Ranges each open a set, and a radio button moved across such a row would join the other set. In
// the Resize dialog "640 x 480" opens the set that the other four sizes belong to.
constexpr unsigned kButton = S::TabStop;
// For the two drop-down lists of Edit Plot Parameters. As in Win32 resources, the height in such a
// row takes in the opened list, not just the closed box. The surface list starts at 21 and is 257
// high, so it may reach down to 278 in a dialog 285 high, although the group box around it ends at
// 9 + 49 = 58. The View Program list likewise reaches 91 + 169 = 260. VScroll is there for lists
// longer than that space.
constexpr unsigned kList = S::VScroll | S::TabStop;

// 100: About box.
constexpr ControlTemplate kAbout[] = {
    {IDC_STATIC, K::Icon, "128", 11, 10, 20, 20, S::None},
    {IDC_STATIC, K::Label, "Orvane Version " ORVANE_VERSION_SHORT, 40, 10, 85, 8, S::None},
    {IDOK, K::DefaultPushButton, "OK", 130, 7, 35, 14, S::Group | kButton},
    {IDC_STATIC, K::Label, "Qt 6 application for Linux", 40, 22, 85, 8, S::None},
    {IDC_STATIC, K::Label,
     "Draws a surface F(x,y,z)=0 as a stack of\ncross sections with hidden lines removed.", 11, 44,
     150, 16, S::None},
    {IDC_STATIC, K::Label,
     "The equation compiler and the plotting\nengine are portable standard C++.", 11, 68, 150, 16,
     S::None},
    {IDC_STATIC, K::Label, "Version " ORVANE_VERSION_STRING, 11, 92, 150, 8, S::None},
    {IDC_STATIC, K::Label,
     "\n    Any feedback or suggestions for\n  improvement would be appreciated.", 11, 114, 150, 34,
     S::Sunken},
};

// 130: Edit Plot Parameters. Labels stand 11 units left of their edit boxes and two
// units lower, so their baseline meets the edit text's. The two range radio buttons have no
// text; the names given them say which box of ranges they choose.
constexpr ControlTemplate kPlotParameters[] = {
    {IDC_STATIC, K::GroupBox, "Surface", 12, 9, 172, 49, S::None},
    {IDC_SURFACE_LIST, K::DropDownList, "", 21, 21, 154, 257, kList},
    {IDC_NEW_SURFACE, K::PushButton, "New", 18, 38, 30, 14, kButton},
    {IDC_DELETE_SURFACE, K::PushButton, "Delete", 51, 38, 32, 14, kButton},
    {IDC_DEFAULTS, K::PushButton, "Defaults", 86, 38, 35, 14, kButton},
    {IDC_RESTORE_BUILTIN, K::PushButton, "Restore Built-in", 124, 38, 55, 14, kButton},
    {IDC_LINE_COLOR, K::PushButton, "Line Color", 210, 18, 41, 15, kButton},
    {IDC_LINE_COLOR_SWATCH, K::Label, "", 252, 18, 19, 15, S::Sunken},
    {IDC_BACK_COLOR, K::PushButton, "Back Color", 210, 37, 41, 15, kButton},
    {IDC_BACK_COLOR_SWATCH, K::Label, "", 252, 37, 19, 15, S::Sunken},
    {IDC_PARAMETERS_HELP, K::PushButton, "Help", 298, 14, 31, 17, kButton},
    {IDOK, K::DefaultPushButton, "OK", 342, 14, 31, 17, kButton},
    {IDC_SAVE, K::PushButton, "Save", 298, 39, 31, 17, kButton},
    {IDC_PARAMETERS_CANCEL, K::PushButton, "Cancel", 342, 39, 31, 17, kButton},
    {IDC_STATIC, K::GroupBox, "Equation to Plot", 13, 64, 363, 92, S::None},
    {IDC_TEST, K::PushButton, "Test", 24, 77, 33, 11, kButton},
    {IDC_SYNTAX, K::PushButton, "Syntax", 24, 92, 33, 11, kButton},
    {IDC_STATIC, K::Label, "C1", 69, 78, 10, 8, S::None},
    {IDC_C1, K::Edit, "", 80, 76, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C2", 125, 78, 10, 8, S::None},
    {IDC_C2, K::Edit, "", 136, 76, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C3", 181, 78, 10, 8, S::None},
    {IDC_C3, K::Edit, "", 192, 76, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C4", 237, 78, 10, 8, S::None},
    {IDC_C4, K::Edit, "", 248, 76, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C5", 69, 94, 10, 8, S::None},
    {IDC_C5, K::Edit, "", 80, 92, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C6", 125, 94, 10, 8, S::None},
    {IDC_C6, K::Edit, "", 136, 92, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C7", 181, 94, 10, 8, S::None},
    {IDC_C7, K::Edit, "", 192, 92, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "C8", 237, 94, 10, 8, S::None},
    {IDC_C8, K::Edit, "", 248, 92, 37, 12, kEdit},
    {IDC_STATIC, K::Label, "View Program", 303, 79, 55, 9, S::None},
    {IDC_VIEW_PROGRAM, K::DropDownList, "", 300, 91, 69, 169, kList},
    {IDC_STATIC, K::Label, "F(x,y,z)=", 18, 112, 31, 8, S::None},
    {IDC_PLOT_EQUATION, K::Edit, "", 51, 111, 316, 12, kEdit},
    {IDC_STATIC, K::Label, "Status:", 21, 130, 28, 8, S::None},
    // Read-only: out of the Tab order (a click still selects its text for copying).
    {IDC_STATUS, K::Edit, "", 51, 127, 316, 12, S::Border | S::AutoHScroll | S::ReadOnly},
    {IDC_WARNINGS, K::Label, "", 51, 141, 316, 8, S::None},
    {IDC_STATIC, K::GroupBox, "View Angles (Deg)", 25, 161, 71, 47, S::None},
    {IDC_STATIC, K::Label, "XY Tilt", 31, 175, 30, 8, S::None},
    {IDC_XYTILT, K::Edit, "", 63, 174, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "Z Rotate", 31, 191, 31, 8, S::None},
    {IDC_ZROTATE, K::Edit, "", 63, 190, 25, 12, kEdit},
    {IDC_STATIC, K::GroupBox, "Clipping", 104, 159, 77, 48, S::None},
    {IDC_CLIP_NONE, K::RadioButton, "None", 142, 169, 31, 10, S::Group | kButton},
    {IDC_INVERT_CLIP, K::AutoCheckBox, "Invert", 108, 181, 32, 10, kButton},
    {IDC_CLIP_CUBE, K::RadioButton, "Cube", 142, 181, 33, 10, kButton},
    {IDC_CLIP_SPHERE, K::RadioButton, "Sphere", 142, 193, 35, 10, kButton},
    {IDC_STATIC, K::GroupBox, "Options", 24, 213, 158, 57, S::None},
    {IDC_STATIC, K::Label, "Plot Scale", 44, 223, 35, 8, S::None},
    {IDC_PLOT_SCALE, K::Edit, "", 80, 221, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "# Contours", 38, 239, 41, 8, S::None},
    {IDC_NZPLANES, K::Edit, "", 80, 237, 25, 12, kEdit},
    {IDC_REMOVE_HIDDEN, K::AutoCheckBox, "Hidden Line", 120, 222, 52, 12, kButton},
    {IDC_SHOW_COLOR, K::AutoCheckBox, "Show Color", 120, 238, 52, 10, kButton},
    {IDC_SHOW_AXIS, K::AutoCheckBox, "Show Axis", 120, 251, 52, 12, kButton},
    {IDC_STATIC, K::GroupBox, "Ranges", 197, 160, 180, 101, S::None},
    {IDC_USE_CUBE, K::RadioButton, "", 249, 172, 12, 10, S::Group | kButton, "Cube range"},
    {IDC_USE_SPHERE, K::RadioButton, "", 335, 172, 11, 10, kButton, "Sphere range"},
    {IDC_STATIC, K::GroupBox, "Cube", 208, 178, 80, 74, S::None},
    {IDC_STATIC, K::Label, "Min", 229, 190, 16, 8, S::None},
    {IDC_STATIC, K::Label, "Max", 259, 190, 16, 8, S::None},
    {IDC_STATIC, K::Label, "X", 215, 207, 7, 8, S::None},
    {IDC_XMIN, K::Edit, "", 223, 205, 25, 12, kEdit},
    {IDC_XMAX, K::Edit, "", 253, 205, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "Y", 215, 223, 7, 8, S::None},
    {IDC_YMIN, K::Edit, "", 223, 221, 25, 12, kEdit},
    {IDC_YMAX, K::Edit, "", 253, 221, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "Z", 215, 239, 7, 8, S::None},
    {IDC_ZMIN, K::Edit, "", 223, 237, 25, 12, kEdit},
    {IDC_ZMAX, K::Edit, "", 253, 237, 25, 12, kEdit},
    {IDC_STATIC, K::GroupBox, "Sphere", 297, 179, 68, 74, S::None},
    {IDC_STATIC, K::Label, "Rad", 305, 194, 19, 8, S::None},
    {IDC_SPHERE_RADIUS, K::Edit, "", 325, 192, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "X Ctr", 305, 209, 19, 8, S::None},
    {IDC_SPHERE_XCENTER, K::Edit, "", 325, 207, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "Y Ctr", 305, 224, 19, 8, S::None},
    {IDC_SPHERE_YCENTER, K::Edit, "", 325, 222, 25, 12, kEdit},
    {IDC_STATIC, K::Label, "Z Ctr", 305, 240, 19, 8, S::None},
    {IDC_SPHERE_ZCENTER, K::Edit, "", 325, 238, 25, 12, kEdit},
};

// 131: Resize Window. The two edit boxes of the custom size are named for screen readers:
// the labels beside them are a radio button and the "x" between them.
constexpr ControlTemplate kResize[] = {
    {IDC_STATIC, K::GroupBox, "Sizes", 13, 7, 118, 88, S::None},
    {IDC_SIZE_640, K::AutoRadioButton, "640 x 480", 19, 23, 55, 10, S::Group | kButton},
    {IDC_SIZE_800, K::AutoRadioButton, "800 x 600", 19, 37, 55, 10, kButton},
    {IDC_SIZE_1024, K::AutoRadioButton, "1024 x 768", 19, 51, 55, 10, kButton},
    {IDC_SIZE_1280, K::AutoRadioButton, "1280 x 1024", 19, 65, 55, 10, kButton},
    {IDC_SIZE_CUSTOM, K::AutoRadioButton, "Custom", 19, 78, 40, 10, kButton},
    {IDC_CUSTOM_WIDTH, K::Edit, "", 61, 76, 26, 12, kEdit, "Custom width"},
    {IDC_STATIC, K::Label, "x", 89, 77, 6, 8, S::None},
    {IDC_CUSTOM_HEIGHT, K::Edit, "", 97, 76, 26, 12, kEdit, "Custom height"},
    {IDOK, K::DefaultPushButton, "OK", 148, 13, 50, 14, kButton},
    {IDCANCEL, K::PushButton, "Cancel", 148, 33, 50, 14, kButton},
};

// 132: Getting Started.
constexpr ControlTemplate kGettingStarted[] = {
    {IDOK, K::DefaultPushButton, "OK", 176, 7, 29, 14, S::Group | kButton},
    {IDC_STATIC, K::Label, "To view a 3D plot:", 7, 7, 100, 8, S::None},
    {IDC_STATIC, K::Label,
     "1) Click on Optons, then Draw Plot\n2) Enter desired plot parameters or\n    use "
     "Defaults button to reset to defaults. \n3) Click OK to draw the plot.",
     14, 24, 190, 40, S::Sunken},
    {IDC_STATIC, K::Label, "Then explore it:", 7, 72, 100, 8, S::None},
    {IDC_STATIC, K::Label,
     "4) Drag the picture to turn it; the wheel scales it.\n"
     "5) Optons/Constants (Ctrl+K) slides or plays C1..C8.\n"
     "6) Edit/Undo (Ctrl+Z) takes a change back.\n"
     "7) File/Gallery (Ctrl+G) shows every surface of the\n    library: click one to open it.\n"
     "8) Ctrl+S saves the picture, Ctrl+O opens a saved one.",
     14, 89, 190, 58, S::Sunken},
};

// 133: Hidden Line Removal. The fifth text breaks off mid-sentence and the sixth
// carries it on, so the sixth sits right under the fifth's last line.
constexpr ControlTemplate kHiddenLine[] = {
    {IDOK, K::DefaultPushButton, "OK", 230, 7, 34, 14, S::Group | kButton},
    {IDC_STATIC, K::Label,
     "Plotting boils down to two problems:\n   1)  finding a point on the surface\n   2)  "
     "determining if a surface point is hidden or visible",
     7, 7, 218, 24, S::None},
    {IDC_STATIC, K::Label, "Finding a surface point:", 7, 38, 150, 8, S::None},
    {IDC_STATIC, K::Label,
     "If two points have opposite function values, then there exists at least\none root "
     "(zero) to the equation between the two points.  An incremental\nstep grid search is "
     "used to find surface points.",
     7, 49, 260, 24, S::None},
    {IDC_STATIC, K::Label, "Determining if a surface point is hidden or visible", 7, 80, 200, 8,
     S::None},
    {IDC_STATIC, K::Label,
     "If another surface point lies between the surface point in question and the\nobserver, "
     "then the point is hidden.  A root step search similar to cross\nsectional plotting is "
     "used.  A user supplied clippling function must also be",
     7, 91, 260, 24, S::None},
    {IDC_STATIC, K::Label, "checked to see if the blocking point is transparent.", 7, 117, 260, 8,
     S::None},
};

// 134: Source Code.
constexpr ControlTemplate kSourceCode[] = {
    {IDOK, K::DefaultPushButton, "OK", 227, 7, 31, 14, S::Group | kButton},
    {IDC_STATIC, K::Label,
     "Orvane is written in C++20. The equation compiler and the plotting\n"
     "engine use the standard library only and build on any platform; the\n"
     "windows, dialogs and settings store are a Qt 6 application for Linux.\n"
     "Earlier versions needed a change of their source code to plot another\n"
     "equation. This version compiles the typed equation at run time.",
     7, 26, 251, 42, S::None},
    {IDC_STATIC, K::Label,
     "Suggestions for further math functions are welcome. For a surface\n"
     "z=F(x,y), type z-F(x,y) as the equation here, or draw it into a picture\n"
     "file with the companion command-line program orvane-render.",
     7, 74, 251, 28, S::None},
};

// 135: Introduction.
constexpr ControlTemplate kIntroduction[] = {
    {IDOK, K::DefaultPushButton, "OK", 189, 7, 32, 14, S::Group | kButton},
    {IDC_STATIC, K::Label, "Purpose:", 7, 10, 60, 8, S::None},
    {IDC_STATIC, K::Label, "Plot a function F(x,y,z)=0 as a surface.", 17, 23, 165, 8, S::None},
    {IDC_STATIC, K::Label, "Features:", 7, 40, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     " User programmable function\n User selectable viewing angles\n Multiple views can be "
     "shown simultaneously\n Scaling option\n Hidden line removal\n Ability to produce color "
     "gradients\n Clipping capability\n Copy image to clipboard\n Selectable draw colors\n"
     " Turn and scale with the mouse, slide and play constants\n Undo and Redo of every change"
     "\n Save and open plots (PNG, SVG, metafile)\n A gallery of the surface library",
     17, 52, 204, 113, S::Sunken},
    {IDC_STATIC, K::Label, "Source Code:", 7, 177, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     " The source code is available with the program.\n A Qt 6 multiple-document "
     "application for Linux.\n Its abstract base classes are portable to other platforms.",
     17, 189, 204, 30, S::Sunken},
};

// 136: Plot Parameters help page. Its caption, "Plot Parmeters", is one of the program's
// own texts, kept letter for letter like the others; the tests look the page up by it.
constexpr ControlTemplate kPlotParametersHelp[] = {
    {IDOK, K::DefaultPushButton, "OK", 263, 7, 32, 14, S::Group | kButton},
    {IDC_STATIC, K::Label, "Surface:", 7, 7, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     "Pick a surface to plot, or create your own using New.\nFill in the Equation to Plot for "
     "new surfaces.  Refer to the Syntax\nbutton for more help on this.",
     12, 22, 283, 24, S::None},
    {IDC_STATIC, K::Label, "Colors:", 7, 55, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     "Line Color - the color that lines will be drawn (unless Show Color checked)\nBack Color - "
     "background color of the plot",
     12, 67, 283, 16, S::None},
    {IDC_STATIC, K::Label, "Viewing Angles:", 7, 92, 70, 8, S::None},
    {IDC_STATIC, K::Label,
     " XY Tilt - angle of x-y plane and a plane perpendicular to line of view\n A value of zero "
     "is looking at the surface as a top view.  (typical 60)\n Z Rotate - rotation angle about "
     "the z-axis.  (typical 50)",
     12, 104, 283, 24, S::None},
    {IDC_STATIC, K::Label, "Clipping:", 7, 137, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     "Used to clip the function.   None - no clipping is performed\nCube, Sphere - clipping "
     "function\nInvert - if not checked, show everything inside cube or sphere; else outside",
     12, 149, 283, 24, S::None},
    {IDC_STATIC, K::Label, "Options:", 7, 182, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     " Plot scale - used to reduce the image size (typical 0.9)\n # Contours - number of cross "
     "sections to be plotted\n Hidden Line Removal - if checked, will use hidden line removal "
     "algorithm\n",
     12, 194, 283, 24, S::None},
    {IDC_STATIC, K::Label,
     "  Show Color - if checked, will produce a color plot according to the\n     color "
     "gradient function supplied by the programmer\n Show axis - check this to plot "
     "coordinate axis",
     12, 220, 283, 24, S::None},
    {IDC_STATIC, K::Label, "Ranges:", 7, 251, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     "There are two methods to specify the viewable region of the surface to plot:\n   * Cube: "
     "specify the x,y,z min/max values (min must be less than max)\n        Points inside the "
     "cube range becomes plottable ",
     12, 263, 283, 24, S::None},
    {IDC_STATIC, K::Label,
     "  * Sphere: specify the center and radius of a sphere\n        Points inside this sphere "
     "become plottable.",
     12, 289, 283, 16, S::None},
};

// 137: Tips.
constexpr ControlTemplate kTips[] = {
    {IDOK, K::DefaultPushButton, "OK", 226, 7, 32, 14, S::Group | kButton},
    {IDC_STATIC, K::Label, "Useful Tips", 7, 7, 60, 8, S::None},
    {IDC_STATIC, K::Label,
     "1)  Plotting fills the entire window, and the picture follows\n    the window: "
     "resize it at any time, before or after plotting.",
     7, 26, 251, 16, S::None},
    {IDC_STATIC, K::Label,
     "2)  Multiple views can be shown by selecting Optons/New View, \n    positioning the "
     "window, and selecting Optons/Draw Plot.",
     7, 50, 251, 16, S::None},
    {IDC_STATIC, K::Label,
     "3)  To capture the image, select Edit/Copy.  This places the image\n    onto the "
     "clipboard.  Paste it into any image editor or document.\n    Ctrl+S saves the picture "
     "to disk as PNG or SVG instead.\n\n",
     7, 74, 251, 24, S::None},
    {IDC_STATIC, K::Label,
     "4)  Drag the picture to try other viewing angles, and use the wheel\n    to scale it: "
     "quick previews follow the mouse, and the full\n    picture is drawn when you let go.  "
     "Edit/Undo takes it back.\n    A window made larger draws its picture again by itself.",
     7, 106, 251, 32, S::None},
    {IDC_STATIC, K::Label,
     "5)  When a plot is drawn, a metafile is written to disk that\n     contains coordinates "
     "and instructions on how to redraw the\n     plot.  A window that was covered is "
     "repainted from it; one\n     that changes size draws it again (a stopped one is scaled).",
     7, 146, 251, 32, S::None},
    {IDC_SETTINGS_FILE, K::Label,
     "6)  Settings and the surface library are stored in the file:\n         "
     "~/.config/orvane/registry.sqlite",
     7, 186, 251, 16, S::None},
    {IDC_STATIC, K::Label,
     "7)  Avoid using sqrt( ) since only the positive value is returned.\n     Use atan2( ) "
     "instead on atan( ) since it has a full circle range.\n     Remember that arc trig "
     "functions return only the primary\n     values, but are really multi-valued.",
     7, 210, 251, 32, S::None},
    {IDC_STATIC, K::Label,
     "8)  The surface equation F(x,y,z)=0 must produce a sign change\n      to be plottable.", 7,
     250, 251, 16, S::None},
    {IDC_STATIC, K::Label,
     "9)  Be patient!  A complex function with maximized window may\n     take several seconds "
     "to plot cross sections; most take about one.\n     The status bar shows the planes drawn; "
     "Esc stops the plot.",
     7, 274, 251, 24, S::None},
};

// 139: New Surface.
constexpr ControlTemplate kNewSurface[] = {
    {IDC_STATIC, K::Label, "Enter name of new surface:", 7, 7, 95, 9, S::None},
    {IDC_NEW_SURFACE_NAME, K::Edit, "", 7, 24, 110, 13, kEdit},
    {IDOK, K::DefaultPushButton, "OK", 129, 7, 50, 14, kButton},
    {IDCANCEL, K::PushButton, "Cancel", 129, 24, 50, 14, kButton},
};

// 141: Equation Syntax. The runs of spaces line up the columns and belong to the texts.
constexpr ControlTemplate kSyntax[] = {
    {IDOK, K::DefaultPushButton, "OK", 260, 20, 50, 14, S::Group | kButton},
    {IDC_STATIC, K::Label,
     " Enter plot equation using \"Basic\" like syntax such as:\n             2 * pi *sin ( ( x "
     "^ 2 + y ^ 2 ) / c1)       or\n                 2 * sin ( x * y / 4 )",
     7, 7, 184, 28, S::Sunken},
    {IDC_STATIC, K::GroupBox, "Tips", 7, 42, 156, 92, S::None},
    {IDC_STATIC, K::Label,
     "   1)  Spaces are ignored\n   2)  Case is ignored\n   3)  Use the Test button to check for "
     "errors\n        which are displayed in Status\n   4)  The expression is converted to "
     "postfix\n        which can be seen by View Program\n ",
     11, 52, 146, 52, S::None},
    {IDC_STATIC, K::Label,
     "  5)  C1...C8 can be a constant or an\n       expression including other lower number\n  "
     "     constants.",
     13, 104, 147, 26, S::None},
    {IDC_STATIC, K::Label,
     " Operands:\n   x    parameter x\n   y    parameter y\n   z    parameter z\n   pi   "
     "3.141592654...\n   e   2.718281828...\n\n User Constants or\n Sub-expressions:\n   C1, "
     "C2, ... C8",
     168, 45, 77, 89, S::Sunken},
    {IDC_STATIC, K::Label,
     " Operators:\n    (  )   ordering\n    +  addition\n    -   subtraction\n    *   "
     "multiplication\n   /   division\n   ^   power",
     249, 71, 69, 63, S::Sunken},
    {IDC_STATIC, K::GroupBox, "Functions", 7, 140, 311, 117, S::None},
    {IDC_STATIC, K::Label, "min  ( v1, v2 )   - min of two values", 17, 153, 146, 8, S::None},
    {IDC_STATIC, K::Label, "max ( v1, v2 )   - max of two values", 17, 162, 146, 8, S::None},
    {IDC_STATIC, K::Label, "abs ( v )           - absolute value", 17, 171, 146, 8, S::None},
    {IDC_STATIC, K::Label, "sqrt ( v )           - square root", 17, 180, 146, 8, S::None},
    {IDC_STATIC, K::Label, "exp ( v )           -  e ^ v", 17, 189, 146, 8, S::None},
    {IDC_STATIC, K::Label, "ln ( v )              - natural logarithm", 17, 198, 146, 8, S::None},
    {IDC_STATIC, K::Label, "log10 ( v )        -  base 10 logarithm", 17, 207, 146, 8, S::None},
    {IDC_STATIC, K::Label, "ceil ( v )           -  next higher integer", 17, 216, 146, 8, S::None},
    {IDC_STATIC, K::Label, "floor ( v )          -  next lower integer", 17, 225, 146, 8, S::None},
    {IDC_STATIC, K::Label, "rand ( )            - random number", 17, 234, 146, 8, S::None},
    {IDC_STATIC, K::Label, "hypot ( x, y )    - hypotenus side x, y", 17, 243, 146, 8, S::None},
    {IDC_STATIC, K::Label, "sin ( radians )     - trig sine", 167, 153, 146, 8, S::None},
    {IDC_STATIC, K::Label, "cos ( radians )    - trig cosine", 167, 162, 146, 8, S::None},
    {IDC_STATIC, K::Label, "tan ( radians )    - trig tangent", 167, 171, 146, 8, S::None},
    {IDC_STATIC, K::Label, "asin ( v )            - arc sine", 167, 180, 146, 8, S::None},
    {IDC_STATIC, K::Label, "acos ( v )           - arc cosine", 167, 189, 146, 8, S::None},
    {IDC_STATIC, K::Label, "atan ( v )            - arc tangent", 167, 198, 146, 8, S::None},
    {IDC_STATIC, K::Label, "sinh ( v )            - hyperbolic sine", 167, 207, 146, 8, S::None},
    {IDC_STATIC, K::Label, "cosh ( v )          - hyperbolic cosine", 167, 216, 146, 8, S::None},
    {IDC_STATIC, K::Label, "tanh ( v )           - hyperbolic tangent", 167, 225, 146, 8, S::None},
    {IDC_STATIC, K::Label, "atan2 ( x , y )     - arc tangent ( y / x )", 167, 234, 146, 8,
     S::None},
    {IDC_STATIC, K::Label,
     " Guarded results:   v / 0 is 1e10      sqrt ( v ) of a negative v is 0\n"
     "   ln ( v ), log10 ( v ) of 0 or less are 0      asin ( v ), acos ( v ) take a v\n"
     "   beyond -1 .. 1 as -1 or 1",
     7, 262, 311, 26, S::Sunken},
};

// Each row of kDialogs uses this one name, so a change here reaches all of the dialogs. One that
// needs another style should name it in its own row instead.
constexpr unsigned kStd = DialogStyle::Standard;

// The array's length is deduced from the rows, which is why each row spells out DialogTemplate. To
// add a dialog, write its control array above and put a row here at the place its number gives it;
// the assertion below stops the build if the order is wrong. Nothing here checks the size against
// the controls, so keep them in step by hand. In the About box the OK button ends at 130 + 35 =
// 165 and the dialog is 172 wide, which leaves a margin of 7; a wider button would need a wider
// dialog.
constexpr std::array kDialogs{
    DialogTemplate{IDD_ABOUTBOX, "About Orvane", 172, 159, 8, kFont, kStd, kAbout},
    DialogTemplate{IDD_PLOT_PARAMETERS, "Edit Plot Parameters", 397, 285, 8, kFont, kStd,
                   kPlotParameters},
    DialogTemplate{IDD_RESIZE, "Resize Window", 222, 114, 8, kFont, kStd, kResize},
    DialogTemplate{IDD_GETTING_STARTED, "Getting Started", 216, 155, 8, kFont, kStd,
                   kGettingStarted},
    DialogTemplate{IDD_HIDDEN_LINE, "Hidden Line Removal", 271, 140, 8, kFont, kStd, kHiddenLine},
    DialogTemplate{IDD_SOURCE_CODE, "Source Code", 265, 111, 8, kFont, kStd, kSourceCode},
    DialogTemplate{IDD_INTRODUCTION, "Introduction", 228, 239, 8, kFont, kStd, kIntroduction},
    DialogTemplate{IDD_PLOT_PARAMETERS_HELP, "Plot Parmeters", 302, 317, 8, kFont, kStd,
                   kPlotParametersHelp},
    DialogTemplate{IDD_TIPS, "Tips", 265, 306, 8, kFont, kStd, kTips},
    DialogTemplate{IDD_NEW_SURFACE, "New Surface", 186, 55, 8, kFont, kStd, kNewSurface},
    DialogTemplate{IDD_SYNTAX, "Equation Syntax", 331, 296, 8, kFont, kStd, kSyntax},
};

// AllDialogTemplates promises ascending numbers, each once.
static_assert(std::adjacent_find(kDialogs.begin(), kDialogs.end(),
                                 [](const DialogTemplate& a, const DialogTemplate& b) {
                                   // The assertion looks for a neighbouring pair that breaks the
                                   // order and holds when there is none. With "greater or equal" a
                                   // repeated number counts as a break as well as a falling one:
                                   // 130, 131, 131 fails on its last pair, and so does 130, 132,
                                   // 131. A plain "greater" would let the repeat through. Looking
                                   // at neighbours is enough, because if each number is below the
                                   // next, the whole row ascends. The test runs while compiling,
                                   // so kDialogs has to stay constexpr.
                                   return a.id >= b.id;
                                 }) == kDialogs.end(),
              "kDialogs must list each dialog once, in ascending order of resource number");

}  // namespace

// Gives the template with this resource number, or null if the table has none: the numbers go from
// 137 (Tips) to 139 (New Surface), so 138 gives null, and callers have to test for it. The pointer
// leads into the constant table itself. It stays good for the whole run, is the same at each call
// for the same number, and must not be deleted.
const DialogTemplate* FindDialogTemplate(int id) {
  // A plain scan from the front, which is enough for so short a table and does not depend on its
  // order. Since the assertion above rules out repeated numbers, the first match is also the only
  // one. Writing auto* requires the array's iterator to be a real pointer, as it is in libstdc++;
  // if kDialogs became a std::vector, this declaration would no longer compile there.
  const auto* it = std::find_if(kDialogs.begin(), kDialogs.end(),
                                [id](const DialogTemplate& d) { return d.id == id; });
  // The end position has to be ruled out before the dereference, because there is no element there
  // to take the address of.
  return it == kDialogs.end() ? nullptr : &*it;
}

// A view of the table, not a copy: it carries the address and the length, and stays valid because
// kDialogs lives as long as the program. Code that walks it sees the dialogs in ascending order of
// number, each once, help pages included. A dialog added to kDialogs turns up here without further
// work.
std::span<const DialogTemplate> AllDialogTemplates() { return kDialogs; }

// Connects the tables to the dialog code. That code declares the DialogResources structure and
// this file fills it in, so the dependency runs from the resources to the dialogs, and the dialogs
// can ask for a template without including this file's header. Nothing is looked up or drawn here;
// only the addresses of two functions are handed over.
void InstallDialogResources() {
  // Only the two members assigned below are set here. If DialogResources gains another function,
  // it has to be assigned in this function too, before the structure is passed on.
  DialogResources resources;
  // A free function without state of its own, so the pointer is good for the whole run. Its null
  // result for an unknown number passes through unchanged, so code that calls through findTemplate
  // has to test for null just as a direct caller does.
  resources.findTemplate = &FindDialogTemplate;
  // The control tables hold no pictures. The icon row of the About box carries just the text
  // "128", so the drawing has to come from a function besides the templates, and this is the one
  // supplied.
  resources.renderIcon = &RenderIcon;
  // Comes last, when both members are set, so that the dialog code is never given a half-filled
  // structure.
  SetDialogResources(resources);
}
