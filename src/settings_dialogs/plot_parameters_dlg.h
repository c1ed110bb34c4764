#pragma once

#include <string>
#include <vector>

#include "dialogs/dialog.h"
#include "settings/plot_parameters.h"
#include "settings/surface_library.h"

class CDropDownList;
class CEquation;

// Dialog 130, "Edit Plot Parameters": the user picks a surface of the library, edits its
// plot parameters, tests the equation and confirms. The 32 PlotParameters fields are the
// dialog's own; after OK the caller reads them (static_cast<const PlotParameters&>) and
// plots with the program the dialog compiled into the caller's CEquation.
//
// The store is the library's only copy: each opening starts from the defaults and the
// surface CurrentSurface names; Save, OK, New, Delete and a change of surface write to
// it. Store failures are silent: with a store that cannot be read or written the dialog
// still works on the values on screen, and OK still returns them.
//
// The controls show the fields after every handler that changes fields (radio buttons,
// colours, Save, New, Delete, Defaults, a change of surface), which discards whatever
// was typed and not yet taken into the fields. Nothing else refreshes them: text being
// typed stays until one of these happens.
class CPlotParametersDlg : public CDialog, public PlotParameters {
 public:
  explicit CPlotParametersDlg(QWidget* parent = nullptr);

  // The caller's CEquation, which Test and OK compile into. Never created or deleted
  // here; without it Test does nothing and OK always refuses.
  void SetEquation(CEquation& equation);

  std::string SurfaceName;  // the current surface; "Torus" until the dialog opens
  std::string Status;       // the text of the Status box
  int EquationOk = 0;       // 1 when the last Test compiled without error

  // --- The surface library (the store is its only copy) ---

  // The name stored in CurrentSurface, or "Torus".
  static std::string GetCurrentSurface();
  // A non-empty name becomes SurfaceName; SurfaceName (or "Torus") is written to
  // CurrentSurface. On failure SurfaceName is unchanged and the result says why.
  LibraryResult SetCurrentSurface(const std::string& name);
  // SurfaceName becomes GetCurrentSurface() and that surface's stored values replace the
  // fields, value by value where they can be read. 1 with every field unchanged when its
  // key can be neither opened nor created. Touches neither Status nor the controls.
  int LoadSurface();
  // Takes the controls' contents into the fields (a failed check has shown its message
  // and the save goes on), then stores CurrentSurface and all 32 values under SurfaceName,
  // all or nothing. When the store cannot be written the contents are still taken, the
  // reason is shown in a message box ("The settings file ... is busy: ...") and false
  // returned. forPlot (OK): true also when the store can only be read or not be used at
  // all (the values on screen are plotted); false, with the dialog kept, only when the
  // store could have been written (busy, a failed write), as the message then says.
  bool SaveSurface(bool forPlot = false);
  // Every PlotParameters field to its default, Status empty, EquationOk 0.
  void SetDefaults();

  // --- What the buttons do ---

  // Shows the fields in every control: the 28 exchanged controls, the two colour
  // swatches, the surface list with the current surface selected, the radio buttons.
  void UpdateControls();
  // Takes the controls' contents into the fields (whatever that reports), compiles the
  // equation and constants, shows the compiler's status and fills the View Program list.
  void TestEquation();
  // The compiler's warnings of the last Test that compiled (none after an error).
  std::vector<std::string> Warnings() const;

 protected:
  void DoDataExchange(CDataExchange& dx) override;
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void OnSurfaceChange();
  void OnNewSurface();
  void OnDeleteSurface();
  void OnDefaults();
  void OnRestoreBuiltIn();
  void ShowWarnings();
  void OnSave();
  void OnColor(std::uint32_t PlotParameters::*color);
  void SetClipMode(std::uint32_t mode);
  void SetUseSpherical(std::uint32_t use);
  void ShowSwatch(int id, std::uint32_t color);
  void FillSurfaceList();

  CEquation* Equation = nullptr;
  CDropDownList* surfaceList_ = nullptr;
  CDropDownList* programList_ = nullptr;
};
