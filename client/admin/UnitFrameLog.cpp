#include "UnitFrameLog.h"

TFrameLog::TFrameLog(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameLog"));
    // An empty work area until the frame's screens are built: it must never show
    // anything that looks like data.
    setFrameShape(QFrame::NoFrame);
}

void TFrameLog::Init() {}
