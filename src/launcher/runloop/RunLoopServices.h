// The launcher's side of the web host link: the run state, the mode and the
// game stage the page manager and the host message handler read and change
// are the launcher state's own, and the loader, the loading size, the refresh
// guard and the parameter wait are the run loop's.
#pragma once

#include "launcher/web/WebHostLink.h"

namespace kavex {

class RunLoopServices : public IWebHostServices {
public:
    int32_t RunState() const override;
    void SetRunState(int32_t state) override;
    int32_t Mode() const override;
    void SetMode(int32_t mode) override;
    int32_t GameStage() const override;
    void SetGameStage(int32_t stage) override;
    void TakeLoadingSizeFromUrl(const String& url) override;
    void SetStartPageUrl(const String& url) override;
    void ResetParameterWait() override;
    void ClearRefreshGuard() override;
    void UpdateTitleBarItem(int32_t id, const String* text, uint32_t showMask) override;
    bool TitleBarItemScreenRect(int32_t id, ui::RECT* rect) const override;
    void MenuCommand(uint32_t id) override;
    ui::HWND RenderWindow() const override;
    bool PassToLoader(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void SetImBlinking(bool blinking) override;
    void BossToggle(bool withTrayIcon) override;
    void BossKeySettings(int32_t frameId, int32_t controlId) override;
    bool BossKeyEnabled() const override;
    uint32_t BossHotKey() const override;
    void CleanCache() override;
    bool QqOpenPage(int32_t a, int32_t b, const String& c, const String& d) override;
    bool QqPay(const String& text) override;
};

// Installs the launcher's services for the web host (once; later calls keep them).
void installRunLoopServices();

} // namespace kavex
