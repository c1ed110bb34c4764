/*
 * Builds the dialog from its resource id; one DDX_Text call serves both directions of exchange.
 */
#include "settings_dialogs/new_surface_dlg.h"

#include "dialogs/data_exchange.h"
#include "resources/resource.h"

CNewSurfaceDlg::CNewSurfaceDlg(QWidget* parent) : CDialog(IDD_NEW_SURFACE, parent) {}

void CNewSurfaceDlg::DoDataExchange(CDataExchange& dx) { DDX_Text(dx, IDC_NEW_SURFACE_NAME, Name); }
