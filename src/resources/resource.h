#pragma once

#include "dialogs/dialog_ids.h"  // IDOK, IDCANCEL, IDC_STATIC

// Resource numbers of the program: dialogs, menus, icons, strings, controls and commands.
// Every window, menu item and control is identified by one of these numbers; the dialog
// builder finds controls by them and the command routing dispatches on them.

// Dialogs.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_PLOT_PARAMETERS = 130;
inline constexpr int IDD_RESIZE = 131;
inline constexpr int IDD_GETTING_STARTED = 132;
inline constexpr int IDD_HIDDEN_LINE = 133;
inline constexpr int IDD_SOURCE_CODE = 134;
inline constexpr int IDD_INTRODUCTION = 135;
inline constexpr int IDD_PLOT_PARAMETERS_HELP = 136;
inline constexpr int IDD_TIPS = 137;
inline constexpr int IDD_NEW_SURFACE = 139;
inline constexpr int IDD_SYNTAX = 141;

// Menus, icons, accelerators and the document template share these two numbers.
inline constexpr int IDR_MAINFRAME = 128;  // menu, icon, accelerators and caption of the main frame
inline constexpr int IDR_ORVANETYPE = 129;  // menu and icon of a view, document template string

// Strings.
inline constexpr int IDS_AFX_APP_TITLE = 57344;  // application name

// Dialog 130, Edit Plot Parameters.
inline constexpr int IDC_XMIN = 1001;
inline constexpr int IDC_XMAX = 1002;
inline constexpr int IDC_ZMAX = 1003;
inline constexpr int IDC_YMIN = 1004;
inline constexpr int IDC_YMAX = 1005;
inline constexpr int IDC_ZMIN = 1006;
inline constexpr int IDC_XYTILT = 1007;
inline constexpr int IDC_ZROTATE = 1008;
inline constexpr int IDC_SPHERE_XCENTER = 1009;
inline constexpr int IDC_SPHERE_YCENTER = 1010;
inline constexpr int IDC_SPHERE_ZCENTER = 1011;
inline constexpr int IDC_REMOVE_HIDDEN = 1012;
inline constexpr int IDC_SPHERE_RADIUS = 1013;
inline constexpr int IDC_LINE_COLOR = 1014;
inline constexpr int IDC_BACK_COLOR = 1015;
inline constexpr int IDC_LINE_COLOR_SWATCH = 1016;
inline constexpr int IDC_BACK_COLOR_SWATCH = 1017;
inline constexpr int IDC_PLOT_SCALE = 1018;
inline constexpr int IDC_PARAMETERS_HELP = 1019;
inline constexpr int IDC_SHOW_COLOR = 1022;
inline constexpr int IDC_NZPLANES = 1023;
inline constexpr int IDC_DEFAULTS = 1024;
inline constexpr int IDC_SAVE = 1025;
inline constexpr int IDC_CLIP_NONE = 1033;
inline constexpr int IDC_CLIP_CUBE = 1034;
inline constexpr int IDC_CLIP_SPHERE = 1035;
inline constexpr int IDC_SHOW_AXIS = 1037;
inline constexpr int IDC_NEW_SURFACE = 1045;
inline constexpr int IDC_DELETE_SURFACE = 1046;
inline constexpr int IDC_INVERT_CLIP = 1049;
inline constexpr int IDC_USE_SPHERE = 1060;
inline constexpr int IDC_USE_CUBE = 1061;
inline constexpr int IDC_PLOT_EQUATION = 1070;
inline constexpr int IDC_C1 = 1071;
inline constexpr int IDC_C5 = 1072;
inline constexpr int IDC_C2 = 1073;
inline constexpr int IDC_C3 = 1074;
inline constexpr int IDC_C4 = 1075;
inline constexpr int IDC_C6 = 1076;
inline constexpr int IDC_C7 = 1077;
inline constexpr int IDC_C8 = 1078;
inline constexpr int IDC_TEST = 1079;
inline constexpr int IDC_SYNTAX = 1080;
inline constexpr int IDC_VIEW_PROGRAM = 1082;
inline constexpr int IDC_STATUS = 1083;
inline constexpr int IDC_SURFACE_LIST = 1086;
inline constexpr int IDC_PARAMETERS_CANCEL = 1000;
inline constexpr int IDC_RESTORE_BUILTIN = 1088;  // the surface back as shipped
inline constexpr int IDC_WARNINGS = 1089;         // the compiler's warnings, under Status

// Dialog 131, Resize Window.
inline constexpr int IDC_SIZE_640 = 1036;
inline constexpr int IDC_SIZE_800 = 1037;
inline constexpr int IDC_SIZE_1024 = 1038;
inline constexpr int IDC_SIZE_1280 = 1039;
inline constexpr int IDC_SIZE_CUSTOM = 1040;
inline constexpr int IDC_CUSTOM_WIDTH = 1041;
inline constexpr int IDC_CUSTOM_HEIGHT = 1043;

// Dialog 137, Tips: the tip that names the settings file, filled in when it is shown.
inline constexpr int IDC_SETTINGS_FILE = 1090;

// Dialog 139, New Surface.
inline constexpr int IDC_NEW_SURFACE_NAME = 1087;

// Commands of the view.
inline constexpr int ID_OPTIONS_DRAW_PLOT = 32771;
inline constexpr int ID_OPTIONS_RESIZE_WINDOW = 32772;
inline constexpr int ID_HELP_INTRODUCTION = 32773;
inline constexpr int ID_HELP_GETTING_STARTED = 32774;
inline constexpr int ID_HELP_TIPS = 32775;
inline constexpr int ID_HELP_HIDDEN_LINE = 32776;
inline constexpr int ID_HELP_PLOT_PARAMETERS = 32777;
inline constexpr int ID_HELP_SOURCE_CODE = 32778;
// Shows or hides the Constants panel beside the views (menu 129 and Ctrl+K).
inline constexpr int ID_OPTIONS_CONSTANTS = 32779;
// "Smooth lines": a checked item of both Options menus; the program remembers it.
inline constexpr int ID_OPTIONS_SMOOTH_LINES = 32780;

// The gallery of the whole surface library (File menu, Ctrl+G).
inline constexpr int ID_FILE_GALLERY = 32790;
// Puts the view's surface back into the library as shipped (Edit menu of a view).
inline constexpr int ID_EDIT_RESTORE_BUILTIN = 32791;
// File / Export...: the picture, a mesh or section sheets of the active view.
inline constexpr int ID_FILE_EXPORT = 32792;
// The picture style of the active view, a checked group of the Optons menu and of the
// view's context menu: the cross sections, the shaded solid, the sections over the
// shading; and whether a shaded view draws where the region cuts the solid.
inline constexpr int ID_OPTIONS_STYLE_SECTIONS = 32793;
inline constexpr int ID_OPTIONS_STYLE_SHADED = 32794;
inline constexpr int ID_OPTIONS_STYLE_BOTH = 32795;
inline constexpr int ID_OPTIONS_CUT_FACES = 32796;
// File / Export Animation...: a turn or a constant's range of the active view as a video.
inline constexpr int ID_FILE_EXPORT_ANIMATION = 32797;

// Commands of the frame, the documents and the application.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_CLOSE = 57602;
inline constexpr int ID_FILE_SAVE = 57603;
// Recent Files: the first of kRecentFileCount commands, one per entry, newest first.
inline constexpr int ID_FILE_MRU_FILE1 = 57616;
inline constexpr int ID_EDIT_COPY = 57634;
inline constexpr int ID_EDIT_CUT = 57635;
inline constexpr int ID_EDIT_PASTE = 57637;
inline constexpr int ID_EDIT_UNDO = 57643;
inline constexpr int ID_EDIT_REDO = 57644;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_NEXT_PANE = 57680;
inline constexpr int ID_PREV_PANE = 57681;
// The Window menu's list of views: the first of one command per open view, oldest first.
inline constexpr int ID_WINDOW_FIRST_VIEW = 65280;
// How many commands each of the two lists above may take.
inline constexpr int kMenuListCommands = 16;
