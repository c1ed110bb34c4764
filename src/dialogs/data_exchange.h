#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

class CDialog;
class QWidget;

// The dialog data exchange: moves values between a dialog's fields and its controls,
// one direction per run. Taking values from the controls validates them; the first
// failure tells the user in the standard message box, gives the failing control the
// focus with its whole text selected, and ends the run: every later DDX_ or DDV_ call
// of the same run does nothing, and CDialog::UpdateData reports false.

// The messages, with an input that causes each.
inline constexpr const char* kMsgParseReal = "Please enter a number.";            // "1,5"
inline constexpr const char* kMsgParseUInt = "Please enter a positive integer.";  // "-3"
inline constexpr const char* kMsgParseInt = "Please enter an integer.";           // "2.5"
inline constexpr const char* kMsgRealRange = "Please enter a number between %1 and %2.";
inline constexpr const char* kMsgIntRange = "Please enter an integer between %1 and %2.";

// Only this many characters of a box take part in reading a number.
inline constexpr int kNumberTextLimit = 31;

class CDataExchange {
 public:
  CDataExchange(CDialog& dialog, bool saveAndValidate);

  // true: from the controls into the fields, with validation; false: into the controls.
  const bool m_bSaveAndValidate;

  CDialog& Dialog() const { return dialog_; }
  bool Failed() const { return failed_; }

  // The control with that number, remembered as the one a later failure is blamed on;
  // nullptr when there is none.
  QWidget* PrepareCtrl(int id);

  // Shows the message, focuses the last prepared control (selecting all of an edit
  // box's text) and ends the run.
  void Fail(const std::string& message);

 private:
  CDialog& dialog_;
  QWidget* lastControl_ = nullptr;
  bool failed_ = false;
};

// Real number: shown as "%.*g" with precision 15; read from the first 31 characters.
void DDX_Text(CDataExchange& dx, int id, double& value);
// Unsigned integer: shown in decimal; read without a minus sign.
void DDX_Text(CDataExchange& dx, int id, unsigned& value);
// Signed integer.
void DDX_Text(CDataExchange& dx, int id, int& value);
// Text: the whole text of the control, both ways, unchecked.
void DDX_Text(CDataExchange& dx, int id, std::string& value);
// Check box: 0 unchecked, 1 checked, 2 undetermined. A value outside 0..2 is set to 0
// before it is shown.
void DDX_Check(CDataExchange& dx, int id, int& value);
// The same for an unsigned flag (a 32-bit registry flag): above 2 is set to 0 to show it.
void DDX_Check(CDataExchange& dx, int id, unsigned& value);

// Range checks of the value just read, applied only when taking values from controls.
// The field keeps the value out of range.
void DDV_MinMaxDouble(CDataExchange& dx, double value, double minValue, double maxValue);
void DDV_MinMaxUInt(CDataExchange& dx, unsigned value, unsigned minValue, unsigned maxValue);
void DDV_MinMaxInt(CDataExchange& dx, int value, int minValue, int maxValue);

// The text forms used above, for callers and tests.
//
// A real number: spaces or tabs, a decimal number (sign, digits with an optional point
// and fraction, optional exponent), spaces or tabs. A value of zero counts only when its
// first character after the spaces is the digit 0 ("0.0" is read, "-0" and ".0" are
// not). Values too large for a double are refused, and so are hexadecimal, "inf" and
// "nan". The decimal point is always '.', whatever the locale.
std::optional<double> ParseReal(std::string_view text);
std::optional<unsigned> ParseUnsigned(std::string_view text);  // "+7" yes, "-0" and "+0" no
std::optional<int> ParseInt(std::string_view text);
std::string FormatReal(double value);  // 70 -> "70", 0.01 -> "0.01", 1e20 -> "1e+20"

// "%1" and "%2" of a message replaced by the two texts.
std::string FormatMessage2(std::string_view pattern, std::string_view first,
                           std::string_view second);

// The text of a label, edit box, button, group box or drop-down list (its current
// entry); "" for anything else.
QString ControlText(const QWidget* control);
void SetControlText(QWidget* control, const QString& text);
