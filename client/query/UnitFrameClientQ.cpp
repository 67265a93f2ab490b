#include "UnitFrameClientQ.h"

TFrameClientQ::TFrameClientQ(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameClientQ"));
    // An empty work area until the frame's screens are built: it must never show
    // anything that looks like data.
    setFrameShape(QFrame::NoFrame);
}

void TFrameClientQ::Init() {}
