#include "UnitFrameSET.h"

TFrameSET::TFrameSET(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameSET"));
    // An empty work area until the frame's screens are built: it must never show
    // anything that looks like data.
    setFrameShape(QFrame::NoFrame);
}

void TFrameSET::Init() {}
