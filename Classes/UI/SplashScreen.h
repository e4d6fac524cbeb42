#pragma once

#include "Classes/UI/OrvexViewControllers.h"

#include <memory>
#include <string>

// What the launch screen shows, decided when it is created.
struct SplashState
{
    // The orientations the property list's "UISupportedInterfaceOrientations"
    // names (narrowed for a splash that does not rotate).
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    // Tablets and 736-point screens rotate the launch screen.
    bool autorotating = false;
    // The application's launch storyboard is the device's one (from 8.0).
    bool storyboard = false;
    // A storyboard splash without portrait orientations.
    bool landscapeStoryboard = false;
};

// The launch artwork's file name (without ".png") for a device, e.g.
// "LaunchImage-800-Portrait-736h@3x".
std::string LaunchImageName(const SplashState& state, int orientation);

// A copy of the launch screen: the launch storyboard's view, or the launch
// image that matches the device.
class SplashScreen : public HostView
{
public:
    using HostView::HostView;

    static SplashScreen* Instance();
    // Chooses and shows the artwork for the orientation (1 to 4).
    void UpdateOrientation(int orientation);
    void LayoutSubviews() override;
    void FreeSubviews();

    // The storyboard's name or the launch image's file name.
    const std::string& GetArtworkName() const { return m_ArtworkName; }

private:
    std::unique_ptr<HostView> m_ImageView;
    std::unique_ptr<HostView> m_XibView;
    std::string m_ArtworkName;
};

class SplashScreenController : public OrvexViewControllerBase
{
public:
    static SplashScreenController* Instance();
    void Create(HostWindow& window);
    uint32_t GetSupportedInterfaceOrientations() const override;

    void ViewWillTransitionToSize(HostSize size, HostTransitionCoordinator* coordinator) override;
    void WillRotateToInterfaceOrientation(int orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int orientation) override;
};

// A spinning indicator centred on its parent.
class ActivityIndicator : public HostView
{
public:
    explicit ActivityIndicator(int style) : m_Style(style) {}
    // Keeps the parent, joins its subviews and starts spinning.
    void Show(HostView* parent);
    void LayoutSubviews() override;
    int GetStyle() const { return m_Style; }
    void StartAnimating() { m_Animating = true; }
    void StopAnimating() { m_Animating = false; }
    bool IsAnimating() const { return m_Animating; }

private:
    int m_Style;
    HostView* m_Parent = nullptr;
    bool m_Animating = false;
};

const SplashState& GetSplashState();
void HostPresentLaunchScreen(HostWindow& window);
void HostRemoveLaunchScreen();
// Shows an indicator of the style over the parent; a negative style shows none.
void HostStartLoadingIndicator(HostView* parent, int style);
void HostStopLoadingIndicator();
ActivityIndicator* GetLoadingIndicator();
