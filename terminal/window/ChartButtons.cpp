// The chart's two buttons: each click steps its caption on ("N1".."N8",
// "S1".."S8"); the chart reads them at every block.
#include "terminal/chart/WaveSampling.h"
#include "terminal/window/TForm1.h"

namespace tarvessa {

void TForm1::cxButton1Click() {
    cxButton1->setText(NextCycleCaption(cxButton1->text()));
}

void TForm1::cxButton2Click() {
    cxButton2->setText(NextCycleCaption(cxButton2->text()));
}

} // namespace tarvessa
