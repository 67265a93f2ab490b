#include "UnitFrameSmsLog.h"

TFrameSmsLog::TFrameSmsLog(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameSmsLog"));
    // An empty work area until the frame's screens are built: it must never show
    // anything that looks like data.
    setFrameShape(QFrame::NoFrame);
}

void TFrameSmsLog::Init() {}
