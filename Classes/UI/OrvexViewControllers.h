#pragma once

#include "Platform/Host/HostViews.h"

// The root view controllers: the base answers the status-bar questions from
// the property list, tells plugins about its view's appearance and follows
// interface rotations; one autorotates within the engine's allowed
// orientations, four are fixed to one orientation each.
class OrvexViewControllerBase : public HostViewController
{
public:
    bool ShouldAutorotate() const override { return true; }
    // "UIStatusBarHidden"; hidden when the key is absent. Read once.
    bool PrefersStatusBarHidden() const override;
    // 1 (light content) for the black status-bar styles, else 0. Read once.
    int GetPreferredStatusBarStyle() const override;

    void ViewWillAppear() override;
    void ViewDidAppear() override;
    void ViewWillDisappear() override;
    void ViewDidDisappear() override;

    void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
};

class OrvexDefaultViewController : public OrvexViewControllerBase
{
public:
    // The engine's allowed orientations; only while the engine autorotates.
    uint32_t GetSupportedInterfaceOrientations() const override;
};

// Fixed to one orientation: tells the application controller of it before
// it appears. The four controllers below are its only kinds.
class OrvexFixedOrientationViewController : public OrvexViewControllerBase
{
public:
    int GetOrientation() const { return m_Orientation; }
    uint32_t GetSupportedInterfaceOrientations() const override { return OrientationMaskBit(m_Orientation); }
    void ViewWillAppear() override;

protected:
    explicit OrvexFixedOrientationViewController(int orientation) : m_Orientation(orientation) {}

private:
    int m_Orientation;
};

class OrvexPortraitOnlyViewController final : public OrvexFixedOrientationViewController
{
public:
    OrvexPortraitOnlyViewController() : OrvexFixedOrientationViewController(1) {}
};

class OrvexPortraitUpsideDownOnlyViewController final : public OrvexFixedOrientationViewController
{
public:
    OrvexPortraitUpsideDownOnlyViewController() : OrvexFixedOrientationViewController(2) {}
};

class OrvexLandscapeRightOnlyViewController final : public OrvexFixedOrientationViewController
{
public:
    OrvexLandscapeRightOnlyViewController() : OrvexFixedOrientationViewController(3) {}
};

class OrvexLandscapeLeftOnlyViewController final : public OrvexFixedOrientationViewController
{
public:
    OrvexLandscapeLeftOnlyViewController() : OrvexFixedOrientationViewController(4) {}
};

// Drops the cached status-bar answers, so that the next query reads the
// property list again.
void ResetStatusBarCache();
