/*
 * Runs a dialog whose controls are built from a template and looked up by number. The constructor
 * wires the IDOK and IDCANCEL buttons; DoModal arms initPending_ and enters the event loop, and
 * the showEvent that follows fills the controls through OnInitDialog. The buttons and Qt's accept
 * and reject all lead to the virtual OnOK and OnCancel, so overriding these two covers both
 * routes. UpdateData makes a new CDataExchange for each run, so one failure does not block the
 * next attempt.
 */
#include "dialogs/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QWindow>

#include "dialogs/data_exchange.h"
#include "dialogs/drop_down_list.h"
#include "dialogs/dialog_template.h"
#include "dialogs/dialog_ids.h"
#include "dialogs/dialog_resources.h"

CDialog::CDialog(int templateId, QWidget* parent)
    : QDialog(parent), templateId_(templateId), template_(FindInstalledTemplate(templateId)) {
  if (template_ == nullptr) return;
  controls_ = BuildDialogControls(*template_, *this);
  if (auto* ok = DlgItem<QAbstractButton>(IDOK)) {
    // The lambda makes a virtual call at the time of the click, so a derived class's OnOK runs
    // although the connection is made in the base constructor.
    connect(ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
  }
  if (auto* cancel = DlgItem<QAbstractButton>(IDCANCEL)) {
    connect(cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
  }
}

CDialog::~CDialog() = default;

int CDialog::DoModal() {
  if (template_ == nullptr) return -1;
  // Armed again for each run, so a dialog object opened twice is initialised twice.
  initPending_ = true;
  // A dialog made without a parent window still belongs to the window it is opened
  // from: the window system keeps it above that window, centred on it and minimised
  // with it, so a modal dialog is never lost behind the program nor leaves it hidden.
  if (parentWidget() == nullptr) {
    QWidget* owner = QApplication::activeWindow();
    if (owner != nullptr && owner != this) {
      // windowHandle() stays null until the native window exists; winId() forces its creation.
      winId();
      if (QWindow* window = windowHandle()) window->setTransientParent(owner->windowHandle());
    }
  }
  return exec();
}

// Goes straight to done: accept and reject are overridden to call OnOK and OnCancel, which end up
// here, so using them would recurse without end.
void CDialog::EndDialog(int result) { QDialog::done(result); }

bool CDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

QWidget* CDialog::GetDlgItem(int id) const {
  const auto it = controls_.byId.find(id);
  return it == controls_.byId.end() ? nullptr : it->second;
}

void CDialog::OnCommand(int id, Notify event, std::function<void()> handler) {
  QWidget* control = GetDlgItem(id);
  if (control == nullptr || !handler) return;
  switch (event) {
    case Notify::Clicked:
      if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        connect(button, &QAbstractButton::clicked, this, [handler] { handler(); });
      }
      break;
    case Notify::SelChange:
      if (auto* list = qobject_cast<QComboBox*>(control)) {
        // activated reports choices by the user only, so an index set by the program, as in
        // SetControlText, does not run the handler. The same holds for textEdited below.
        connect(list, &QComboBox::activated, this, [handler](int) { handler(); });
      }
      break;
    case Notify::DropDown:
      if (auto* list = dynamic_cast<CDropDownList*>(control)) {
        list->AddDropDownHandler(std::move(handler));
      }
      break;
    case Notify::EditChange:
      if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textEdited, this, [handler](const QString&) { handler(); });
      }
      break;
  }
}

std::string CDialog::GetDlgItemText(int id) const {
  return ControlText(GetDlgItem(id)).toStdString();
}

void CDialog::SetDlgItemText(int id, const std::string& text) {
  SetControlText(GetDlgItem(id), QString::fromStdString(text));
}

int CDialog::IsDlgButtonChecked(int id) const {
  // Check boxes are asked first because isChecked() is true for a partially checked box as well
  // and could not tell 2 from 1.
  if (auto* check = DlgItem<QCheckBox>(id)) {
    switch (check->checkState()) {
      case Qt::Checked:
        return 1;
      case Qt::PartiallyChecked:
        return 2;
      default:
        return 0;
    }
  }
  if (auto* button = DlgItem<QAbstractButton>(id)) return button->isChecked() ? 1 : 0;
  return 0;
}

void CDialog::CheckDlgButton(int id, int state) {
  auto* button = DlgItem<QAbstractButton>(id);
  if (button == nullptr) return;
  if (auto* check = qobject_cast<QCheckBox*>(button)) {
    if (state == 2) check->setTristate(true);
    check->setCheckState(state == 1   ? Qt::Checked
                         : state == 2 ? Qt::PartiallyChecked
                                      : Qt::Unchecked);
    return;
  }
  // An exclusive group refuses to uncheck its checked button, so it lets go meanwhile.
  QButtonGroup* group = button->group();
  const bool exclusive = group != nullptr && group->exclusive();
  if (exclusive && state == 0) group->setExclusive(false);
  button->setChecked(state != 0);
  if (exclusive && state == 0) group->setExclusive(true);
}

void CDialog::CheckRadioButton(int first, int last, int check) {
  // The others are cleared one by one, which also works for radio buttons that share no exclusive
  // group.
  for (int id = first; id <= last; ++id) {
    if (id != check) CheckDlgButton(id, 0);
  }
  if (check >= first && check <= last) CheckDlgButton(check, 1);
}

void CDialog::DoDataExchange(CDataExchange&) {}

bool CDialog::OnInitDialog() {
  UpdateData(false);
  return true;
}

void CDialog::OnOK() {
  // A failed exchange keeps the dialog open for correction. Fields read before the failure already
  // hold their new values.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::reject() { OnCancel(); }

void CDialog::accept() { OnOK(); }

void CDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initPending_) return;
  // Cleared before OnInitDialog, so another show event arriving during it does not start the
  // initialisation again.
  initPending_ = false;
  if (!OnInitDialog()) return;
  for (QWidget* control : controls_.inOrder) {
    if (control->isEnabled() && (control->focusPolicy() & Qt::TabFocus)) {
      control->setFocus(Qt::TabFocusReason);
      break;
    }
  }
}
