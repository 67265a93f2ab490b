#include "UnitFrameClient.h"

TFrameClient::TFrameClient(QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("FrameClient"));
    // An empty work area until the frame's screens are built: it must never show
    // anything that looks like data.
    setFrameShape(QFrame::NoFrame);
}

void TFrameClient::Init() {}
