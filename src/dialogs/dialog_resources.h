#pragma once

#include <QImage>

struct DialogTemplate;

// Where the dialog layer finds a program's resources: the dialog templates that CDialog
// builds from, and the icons that icon controls show. The dialog layer knows no program;
// the program installs its resources once at start, before the first dialog is made.
// Until then (or for a number the program lacks) no template exists, CDialog builds an
// empty dialog whose DoModal returns -1, and icon controls stay empty.
struct DialogResources {
  const DialogTemplate* (*findTemplate)(int id) = nullptr;  // nullptr when there is none
  QImage (*renderIcon)(int id, int size) = nullptr;         // a null image when there is none
};

// Replaces the installed resources; dialogs built before keep what they were built from.
void SetDialogResources(const DialogResources& resources);

// The template with that number from the installed resources, or nullptr.
const DialogTemplate* FindInstalledTemplate(int id);

// Icon id drawn size x size pixels from the installed resources, or a null image.
QImage RenderInstalledIcon(int id, int size);
