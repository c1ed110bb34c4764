#pragma once

#include <span>

#include "dialogs/dialog_template.h"

// The program's dialogs as data (dialog_templates.cpp).

// The dialog with that resource number, or nullptr when the program has none.
const DialogTemplate* FindDialogTemplate(int id);

// Every dialog of the program, in ascending order of resource number.
std::span<const DialogTemplate> AllDialogTemplates();

// Hands the program's dialog templates and icons to the dialog layer (SetDialogResources).
// Called once at start-up, before the first dialog is made; calling it again does no harm.
void InstallDialogResources();
