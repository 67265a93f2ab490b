#include "UnitFrameUser.h"

TFrameUser::TFrameUser(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameUser"));
    // An empty work area until the frame's screens are built: it must never show
    // anything that looks like data.
    setFrameShape(QFrame::NoFrame);
}

void TFrameUser::Init() {}
