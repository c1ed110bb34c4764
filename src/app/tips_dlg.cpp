#include "app/tips_dlg.h"

#include <cstdlib>

#include "store/reg_store.h"

namespace {

// Longest file name the tip shows whole; a longer one keeps its start and its end.
constexpr std::size_t kMaxShownPath = 60;

}  // namespace

CTipsDlg::CTipsDlg(QWidget* parent) : CDialog(IDD_TIPS, parent) {
  const std::string path = store::RegistryFilePath();
  if (!path.empty()) SetDlgItemText(IDC_SETTINGS_FILE, SettingsFileTip(path));
}

std::string CTipsDlg::SettingsFileTip(const std::string& path) {
  std::string shown = path;
  const char* home = std::getenv("HOME");
  const std::string h = home != nullptr ? home : "";
  if (!h.empty() && h != "/" && shown.rfind(h + "/", 0) == 0) shown = "~" + shown.substr(h.size());
  if (shown.size() > kMaxShownPath)
    shown = shown.substr(0, kMaxShownPath / 2 - 2) + "..." +
            shown.substr(shown.size() - (kMaxShownPath / 2 - 1));
  return "6)  Settings and the surface library are stored in the file:\n         " + shown;
}
