#pragma once

// The main window's features, reached as a user's tools would be: by their
// object names, through their own interfaces.

#include "terminal/capture/view/CaptureController.h"
#include "terminal/chart/view/ChartView.h"
#include "terminal/history/view/ReceiveHistory.h"
#include "terminal/send/view/SendTools.h"
#include "terminal/window/TForm1.h"

namespace tarvessa::test {

template <class Feature> Feature& FeatureOf(TForm1& form, const char* name) {
    auto* feature = form.findChild<Feature*>(QString::fromLatin1(name));
    Q_ASSERT(feature);
    return *feature;
}

inline CaptureController& CaptureOf(TForm1& form) {
    return FeatureOf<CaptureController>(form, "Capture");
}
inline ChartView& ChartOf(TForm1& form) {
    return FeatureOf<ChartView>(form, "ChartView");
}
inline ReceiveHistory& HistoryOf(TForm1& form) {
    return FeatureOf<ReceiveHistory>(form, "History");
}
inline SendTools& SendingOf(TForm1& form) {
    return FeatureOf<SendTools>(form, "SendTools");
}

} // namespace tarvessa::test
