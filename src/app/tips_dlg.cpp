/*
 * Fills in the tip that names the settings file, shortening its path for display; with an empty
 * path the dialog's own text stays.
 */
#include "app/tips_dlg.h"

#include <cstdlib>

#include "settings/registry.h"

namespace {

// Longest file name the tip shows whole; a longer one keeps its start and its end.
constexpr std::size_t kMaxShownPath = 60;

}  // namespace

CTipsDlg::CTipsDlg(QWidget* parent) : CDialog(IDD_TIPS, parent) {
  const std::string path = SettingsFilePath();
  if (!path.empty()) SetDlgItemText(IDC_SETTINGS_FILE, SettingsFileTip(path));
}

std::string CTipsDlg::SettingsFileTip(const std::string& path) {
  std::string shown = path;
  const char* home = std::getenv("HOME");
  const std::string h = home != nullptr ? home : "";
  // The slash test keeps a home of /home/ann from matching /home/anna/x, while /home/ann/x becomes
  // ~/x.
  if (!h.empty() && h != "/" && shown.size() > h.size() && shown.compare(0, h.size(), h) == 0 &&
      shown[h.size()] == '/')
    shown.replace(0, h.size(), 1, '~');
  if (shown.size() > kMaxShownPath) {
    // keep is 29, so 28 leading characters, three dots and 29 trailing ones make exactly 60.
    const std::size_t keep = kMaxShownPath / 2 - 1;
    std::string cut(shown, 0, keep - 1);
    cut.append("...");
    cut.append(shown, shown.size() - keep, keep);
    shown = cut;
  }
  std::string tip = "6)  Settings and the surface library are stored in the file:\n         ";
  tip.append(shown);
  return tip;
}
