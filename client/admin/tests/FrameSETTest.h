#pragma once
// Fixture of the settings frame tests: the frame opened as the administrator.

#include <memory>

#include "FrameTest.h"

class TFrameSET;

class FrameSETTest : public FrameTest {
protected:
    void TearDown() override;

    // Logs in as the administrator and opens the frame as its tab does (Init).
    void open();
    // Makes the page with this object name current, as a click on its tab would.
    void page(const char *name);

    std::unique_ptr<TFrameSET> m_frame;
};
