#pragma once

#include <QString>
#include <functional>

class QWidget;

// A saved plot metafile: the filter of the Save and Open dialogs and its suffix. The
// desktop's file type for it (orvane-plot.xml) knows such files by their first line.
inline constexpr char kMetaFileFilter[] = "Orvane plot metafile (*.orvplot)";
inline constexpr char kMetaFileSuffix[] = "orvplot";

// The file dialogs of Open and Save, behind one replaceable function so that tests can
// answer them without a window.

struct FileDialogRequest {
  bool Save = false;  // a name to write (the dialog asks before replacing a file)
  QString Caption;    // "Save Plot"
  QString Filters;    // "PNG image (*.png);;SVG drawing (*.svg)"
  QString Directory;  // where the dialog starts; empty for the folder of the last choice
  QString FileName;   // the name the dialog suggests ("Torus.png"); may be empty
};

// Returns the chosen file name, or an empty string when the user cancelled. *filter
// receives the filter that was chosen (one of the request's), when filter is not null.
// The folder of a chosen file is where the next dialog without a Directory starts.
QString AskFileName(QWidget* owner, const FileDialogRequest& request, QString* filter = nullptr);

// The folder where the next dialog without a Directory starts (empty: the current one).
QString LastFileFolder();
void SetLastFileFolder(const QString& folder);

// Receives what AskFileName would ask and answers in its place.
using FileDialogHandler = std::function<QString(const FileDialogRequest& request, QString* filter)>;

// Replaces the file dialogs for the whole program; an empty handler brings the real
// dialogs back. Returns the handler that was in place before.
FileDialogHandler SetFileDialogHandler(FileDialogHandler handler);
