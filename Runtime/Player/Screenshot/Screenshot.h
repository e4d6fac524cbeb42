#pragma once

#include <string>

// Screenshots: a request names a PNG file; the next presented frame is read
// back from the screen (optionally rendered again in factor x factor tiles
// for an image factor times the screen size) and written on a background
// thread. The host calls CaptureScreenshotIfRequested while preparing the
// present of a surface marked for screenshots.

// Keeps a copy of the path and the factor for the next presented frame;
// a factor below 2 means the screen size.
void RequestScreenshot(const std::string& path, int superSize);
bool IsScreenshotRequested();
// Does nothing without a pending request; the request is consumed either way.
void CaptureScreenshotIfRequested();
// Joins the writer thread, so the last screenshot is on disk.
void WaitForScreenshotWriter();
