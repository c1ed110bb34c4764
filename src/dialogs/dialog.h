#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "dialogs/dialog_builder.h"

class CDataExchange;
struct DialogTemplate;

// Events of a control that a dialog can map to a handler.
enum class Notify {
  Clicked,     // a button, check box or radio button was clicked (by the user or click())
  SelChange,   // the user chose another entry of a drop-down list
  DropDown,    // a drop-down list is about to open its entries
  EditChange,  // the user changed the text of an edit box
};

// The platform's dialog: a modal dialog built from a dialog template, whose controls
// are found by their numbers. A derived class adds fields, DoDataExchange and handlers.
//
// Life of one run: DoModal shows the dialog and, once it is on screen, calls
// OnInitDialog (the base class shows the fields with UpdateData(false)). Button IDOK
// calls OnOK (base: UpdateData(true), and closes with IDOK only when that succeeds);
// button IDCANCEL, Esc and the close box call OnCancel (base: closes with IDCANCEL).
class CDialog : public QDialog {
 public:
  // Builds every control of the template at once, so they exist before DoModal. A number
  // without a template gives an empty dialog whose DoModal returns -1.
  explicit CDialog(int templateId, QWidget* parent = nullptr);
  ~CDialog() override;

  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  int TemplateId() const { return templateId_; }

  // Runs the dialog until it ends; returns the result passed to EndDialog (IDOK,
  // IDCANCEL or another number), or -1 when the template does not exist.
  int DoModal();

  // Ends a running dialog with that result.
  void EndDialog(int result);

  // Moves the fields into the controls (false) or the controls' contents into the
  // fields with validation (true). Returns false when an exchange failed; the user has
  // then been told, and the failing control has the focus.
  bool UpdateData(bool saveAndValidate = true);

  // The control with that number, or nullptr.
  QWidget* GetDlgItem(int id) const;
  template <class T>
  T* DlgItem(int id) const {
    return qobject_cast<T*>(GetDlgItem(id));
  }

  // Calls the handler whenever the event happens to control id. Handlers run in the
  // order they were mapped. Nothing happens for a number without a control, or for an
  // event the control's kind does not have.
  void OnCommand(int id, Notify event, std::function<void()> handler);

  // Control helpers in the platform's usual terms.
  std::string GetDlgItemText(int id) const;  // "" when there is no such control
  void SetDlgItemText(int id, const std::string& text);
  int IsDlgButtonChecked(int id) const;  // 0 unchecked, 1 checked, 2 undetermined
  void CheckDlgButton(int id, int state);
  // Checks radio button check and unchecks the others numbered first..last; a check
  // outside that range unchecks all of them.
  void CheckRadioButton(int first, int last, int check);

 protected:
  virtual void DoDataExchange(CDataExchange& dx);
  // Returns true to give the focus to the first control that Tab reaches.
  virtual bool OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();

  // Qt's own ways of ending a dialog (Esc, the close box, Enter without a default
  // button) are routed to OnCancel and OnOK.
  void reject() override;
  void accept() override;
  void showEvent(QShowEvent* event) override;

 private:
  int templateId_;
  const DialogTemplate* template_;
  BuiltControls controls_;
  bool initPending_ = true;  // the first showing runs OnInitDialog, modal or not
};
