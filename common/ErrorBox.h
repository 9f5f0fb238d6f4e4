#pragma once

#include <QString>

namespace tarvessa {

// The error report as the user sees it: a modal box titled "Tarvessa" over
// the active window, the detail as its informative text.
void ShowErrorBox(const QString& text, const QString& detail);

// Makes the box the error report's sink; the program does this at start.
void InstallErrorBox();

} // namespace tarvessa
