#pragma once
// The one look of crmdesk: Fusion with a calm light palette, a CJK font that
// reads well at small sizes, a visible focus frame and disabled controls that
// look disabled. Applied once, at start-up, to the whole application.

class QApplication;

void ApplyStyle(QApplication &app);
