#pragma once

// The toolkit's own save dialog greys its Save button for a name longer than
// the file system takes and says nothing; this says why under the name.

class QFileDialog;

namespace tarvessa {

// Adds a line under the dialog's fields that shows while the typed name is
// too long. Nothing for a native dialog, which has fields of its own.
void ExplainLongNames(QFileDialog* dialog);

} // namespace tarvessa
